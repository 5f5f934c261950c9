// The built quillfen stopped by SIGINT, SIGTERM and SIGHUP: the signal is already pending when the
// run starts, so the run meets it at its first stop point, after start-up, before any bag.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e_support.h"

namespace {

using e2e::ProgramResult;
using e2e::TempFolder;

ProgramResult stoppedRun(const TempFolder& area, int signalNumber,
                         const std::vector<std::string>& args) {
  std::vector<std::string> all = {std::to_string(signalNumber), e2e::binPath("quillfen")};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::runProgram(e2e::binPath("pending_signal"), all, area.path(), {{"GTPATH", "C:\\GT"}});
}

TEST(StopSignalsEndToEnd, RunEndsWith128PlusTheSignalAfterItsSummary) {
  struct Case {
    int signalNumber;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const Case& c : cases) {
    TempFolder area;
    e2e::writeSmallHost(area);
    // Left by an interrupted run: tidied at start-up as always, before the stop point.
    area.write("MAILOUT/H/H/M0001201.010", "x");
    area.write("MAILOUT/B0001300.010", "waiting");
    ProgramResult r = stoppedRun(area, c.signalNumber, {"/NEWLOG"});
    EXPECT_EQ(r.exitCode, 128 + c.signalNumber) << c.name << r.err;
    const std::string stopped = std::string("Quillfen Stopped By ") + c.name;
    EXPECT_NE(r.err.find(stopped), std::string::npos) << c.name << r.err;
    EXPECT_NE(r.out.find("Execution Statistics"), std::string::npos) << c.name << r.out;
    std::string log = area.read("GT/MOSSBAY/QUILLFEN.LOG");
    size_t tidy = log.find("Last Execution Must Have Failed");
    size_t stop = log.find(stopped);
    size_t summary = log.find("Quillfen Execution Statistics");
    EXPECT_LT(tidy, stop) << c.name << log;
    EXPECT_LT(stop, summary) << c.name << log;
    EXPECT_NE(log.find("Thank You For Using Quillfen 1.5", summary), std::string::npos) << log;
    EXPECT_NE(log.find("\n" + std::string(22, ' ') + "0 Bags Processed In", summary), std::string::npos)
        << "the bag waiting was counted, not processed: " << log;
    EXPECT_FALSE(area.exists("MAILOUT/H")) << c.name;
    EXPECT_EQ(area.read("MAILOUT/B0001300.010"), "waiting");
  }
}

// Under nohup a hangup is meant to pass unnoticed: a signal ignored at start stays ignored.
TEST(StopSignalsEndToEnd, SignalIgnoredAtStartStaysIgnored) {
  TempFolder area;
  e2e::writeSmallHost(area);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  ProgramResult r = stoppedRun(area, SIGHUP, {"/NOLOG"});
  sigaction(SIGHUP, &old, nullptr);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
