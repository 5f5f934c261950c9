// Tests of the command interpreter, with a helper program that reports what it was given.
#include "platform/command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos_drive.h"
#include "platform/stop_signals.h"
#include "tests/fixtures/test_folder.h"

namespace platform {
namespace {

// Each test gets a fresh drive and finds the helper in the build's bin folder.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(QF_BIN_DIR);
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // The helper's report, without its first two lines (directory and program).
  std::string argumentsIn(const std::string& relative) {
    std::string report = drive_.read(relative);
    size_t second = report.find('\n', report.find('\n') + 1);
    return second == std::string::npos ? "" : report.substr(second + 1);
  }

  TestFolder drive_;
  std::string savedPath_;
};

TEST_F(CommandTest, ShellCharactersReachTheProgramAsData) {
  const char* line =
      "ARGDUMP ;touch X a|b c&d $(touch${IFS}Y) `touch` \"q\" 'r' %PATH% x>y \\\"z >OUT.TXT";
  EXPECT_EQ(runCommandLine(line), 0);
  EXPECT_EQ(argumentsIn("OUT.TXT"),
            "arg=;touch\narg=X\narg=a|b\narg=c&d\narg=$(touch${IFS}Y)\narg=`touch`\n"
            "arg=\"q\"\narg='r'\narg=%PATH%\narg=x>y\narg=" + drive_.root() + "/\"z\n");
  EXPECT_FALSE(drive_.exists("X"));
  EXPECT_FALSE(drive_.exists("Y"));
}

TEST_F(CommandTest, MissingProgramLeavesItsOutputFileEmpty) {
  drive_.write("OLD.TXT", "earlier listing");
  EXPECT_EQ(runCommandLine("NOSUCHPROGRAM -v X.ZIP >OLD.TXT"), -1);
  EXPECT_TRUE(drive_.exists("OLD.TXT"));
  EXPECT_EQ(drive_.read("OLD.TXT"), "");
  EXPECT_EQ(runCommandLine("NOSUCHPROGRAM > NEW.TXT"), -1);
  EXPECT_TRUE(drive_.exists("NEW.TXT"));
  EXPECT_EQ(runCommandLine(""), -1);
  EXPECT_EQ(runCommandLine("ARGDUMP >"), -1);
}

TEST_F(CommandTest, RedirectsInputOutputAndNul) {
  drive_.write("COMMENT.TXT", "a | b > c % d\r\n");
  EXPECT_EQ(runCommandLine("argdump -stdin <COMMENT.TXT > out.txt"), 0);
  EXPECT_EQ(argumentsIn("out.txt"), "arg=-stdin\na | b > c % d\r\n");
  EXPECT_EQ(runCommandLine("ARGDUMP second >>OUT.TXT"), 0);  // appends, in any case
  EXPECT_NE(drive_.read("out.txt").find("d\r\ncwd="), std::string::npos);
  EXPECT_EQ(runCommandLine("ARGDUMP -exit 3 >NUL"), 3);
  EXPECT_EQ(runCommandLine("ARGDUMP -exit 4 >nul:"), 4);
  EXPECT_FALSE(drive_.exists("NUL"));
  EXPECT_FALSE(drive_.exists("nul"));
  EXPECT_EQ(runCommandLine("ARGDUMP <MISSING.TXT >NUL"), -1);
  drive_.write("LOCKED.TXT", "keep");
  drive_.readOnly("LOCKED.TXT");
  EXPECT_EQ(runCommandLine("ARGDUMP >LOCKED.TXT"), -1);
  EXPECT_EQ(drive_.read("LOCKED.TXT"), "keep");
}

TEST_F(CommandTest, FindsProgramsBesideTheProgramFolderFirstInAnyCase) {
  drive_.folder("programs");
  drive_.folder("path");
  std::string argdump = std::string(QF_BIN_DIR) + "/argdump";
  for (const char* link : {"programs/qfprobe", "path/QFPROBE", "path/otherprobe"})
    ASSERT_EQ(symlink(argdump.c_str(), drive_.host(link).c_str()), 0);
  drive_.write("path/notexec", "");
  setProgramFolder(drive_.host("programs"));
  setenv("PATH", (":" + drive_.host("path") + ":" + savedPath_).c_str(), 1);

  ASSERT_EQ(runCommandLine("QFProbe >ONE.TXT"), 0);
  EXPECT_NE(drive_.read("ONE.TXT").find("prog=" + drive_.host("programs/qfprobe") + "\n"),
            std::string::npos);
  ASSERT_EQ(runCommandLine("OTHERPROBE >TWO.TXT"), 0);
  EXPECT_NE(drive_.read("TWO.TXT").find("prog=" + drive_.host("path/otherprobe") + "\n"),
            std::string::npos);
  EXPECT_EQ(runCommandLine("NOTEXEC >NUL"), -1);
  drive_.write("path/broken", "echo not a program\n");  // no shell reads it either
  chmod(drive_.host("path/broken").c_str(), 0755);
  EXPECT_EQ(runCommandLine("BROKEN >NUL"), -1);
  EXPECT_EQ(runCommandLine("ARGDUMP >NUL"), -1);  // the bin folder is no longer searched
}

TEST_F(CommandTest, RunsInTheCurrentDirectoryWithHostPaths) {
  drive_.folder("MailOut/H");
  drive_.write("MailOut/b0001.zip", "");
  ASSERT_EQ(changeDirectory("\\MAILOUT\\H"), 0);
  ASSERT_EQ(runCommandLine("ARGDUMP C:\\MAILOUT\\B0001.ZIP \\MAILOUT\\H\\M*.* ..\\B0001.ZIP "
                           "\\mailout\\NEW.ZIP \\MAILOUT\\ C:*.* -x /y D:\\X >LIST.TXT"),
            0);
  std::string report = drive_.read("MailOut/H/LIST.TXT");
  std::string r = drive_.root();
  EXPECT_EQ(report.substr(0, report.find('\n')), "cwd=" + r + "/MailOut/H");
  EXPECT_EQ(argumentsIn("MailOut/H/LIST.TXT"),
            "arg=" + r + "/MailOut/b0001.zip\n"
            "arg=" + r + "/MailOut/H/M*.*\n"
            "arg=" + r + "/MailOut/b0001.zip\n"
            "arg=" + r + "/MailOut/NEW.ZIP\n"
            "arg=" + r + "/MailOut/\n"
            "arg=" + r + "/MailOut/H/*.*\n"
            "arg=-x\narg=/y\narg=D:\\X\n");
}

// A terminal's Ctrl-C goes to the run's process group. A child that is still in that group,
// in the moment between its start and its own group, must not be ended by it: the run stops after
// the child, and what the child leaves is its whole work.
TEST_F(CommandTest, StopSignalsToTheRunsGroupNeverEndAChild) {
  pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    setpgid(0, 0);
    catchStopSignals();
    pid_t sender = fork();
    if (sender == 0) {
      signal(SIGINT, SIG_IGN);
      for (;;) {
        kill(-getpgid(0), SIGINT);
        usleep(20);
      }
    }
    int ended = 0;
    for (int i = 0; i < 100; ++i)
      if (runCommandLine("ARGDUMP >NUL") != 0) ++ended;
    kill(sender, SIGKILL);
    waitpid(sender, nullptr, 0);
    _exit(ended == 0 && stopRequested() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child was ended by the run's signal";
}

// A setting for one child takes the place of the run's own of that name, for that child alone;
// the rest of the environment goes along.
TEST_F(CommandTest, GivesOneChildSettingsOfItsOwn) {
  setenv("QF_TEST_ONE", "run", 1);
  setenv("QF_TEST_TWO", "kept", 1);
  drive_.write("SHOW.SH", "echo \"$QF_TEST_ONE $QF_TEST_TWO $QF_TEST_THREE\"\n");
  ASSERT_EQ(runCommandLine("sh SHOW.SH >OUT.TXT", {"QF_TEST_ONE=child", "QF_TEST_THREE=new"}), 0);
  EXPECT_EQ(drive_.read("OUT.TXT"), "child kept new\n");
  ASSERT_EQ(runCommandLine("sh SHOW.SH >OUT.TXT"), 0);
  EXPECT_EQ(drive_.read("OUT.TXT"), "run kept \n");
  unsetenv("QF_TEST_ONE");
  unsetenv("QF_TEST_TWO");
}

TEST_F(CommandTest, AChildHandsBackWhatItWroteOnTheDescriptorNamedForIt) {
  drive_.write("BACK.SH", "printf 'old text' >&$" + std::string(kArchiverReportVariable) +
                              "\nprintf 'new' 1<>/proc/self/fd/$" + kArchiverReportVariable + "\n");
  std::string back = "left from before";
  CommandData data;
  data.handedBack = &back;
  ASSERT_EQ(runCommandLine("sh BACK.SH", {}, data), 0);
  EXPECT_EQ(back, "new text");
  // A child that writes nothing hands back nothing; one started without the request has no such
  // descriptor named.
  drive_.write("NONE.SH", "test -z \"$" + std::string(kArchiverReportVariable) + "\"\n");
  ASSERT_EQ(runCommandLine("sh NONE.SH", {}, data), 1);
  EXPECT_EQ(back, "");
  EXPECT_EQ(runCommandLine("sh NONE.SH"), 0);
}

// Standard input from memory and standard output into memory: the data never stands as a file,
// and bytes a line would take apart (a Ctrl-Z, a NUL, a line of redirections) go through whole.
TEST_F(CommandTest, StandardInputAndOutputInMemory) {
  const std::string input = std::string("one >X <Y | $(z)\r\n\x1a two\0three", 30);
  std::string output = "left from before";
  CommandData data;
  data.input = &input;
  data.output = &output;
  const auto before = drive_.contents();
  ASSERT_EQ(runCommandLine("cat", {}, data), 0);
  EXPECT_EQ(output, input);
  EXPECT_EQ(drive_.contents(), before);
  // A program that cannot start leaves the output empty.
  EXPECT_EQ(runCommandLine("NOSUCHPROGRAM", {}, data), -1);
  EXPECT_EQ(output, "");
}

// The run's own settings reach a child only as the run gives them, whatever its environment holds.
TEST_F(CommandTest, TheRunsOwnSettingsReachAChildOnlyAsGiven) {
  const std::string name = std::string(kRunSettingPrefix) + "TEST";
  setenv(name.c_str(), "left from the shell", 1);
  drive_.write("SHOW.SH", "echo \"[$" + name + "]\"\n");
  ASSERT_EQ(runCommandLine("sh SHOW.SH >OUT.TXT"), 0);
  EXPECT_EQ(drive_.read("OUT.TXT"), "[]\n");
  ASSERT_EQ(runCommandLine("sh SHOW.SH >OUT.TXT", {name + "=given"}), 0);
  EXPECT_EQ(drive_.read("OUT.TXT"), "[given]\n");
  unsetenv(name.c_str());
  EXPECT_EQ(std::string(kArchiveVersionVariable).rfind(kRunSettingPrefix, 0), 0u);
}

// Whether a `sleep` with the argument `seconds` (a number no other test uses) is running.
bool sleeperRunning(const std::string& seconds) {
  const std::string wanted = std::string("\0", 1) + seconds + std::string("\0", 1);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (line.find("sleep") != std::string::npos && line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// Waits up to two seconds for `ended` to hold.
template <typename Ended>
bool within2s(Ended ended) {
  for (int i = 0; i < 400; ++i) {
    if (ended()) return true;
    usleep(5000);
  }
  return false;
}

// A child started in the background runs while the run goes on; what it wrote, handed back and
// complained of is kept with it until it is collected. One that did not start, or that a signal
// ended, is no result, and counts as no child of the run ended by a signal.
TEST_F(CommandTest, ABackgroundChildIsCollectedLaterWithWhatItLeft) {
  drive_.write("BG.SH", "printf 'listing'\necho complaint >&2\nprintf 'error 0' >&$" +
                            std::string(kArchiverReportVariable) + "\n");
  BackgroundCommand child;
  ASSERT_TRUE(child.start("sh BG.SH", {}, true));
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(within2s([&] { return child.ended(); }));
  BackgroundResult result;
  ASSERT_TRUE(child.collect(&result));
  EXPECT_FALSE(child.running());
  EXPECT_EQ(result.output, "listing");
  EXPECT_EQ(result.handedBack, "error 0");
  EXPECT_EQ(result.errors, isatty(STDERR_FILENO) ? "" : "complaint\n");

  EXPECT_FALSE(child.start("NOSUCHPROGRAM -v X.ZIP", {}, false));
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(child.collect(&result));

  const unsigned long killed = childrenEndedBySignal();
  drive_.write("KILLED.SH", "printf 'half'\nkill -KILL $$\n");
  ASSERT_TRUE(child.start("sh KILLED.SH", {}, false));
  EXPECT_FALSE(child.collect(&result));
  EXPECT_EQ(childrenEndedBySignal(), killed);
}

// A background child that is let go is ended at once, and so is one whose record ends, and one
// whose run is itself killed outright before it could let it go.
TEST_F(CommandTest, ABackgroundChildLetGoEndsAndNoneOutlivesItsRun) {
  {
    BackgroundCommand child;
    ASSERT_TRUE(child.start("SLEEP 30.011", {}, false));
    EXPECT_TRUE(sleeperRunning("30.011"));
    child.abandon();
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(sleeperRunning("30.011"));
    ASSERT_TRUE(child.start("SLEEP 30.012", {}, false));
  }
  EXPECT_FALSE(sleeperRunning("30.012"));

  pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    static BackgroundCommand child;
    _exit(child.start("SLEEP 30.013", {}, false) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(within2s([] { return !sleeperRunning("30.013"); })) << "the child outlived its run";
}

TEST_F(CommandTest, ReadsTheEnvironment) {
  setenv("QF_TEST_VALUE", "C:\\GT\\", 1);
  std::string value;
  ASSERT_TRUE(getEnvironment("QF_TEST_VALUE", &value));
  EXPECT_EQ(value, "C:\\GT\\");
  unsetenv("QF_TEST_VALUE");
  EXPECT_FALSE(getEnvironment("QF_TEST_VALUE", &value));
}

}  // namespace
}  // namespace platform
