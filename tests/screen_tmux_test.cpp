// The screen as a sysop sees it: the built quillfen runs inside tmux on an 80 x 25 pane, and the
// pane is read back with capture-pane, characters and colours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.h"

extern char** environ;

namespace {

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Runs a program found on PATH, without a shell, and collects its standard output. A program that
// leaves a process behind holding its output (the tmux server) is run with `capture` false.
ToolResult runTool(const std::vector<std::string>& args, bool capture = true) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  ToolResult result;
  if (rc == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeFds[0]);
  return result;
}

// A file descriptor, closed when it goes.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

bool haveTmux() { return runTool({"tmux", "-V"}).exitCode == 0; }

// One cell of the pane: its character (UTF-8) and the ANSI colours tmux reports for it.
struct PaneCell {
  std::string ch;
  int fg = -1, bg = -1;  // 0-15 (8-15 the bright ones), -1 the terminal's default
};
using Pane = std::vector<std::vector<PaneCell>>;

// Reads capture-pane -e output: text with SGR sequences between the characters.
Pane parsePane(const std::string& captured) {
  Pane pane(1);
  int fg = -1, bg = -1;
  for (size_t i = 0; i < captured.size();) {
    unsigned char c = captured[i];
    if (c == '\n') {
      pane.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = captured.find('m', i);
      std::string params = captured.substr(i + 2, end - i - 2);
      std::vector<int> values;
      size_t start = 0;
      while (start <= params.size()) {
        size_t semi = params.find(';', start);
        if (semi == std::string::npos) semi = params.size();
        values.push_back(semi > start ? std::stoi(params.substr(start, semi - start)) : 0);
        start = semi + 1;
      }
      for (size_t k = 0; k < values.size(); ++k) {
        int v = values[k];
        if (v == 0) fg = bg = -1;
        else if (v >= 30 && v <= 37) fg = v - 30;
        else if (v >= 90 && v <= 97) fg = v - 90 + 8;
        else if (v == 39) fg = -1;
        else if (v >= 40 && v <= 47) bg = v - 40;
        else if (v >= 100 && v <= 107) bg = v - 100 + 8;
        else if (v == 49) bg = -1;
        else if ((v == 38 || v == 48) && k + 2 < values.size() && values[k + 1] == 5) {
          (v == 38 ? fg : bg) = values[k + 2];
          k += 2;
        }
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      pane.back().push_back({captured.substr(i, length), fg, bg});
      i += length;
    }
  }
  return pane;
}

// A tmux server of its own, with one 80 x 25 pane and no status line.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& config) {
    static int count = 0;
    socket_ = "qf_screen_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    config_ = config;
  }
  ~TmuxPane() { runTool({"tmux", "-L", socket_, "kill-server"}); }

  // Starts `command` (argv form) in `folder` on a pane of `width` x `height`; the pane stays, with
  // the exit code shown, after it ends.
  bool start(const std::string& folder, const std::string& command, int width = 80, int height = 25) {
    std::string line = "cd '" + folder + "' && " + command + "; echo QFEXIT=$?; sleep 600";
    return runTool({"tmux", "-L", socket_, "-f", config_, "new-session", "-d", "-x",
                    std::to_string(width), "-y", std::to_string(height), "sh", "-c", line},
                   false)
               .exitCode == 0;
  }
  std::string size() {
    return runTool({"tmux", "-L", socket_, "display-message", "-p", "#{pane_width}x#{pane_height}"}).out;
  }
  std::string text() { return runTool({"tmux", "-L", socket_, "capture-pane", "-p", "-N"}).out; }
  // The pane's text with every line that scrolled off its top.
  std::string history() {
    return runTool({"tmux", "-L", socket_, "capture-pane", "-p", "-N", "-J", "-S", "-"}).out;
  }
  std::string title() { return runTool({"tmux", "-L", socket_, "display-message", "-p", "#{pane_title}"}).out; }
  bool cursorShown() {
    return runTool({"tmux", "-L", socket_, "display-message", "-p", "#{cursor_flag}"}).out == "1\n";
  }
  Pane cells() { return parsePane(runTool({"tmux", "-L", socket_, "capture-pane", "-p", "-N", "-e"}).out); }

  // Polls the pane until `needle` appears; false after `seconds`. (The limits are generous: a
  // loaded machine running a sanitizer build may take many times as long as an idle one.)
  bool waitFor(const std::string& needle, double seconds) {
    return waitUntil(
        [&](const std::string& text) { return text.find(needle) != std::string::npos; }, seconds);
  }
  // Polls the pane until `seen` holds for its text; false after `seconds`.
  bool waitUntil(const std::function<bool(const std::string&)>& seen, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
      if (seen(text())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_, config_;
};

class ScreenTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    area = std::make_unique<e2e::TempFolder>();
    area->write("tmux.conf", "set -g status off\nset -g default-terminal screen\n");
  }
  std::string config() const { return area->path() + "/tmux.conf"; }
  static std::string row(const Pane& pane, int y, int x1, int x2) {  // 1-based, inclusive
    std::string text;
    if (y - 1 >= int(pane.size())) return text;
    for (int x = x1; x <= x2 && x - 1 < int(pane[y - 1].size()); ++x) text += pane[y - 1][x - 1].ch;
    return text;
  }
  static PaneCell cell(const Pane& pane, int x, int y) {  // 1-based; a missing cell reads as none
    if (y < 1 || y > int(pane.size()) || x < 1 || x > int(pane[y - 1].size())) return {"?", -2, -2};
    return pane[y - 1][x - 1];
  }
  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  std::unique_ptr<e2e::TempFolder> area;
};

TEST_F(ScreenTmuxTest, HostPathUnsetBoxStandsDuringItsPause) {
  e2e::writeSmallHost(*area);
  TmuxPane tmux(config());
  ASSERT_TRUE(tmux.start(area->path(), "env -u GTPATH '" + e2e::binPath("quillfen") + "'"));
  ASSERT_TRUE(tmux.waitFor("Has Not Been Set", 60)) << tmux.text();
  EXPECT_EQ(tmux.size(), "80x25\n");
  Pane pane = tmux.cells();

  EXPECT_EQ(row(pane, 10, 5, 77), "┌" + repeat("─", 71) + "┐");
  for (int y = 11; y <= 14; ++y) {
    EXPECT_EQ(row(pane, y, 5, 5), "│") << y;
    EXPECT_EQ(row(pane, y, 77, 77), "│") << y;
  }
  EXPECT_EQ(row(pane, 15, 5, 77), "└" + repeat("─", 71) + "┘");
  EXPECT_EQ(row(pane, 11, 6, 76), std::string(71, ' '));  // no "ERROR" line
  EXPECT_EQ(row(pane, 12, 28, 54), "GTPATH Environment Variable");
  EXPECT_EQ(row(pane, 13, 34, 49), "Has Not Been Set");
  EXPECT_EQ(row(pane, 14, 6, 76), std::string(71, ' '));
  // White on red inside; the dim shadow (light grey on black) right of rows 11-16 and below
  // from column 14 on.
  EXPECT_EQ(cell(pane, 34, 12).fg, 15);
  EXPECT_EQ(cell(pane, 34, 12).bg, 1);
  EXPECT_EQ(cell(pane, 5, 10).bg, 1);
  for (int y = 11; y <= 16; ++y) {
    for (int x : {78, 79}) {
      EXPECT_EQ(cell(pane, x, y).bg, 0) << x << "," << y;
      EXPECT_EQ(cell(pane, x, y).fg, 7) << x << "," << y;
    }
  }
  for (int x = 14; x <= 79; ++x) EXPECT_EQ(cell(pane, x, 16).bg, 0) << x;

  ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
  EXPECT_NE(tmux.text().find("QFEXIT=4"), std::string::npos) << tmux.text();
}

TEST_F(ScreenTmuxTest, KeptScreenLeavesTheMainWindowAboveTheStatistics) {
  e2e::writeSmallHost(*area);
  // A terminal larger than 80 x 25 shows the same screen at its top left.
  for (auto [width, height] : {std::pair{80, 25}, std::pair{100, 30}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TmuxPane tmux(config());
    ASSERT_TRUE(tmux.start(area->path(), "GTPATH='C:\\GT\\' '" + e2e::binPath("quillfen") + "' /NC /NOLOG",
                           width, height));
    ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
    EXPECT_NE(tmux.text().find("QFEXIT=0"), std::string::npos) << tmux.text();
    // The statistics are printed from the main window's last line on and scroll the screen, so
    // the top of the window leaves it; its sides and bottom border stay above the statistics.
    Pane pane = tmux.cells();
    int bottom = 0;
    for (int y = 1; y <= int(pane.size()); ++y) {
      if (row(pane, y, 1, 80) == "└" + repeat("─", 78) + "┘") bottom = y;
    }
    ASSERT_GT(bottom, 8) << tmux.text();
    for (int y = 1; y < bottom; ++y) {
      EXPECT_EQ(row(pane, y, 1, 1), "│") << y << "\n" << tmux.text();
      EXPECT_EQ(row(pane, y, 80, 80), "│") << y;
      EXPECT_EQ(row(pane, y, 2, 79), std::string(78, ' ')) << y;
      EXPECT_EQ(row(pane, y, 81, width).find_first_not_of(' '), std::string::npos) << y;
    }
    bool statistics = false;
    for (int y = bottom + 1; y <= int(pane.size()); ++y) {
      statistics |= row(pane, y, 1, 80).find("Quillfen Execution Statistics") != std::string::npos;
    }
    EXPECT_TRUE(statistics) << tmux.text();
  }
}

// A terminal smaller than the screen gets the plain output, as without a terminal, and is told why.
TEST_F(ScreenTmuxTest, SmallTerminalGetsPlainTextAndTheReason) {
  e2e::writeSmallHost(*area);
  for (auto [width, height] : {std::pair{60, 18}, std::pair{80, 24}, std::pair{79, 25}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TmuxPane tmux(config());
    ASSERT_TRUE(tmux.start(area->path(),
                           "GTPATH='C:\\GT\\' '" + e2e::binPath("quillfen") + "' /NC /NOLOG 2>err.txt",
                           width, height));
    ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
    const std::string text = tmux.text();
    EXPECT_NE(text.find("QFEXIT=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Quillfen Execution Statistics"), std::string::npos) << text;
    for (const char* frame : {"┌", "│", "└"}) {  // (the summary's separator is a line of ─)
      EXPECT_EQ(text.find(frame), std::string::npos) << frame << "\n" << text;
    }
    EXPECT_EQ(area->read("err.txt"), "quillfen: the terminal is " + std::to_string(width) + " x " +
                                         std::to_string(height) +
                                         ", smaller than the 80 x 25 screen: writing plain text instead\n");
  }
}

// Without a terminal the same runs write text only.
TEST_F(ScreenTmuxTest, RedirectedRunsWriteNoEscapeSequence) {
  e2e::writeSmallHost(*area);
  e2e::ProgramResult unset = e2e::runProgram(e2e::binPath("quillfen"), {}, area->path(), {}, {"GTPATH"});
  EXPECT_EQ(unset.exitCode, 4);
  e2e::ProgramResult kept =
      e2e::runProgram(e2e::binPath("quillfen"), {"/NC", "/NOLOG"}, area->path(), {{"GTPATH", "C:\\GT\\"}});
  EXPECT_EQ(kept.exitCode, 0);
  for (const e2e::ProgramResult* r : {&unset, &kept}) {
    EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
    EXPECT_EQ(r->err.find('\x1b'), std::string::npos) << r->err;
  }
  EXPECT_NE(unset.err.find("Has Not Been Set"), std::string::npos);
}

// A run of a few hundred bags, caught while it is busy: the title on the main window's top
// border, result lines inside it, and the status window's progress lines below.
TEST_F(ScreenTmuxTest, BusyRunShowsTitleResultLinesAndProgress) {
  e2e::writeSmallHost(*area);
  const int bags = 300;
  e2e::ProgramResult made = e2e::runProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, zipfile, shutil\n"
       "z = zipfile.ZipFile(sys.argv[1] + '/B.ZIP', 'w')\n"
       "z.writestr('M0000001.010', 'FROM: Anna\\r\\n  TO: Ben\\r\\nHi\\r\\n"
       "  Route: 10/100m9 10/201\\r\\n.ORIGIN: Hill\\r\\n')\n"
       "z.comment = b'Busy bag'\n"
       "z.close()\n"
       "for n in range(1, int(sys.argv[2]) + 1):\n"
       "    shutil.copy(sys.argv[1] + '/B.ZIP', sys.argv[1] + '/B%07d.010' % n)\n",
       area->path() + "/MAILOUT", std::to_string(bags)},
      "/");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::remove((area->path() + "/MAILOUT/B.ZIP").c_str());

  TmuxPane tmux(config());
  ASSERT_TRUE(tmux.start(area->path(), "GTPATH='C:\\GT' sh -c 'echo $$ >qf.pid; exec \"$0\" /NOMSG' '" +
                                           e2e::binPath("quillfen") + "'"));
  ASSERT_TRUE(tmux.waitFor("of 300", 60)) << tmux.text();
  // Wait for a picture with the window full of result lines and the status window whole: a fast
  // build passes any one bag number between two looks, so any bag from the 9th on will do, and a
  // look may come while the terminal has drawn only part of an update.
  Pane pane;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pane = tmux.cells();
    const std::string progress = row(pane, 24, 14, 66);
    const size_t at = progress.find("Bag ");
    if (at != std::string::npos && std::atoi(progress.c_str() + at + 4) >= 9 &&
        progress.find(" of 300") != std::string::npos && progress.find("Complete") != std::string::npos &&
        row(pane, 23, 14, 66).find("Currently Processing: B") != std::string::npos)
      break;
    ASSERT_LT(std::chrono::steady_clock::now(), until) << tmux.text();
    ASSERT_EQ(tmux.text().find("QFEXIT="), std::string::npos) << "the run ended unseen";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string top = row(pane, 1, 1, 80);
  EXPECT_NE(top.find("[ Quillfen 1.5 ]"), std::string::npos) << tmux.text();
  EXPECT_EQ(row(pane, 1, 1, 1), "┌");
  EXPECT_EQ(row(pane, 21, 1, 1), "└");
  bool resultLine = false, messageLine = false;
  for (int y = 2; y <= 20; ++y) {
    std::string line = row(pane, y, 1, 80);
    resultLine |= line.find(" - Busy bag") != std::string::npos && row(pane, y, 3, 3) == "B";
    messageLine |= row(pane, y, 6, 80).rfind("M0000001.010 Anna -> Ben - Updated Route", 0) == 0;
  }
  EXPECT_TRUE(resultLine) << tmux.text();
  EXPECT_TRUE(messageLine) << tmux.text();
  EXPECT_EQ(cell(pane, 30, 23).bg, 4) << "the status window is blue";

  // That is all this test needs: the rest of the bags are left to a Ctrl-C, which ends the run
  // after the bag in hand (unless the run got to its end first).
  ASSERT_TRUE(kill(std::stoi(area->read("qf.pid")), SIGINT) == 0 || errno == ESRCH);
  ASSERT_TRUE(tmux.waitFor("QFEXIT=", 120)) << tmux.text();
  const std::string end = tmux.text();
  EXPECT_TRUE(end.find("QFEXIT=130") != std::string::npos || end.find("QFEXIT=0") != std::string::npos) << end;
}

// A run stopped by a signal leaves the terminal as it found it: cursor shown, colours reset, and
// the reason below the screen.
TEST_F(ScreenTmuxTest, StoppedRunLeavesTheTerminalAsFound) {
  e2e::writeSmallHost(*area);
  TmuxPane tmux(config());
  ASSERT_TRUE(tmux.start(area->path(), "GTPATH='C:\\GT\\' '" + e2e::binPath("pending_signal") +
                                           "' 15 '" + e2e::binPath("quillfen") + "' /NOLOG"));
  ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
  EXPECT_NE(tmux.text().find("QFEXIT=143"), std::string::npos) << tmux.text();
  EXPECT_NE(tmux.text().find("Quillfen Stopped By SIGTERM"), std::string::npos) << tmux.text();
  EXPECT_TRUE(tmux.cursorShown());
  Pane pane = tmux.cells();
  for (int y = 1; y <= int(pane.size()); ++y) {
    size_t x = row(pane, y, 1, 80).find("QFEXIT=");
    if (x == std::string::npos) continue;
    EXPECT_EQ(cell(pane, int(x) + 1, y).fg, -1);
    EXPECT_EQ(cell(pane, int(x) + 1, y).bg, -1);
  }
}

// A signal that comes while an error box stands stops the run once the box is done.
TEST_F(ScreenTmuxTest, SignalDuringAnErrorBoxStopsTheRunAfterIt) {
  e2e::writeSmallHost(*area);
  area->write("GT/MOSSBAY", "not a folder");
  TmuxPane tmux(config());
  ASSERT_TRUE(tmux.start(area->path(), "GTPATH='C:\\GT\\' sh -c 'echo $$ >qf.pid; exec \"$0\"' '" +
                                           e2e::binPath("quillfen") + "'"));
  ASSERT_TRUE(tmux.waitFor("Unable To Open Quillfen Log File", 60)) << tmux.text();
  const pid_t pid = std::stoi(area->read("qf.pid"));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.text().find("Unable To Open Quillfen Log File"), std::string::npos) << tmux.text();
  ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
  EXPECT_NE(tmux.text().find("QFEXIT=130"), std::string::npos) << tmux.text();
  EXPECT_NE(tmux.text().find("Execution Statistics"), std::string::npos) << tmux.text();
  EXPECT_TRUE(tmux.cursorShown());
}

// A real run holds the lock while its error box stands (the log cannot be opened: MOSSBAY is a
// file); runs started meanwhile, on the terminal and without one, refuse to run. The first run is
// held still (SIGSTOP) while its box stands, so that however slowly the others start, it still
// holds the lock.
TEST_F(ScreenTmuxTest, RunsStartedWhileOneRunsRefuse) {
  e2e::writeSmallHost(*area);
  area->write("GT/MOSSBAY", "not a folder");
  const std::string run = "GTPATH='C:\\GT\\' '" + e2e::binPath("quillfen") + "'";
  TmuxPane first(config()), second(config());
  ASSERT_TRUE(first.start(area->path(), "GTPATH='C:\\GT\\' sh -c 'echo $$ >qf.pid; exec \"$0\"' '" +
                                            e2e::binPath("quillfen") + "'"));
  ASSERT_TRUE(first.waitFor("Unable To Open Quillfen Log File", 60)) << first.text();
  struct HeldStill {
    pid_t pid;
    ~HeldStill() { kill(pid, SIGCONT); }
  } held{std::stoi(area->read("qf.pid"))};
  ASSERT_EQ(kill(held.pid, SIGSTOP), 0);

  // Both start while the box stands, and each waits its few seconds for the lock before refusing.
  ASSERT_TRUE(second.start(area->path(), run));
  e2e::ProgramResult plain =
      e2e::runProgram(e2e::binPath("quillfen"), {}, area->path(), {{"GTPATH", "C:\\GT"}});
  EXPECT_EQ(plain.exitCode, 8);
  EXPECT_NE(plain.err.find("Another Run Holds The Run Lock"), std::string::npos) << plain.err;

  ASSERT_TRUE(second.waitFor("Quillfen Is Already Running", 60)) << second.text();
  ASSERT_EQ(kill(held.pid, SIGCONT), 0);  // (both have looked at the lock)
  EXPECT_NE(second.text().find("C:\\MAILOUT"), std::string::npos) << second.text();
  ASSERT_TRUE(second.waitFor("QFEXIT=", 60)) << second.text();
  EXPECT_NE(second.text().find("QFEXIT=8"), std::string::npos) << second.text();
  EXPECT_NE(second.text().find("quillfen: Quillfen Is Already Running: Another Run Holds The Run Lock C:\\MAILOUT"),
            std::string::npos)
      << second.text();
  EXPECT_TRUE(second.cursorShown());

  ASSERT_TRUE(first.waitFor("QFEXIT=", 60)) << first.text();
  EXPECT_NE(first.text().find("QFEXIT=0"), std::string::npos) << first.text();
}

// The sample mail area as a sysop first sees it: every kind of result line passes through the
// main window (caught by watching the pane while the run is busy), the title stands on its border
// and the status window names the bag; a second run says "No Change" for the processed bags.
TEST_F(ScreenTmuxTest, SampleRunShowsEveryOutcome) {
  const std::string root = area->path() + "/sample";
  e2e::ProgramResult made = e2e::runProgram(
      "/usr/bin/python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", root}, "/");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The run writes through a terminal that passes its output on piece by piece, and the pane is
  // looked at after every piece: no line can come and go unseen, however fast the build.
  const std::string control = area->path() + "/paced.fifo";
  ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
  const std::string command = "GTPATH='C:\\GT' /usr/bin/python3 '" + std::string(QF_SOURCE_DIR) +
                              "/tests/helpers/paced_terminal.py' '" + control + "' '" +
                              e2e::binPath("quillfen") + "' /NC";
  auto watch = [&](std::string* seen, bool* titled, bool* status) {
    TmuxPane tmux(config());
    if (!tmux.start(root, command)) return false;
    OpenFile next{-1};  // the relay opens the FIFO as it starts
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); next.fd < 0;) {
      next.fd = open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (next.fd < 0 && (errno != ENXIO || std::chrono::steady_clock::now() > until)) return false;
      if (next.fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int piece = 1;; ++piece) {
      const std::string want = "paced " + std::to_string(piece) + "\n";
      std::string title;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((title = tmux.title()) != want && title != "paced end\n") {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::string frame = tmux.text();
      *seen += frame;
      *titled |= frame.rfind("┌", 0) == 0 && frame.substr(0, frame.find('\n')).find("[ Quillfen 1.5 ]") != std::string::npos;
      *status |= frame.find("Currently Processing: ") != std::string::npos;
      if (title == "paced end\n") break;
      if (write(next.fd, "\n", 1) != 1) return false;
    }
    if (!tmux.waitFor("QFEXIT=", 60)) return false;
    return tmux.text().find("QFEXIT=0") != std::string::npos;
  };
  std::string seen;
  bool titled = false, status = false;
  ASSERT_TRUE(watch(&seen, &titled, &status)) << seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);
  EXPECT_TRUE(titled);
  EXPECT_TRUE(status);
  for (const char* outcome :
       {"- Started Route", "- Updated Route\n", "- Updated Route (gaps)", "- Changed Route", "- Leaving Route",
        "- Looping Route", "THIS BAG WAS MOVED TO C:\\MAILOUT\\LOOPING", " - encrypted",
        "- Unconsolidated Bag For E05/023, Destination Is Unknown", "<---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE",
        "G0000400.010 - Gathering bag for 10/400"}) {
    // (A line of the main window ends in blanks up to its right border.)
    std::string needle = outcome;
    bool found = false;
    if (needle.back() == '\n') {
      needle.pop_back();
      for (size_t at = seen.find(needle); at != std::string::npos && !found; at = seen.find(needle, at + 1))
        found = seen.compare(at + needle.size(), 2, "  ") == 0;
    } else {
      found = seen.find(needle) != std::string::npos;
    }
    EXPECT_TRUE(found) << outcome;
  }
  seen.clear();
  ASSERT_TRUE(watch(&seen, &titled, &status));
  EXPECT_NE(seen.find("B0001300.010 - No Change Since Last Quillfen Run"), std::string::npos);
}

// On a terminal of 80 x 24, one row short of the screen, the run is written as plain text: the
// same lines the main window shows, then the statistics, and a word on standard error why.
TEST_F(ScreenTmuxTest, ATerminalTooSmallForTheScreenGetsTheRunAsText) {
  const std::string root = area->path() + "/drive";
  e2e::ProgramResult made = e2e::runTool(
      "python3", {std::string(QF_SOURCE_DIR) + "/bench/make_sample_area.py", root});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  area->write("tmux.conf", "set -g status off\nset -g default-terminal screen\nset -g history-limit 5000\n");
  TmuxPane tmux(config());
  ASSERT_TRUE(tmux.start(root, "GTPATH='C:\\GT' '" + e2e::binPath("quillfen") + "'", 80, 24));
  ASSERT_TRUE(tmux.waitFor("QFEXIT=", 30)) << tmux.text();
  const std::string text = tmux.history();
  EXPECT_NE(text.find("QFEXIT=0"), std::string::npos) << text;
  for (const char* line :
       {"quillfen: the terminal is 80 x 24, smaller than the 80 x 25 screen: writing plain text instead",
        " B0001300.010 - Netmail for 10/300, packed by Info-ZIP",
        "    M0002170.010 Di Fell -> All - Looping Route",
        "      THIS BAG WAS MOVED TO C:\\MAILOUT\\LOOPING",
        " B0005300.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE",
        "quillfen: C:\\MAILOUT\\B0005300.010 (" , "Quillfen Execution Statistics",
        "     \xE2\x94\x80\xE2\x94\x80"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Nothing was drawn: no frame of the main window.
  EXPECT_EQ(text.find("\xE2\x94\x8C"), std::string::npos) << text;  // ┌
}

// A standby line stands on the screen while its work runs. The trim's last step (its rename) is
// held by strace, which stops the run there until the test has seen the line and lets it go on;
// the run then ends as ever. So is the box that stands while a killed run's work folders are
// removed.
TEST_F(ScreenTmuxTest, StandbyLinesStandWhileTheirWorkRuns) {
  if (runTool({"strace", "-V"}).exitCode != 0) GTEST_SKIP() << "strace is not installed";
  e2e::writeSmallHost(*area);
  std::string log;
  for (int i = 0; i < 200; ++i) log += "an old line of the run log\r\n";
  const struct {
    const char* needle;
    const char* heldPath;
  } holds[] = {{"Standby... Resizing QUILLFEN.LOG", "GT/MOSSBAY/QUILLFEN.$$$"},
               {"Tidying Up Work Directories", "MAILOUT/H/M0000001.010"}};
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.needle);
    area->write("GT/MOSSBAY/QUILLFEN.LOG", log);
    area->write("MAILOUT/H/M0000001.010", "left by a killed run");
    std::remove((area->path() + "/qf.pid").c_str());
    TmuxPane tmux(config());
    // The run is stopped (SIGSTOP) as it makes that step, however long the machine takes to show
    // the screen, and goes on when the test sends SIGCONT.
    const std::string command =
        "GTPATH='C:\\GT' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq "
        "-o /dev/null -P '" + area->path() + "/" + hold.heldPath + "' -e trace=rename,renameat,renameat2,unlink,unlinkat "
        "-e inject=rename,renameat,renameat2,unlink,unlinkat:signal=SIGSTOP:when=1 "
        "sh -c 'echo $$ >qf.pid; exec \"$0\" /MAXLOG:1000' '" + e2e::binPath("quillfen") + "'";
    ASSERT_TRUE(tmux.start(area->path(), command));
    EXPECT_TRUE(tmux.waitUntil(
        [&](const std::string& text) {
          return text.find(hold.needle) != std::string::npos || text.find("QFEXIT=") != std::string::npos;
        },
        60));
    EXPECT_NE(tmux.text().find(hold.needle), std::string::npos) << "while its work runs\n" << tmux.text();
    // Let go only once it has stopped: a SIGCONT before the stop would be lost.
    ASSERT_TRUE(area->exists("qf.pid")) << tmux.text();
    const pid_t run = std::stoi(area->read("qf.pid"));
    auto stopped = [run] {
      std::ifstream stat("/proc/" + std::to_string(run) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      return close != std::string::npos && close + 2 < line.size() &&
             (line[close + 2] == 't' || line[close + 2] == 'T');
    };
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !stopped() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(stopped()) << "held at its step";
    kill(run, SIGCONT);
    ASSERT_TRUE(tmux.waitFor("QFEXIT=", 60)) << tmux.text();
    EXPECT_NE(tmux.text().find("QFEXIT=0"), std::string::npos) << tmux.text();
  }
  EXPECT_EQ(area->read("GT/MOSSBAY/QUILLFEN.LOG").rfind(std::string(16, ' ') + "** QUILLFEN.LOG Was Trimmed", 0), 0u);
}

}  // namespace

