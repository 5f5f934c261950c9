// The BBS drive as sysops share it: a run typed in a root shell over the drive of the BBS's user,
// files another local user put into MAILOUT, and a setting left in the sysop's shell from trying
// an archiver by hand. Each runs the built quillfen over the sample mail area. The tests that
// need another user run as root and skip otherwise.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// The user `nobody`, for the tests that need a user other than root.
struct OtherUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

bool otherUser(OtherUser* user) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return false;
  const struct passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return false;
  *user = {entry->pw_uid, entry->pw_gid, entry->pw_name};
  return true;
}

// Runs `program` with `arguments` in `folder` as `user`, with only that user's own rights.
ProgramResult runAs(const OtherUser& user, const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& folder, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> args = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                                   "--clear-groups", "--", program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return e2e::runProgram("/usr/bin/setpriv", args, folder, env);
}

ProgramResult quillfen(const std::string& drive, const std::vector<std::string>& switches,
                       const std::map<std::string, std::string>& env = {}) {
  std::map<std::string, std::string> all = {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}};
  all.insert(env.begin(), env.end());
  return e2e::runProgram(e2e::binPath("quillfen"), switches, drive, all);
}

// Every file and folder under `folder` (itself too) that does not belong to `user`, a line each.
std::string notOwnedBy(const std::string& folder, const OtherUser& user) {
  std::string wrong;
  std::vector<fs::path> paths = {folder};
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  for (const fs::path& path : paths) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != user.uid || st.st_gid != user.gid)
      wrong += path.string() + "\n";
  }
  return wrong;
}

size_t count(const std::string& text, const std::string& piece) {
  size_t found = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

// The sample area in a drive that belongs to `user`, in a folder that user may enter.
class OtherUsersDrive {
 public:
  explicit OtherUsersDrive(const OtherUser& user) : drive_(area_.path() + "/C") {
    fs::permissions(area_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    made_ = e2e::writeSampleArea(drive_);
    for (const auto& entry : fs::recursive_directory_iterator(drive_))
      made_ = made_ && lchown(entry.path().c_str(), user.uid, user.gid) == 0;
    made_ = made_ && lchown(drive_.c_str(), user.uid, user.gid) == 0;
  }
  bool made() const { return made_; }
  const std::string& drive() const { return drive_; }

 private:
  TempFolder area_;
  std::string drive_;
  bool made_ = false;
};

// Typed in a root shell, the README's own line runs as the drive's owner: everything it makes
// stays theirs, and their next run (the service's) opens the log, keeps the weekly totals and
// traps its looping bags. It says so once.
TEST(SharedDriveEndToEnd, ARunAsRootOverAnotherUsersDriveRunsAsThatUser) {
  OtherUser user;
  if (!otherUser(&user)) GTEST_SKIP() << "needs root, setpriv and the user nobody";
  OtherUsersDrive area(user);
  ASSERT_TRUE(area.made());
  const std::string& drive = area.drive();

  ProgramResult root = quillfen(drive, {"/STATS"});
  const std::string said = "quillfen: started as root over a drive that belongs to " + user.name + " (" + drive +
                           "): runs as " + user.name + " (user " + std::to_string(user.uid) + ", group " +
                           std::to_string(user.gid) + ")\n";
  EXPECT_EQ(count(root.err, said), 1u) << root.err;
  root.err.erase(0, root.err.rfind(said, 0) == 0 ? said.size() : 0);
  EXPECT_EQ(e2e::sampleRunFaults(drive, root), "");
  EXPECT_EQ(notOwnedBy(drive, user), "");
  ASSERT_TRUE(fs::exists(drive + "/GT/MOSSBAY/QUILLFEN.STS"));
  const auto totalsAfterRoot = fs::file_size(drive + "/GT/MOSSBAY/QUILLFEN.STS");

  // The service user's run: a new looping bag comes in, and everything works as the first time.
  TempFolder stage;
  stage.write("M0009170.010", "FROM: Anna\r\n  TO: Ben\r\nAgain\r\n  Route: 10/100m9 10/201m10 10/300m11 10/201\r\n");
  ASSERT_EQ(e2e::runTool("zip", {"-qj", drive + "/MAILOUT/B0009300.010", stage.path() + "/M0009170.010"}).exitCode, 0);
  ASSERT_EQ(lchown((drive + "/MAILOUT/B0009300.010").c_str(), user.uid, user.gid), 0);
  ProgramResult service = runAs(user, e2e::binPath("quillfen"), {"/STATS"}, drive, {{"GTPATH", "C:\\GT"}, {"TZ", "UTC"}});
  EXPECT_EQ(e2e::sampleRunFaults(drive, service), "");
  EXPECT_EQ(service.err.find("started as root"), std::string::npos) << service.err;
  EXPECT_TRUE(fs::exists(drive + "/MAILOUT/LOOPING/B0009300.010"));
  EXPECT_FALSE(fs::exists(drive + "/MAILOUT/B0009300.010"));
  std::ifstream log(drive + "/GT/MOSSBAY/QUILLFEN.LOG", std::ios::binary);
  EXPECT_EQ(count(std::string(std::istreambuf_iterator<char>(log), {}), "Quillfen Started:"), 2u);
  EXPECT_EQ(fs::file_size(drive + "/GT/MOSSBAY/QUILLFEN.STS"), totalsAfterRoot);
  EXPECT_EQ(notOwnedBy(drive, user), "");
}

// A root that cannot become the drive's owner does nothing rather than leave root's files there.
TEST(SharedDriveEndToEnd, ARootThatCannotBecomeTheDrivesOwnerDoesNothing) {
  OtherUser user;
  if (!otherUser(&user)) GTEST_SKIP() << "needs root, setpriv and the user nobody";
  OtherUsersDrive area(user);
  ASSERT_TRUE(area.made());
  ProgramResult r = e2e::runProgram("/usr/bin/setpriv",
                                    {"--bounding-set=-setuid,-setgid", "--", e2e::binPath("quillfen"), "/STATS"},
                                    area.drive(), {{"GTPATH", "C:\\GT"}});
  EXPECT_EQ(r.exitCode, 12);
  EXPECT_EQ(r.err, "quillfen: started as root over " + area.drive() +
                       ": cannot run as the drive's owner: Operation not permitted; nothing done\n");
  EXPECT_FALSE(fs::exists(area.drive() + "/GT/MOSSBAY"));
  EXPECT_FALSE(fs::exists(area.drive() + "/MAILOUT/LOOPING"));
  EXPECT_EQ(notOwnedBy(area.drive(), user), "");
}

// A drive whose owner cannot reach it (a parent folder open to root alone) is not a missing host
// directory: the line says the system's reason, not "no such folder".
TEST(SharedDriveEndToEnd, ADriveItsOwnerCannotReachSaysWhy) {
  OtherUser user;
  if (!otherUser(&user)) GTEST_SKIP() << "needs root, setpriv and the user nobody";
  OtherUsersDrive area(user);
  ASSERT_TRUE(area.made());
  const fs::path parent = fs::path(area.drive()).parent_path();
  fs::permissions(parent, fs::perms::owner_all);
  ProgramResult r = quillfen(area.drive(), {"/STATS"});
  fs::permissions(parent, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("(" + area.drive() + "/GT/SCHEDULE.BBS): Permission denied\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no such folder"), std::string::npos) << r.err;
}

// A temporary that another user put beside a bag is not taken: the repacked bag would be theirs,
// to change as they like. The bag is left as it is and named, for pkzip and pkarc alike, and the
// other user's file is left alone.
TEST(SharedDriveEndToEnd, ATemporaryAnotherUserMadeIsNeverTakenOver) {
  OtherUser user;
  if (!otherUser(&user)) GTEST_SKIP() << "needs root, setpriv and the user nobody";
  TempFolder area;
  ASSERT_TRUE(e2e::writeSampleArea(area.path()));
  const std::string mailout = area.path() + "/MAILOUT";
  fs::permissions(mailout, fs::perms::all);  // another local user may write there
  fs::permissions(area.path(), fs::perms::owner_all | fs::perms::others_exec);
  const std::map<std::string, std::string> bags = {{"B0001300.010", "pkzip"}, {"B0003300.010", "pkarc"}};
  std::map<std::string, std::string> before;
  for (const auto& [bag, archiver] : bags) {
    before[bag] = area.read("MAILOUT/" + bag);
    ProgramResult made = runAs(user, "/usr/bin/python3",
                               {"-c", "import os, sys; os.umask(0); open(sys.argv[1], 'w').write('theirs')",
                                mailout + "/." + bag + ".tmp"},
                               "/");
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  ProgramResult r = quillfen(area.path(), {"/NOLOG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const auto& [bag, archiver] : bags) {
    const std::string host = mailout + "/" + bag;
    EXPECT_NE(r.err.find("quillfen: " + archiver + ": " + host +
                         ": its temporary file name is taken by a file that is not one; left unchanged\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quillfen: C:\\MAILOUT\\" + bag + " (" + host + "): Bag Not Repacked, Left As It Is\n"),
              std::string::npos) << r.err;
    EXPECT_EQ(area.read("MAILOUT/" + bag), before[bag]) << bag;
    struct stat st;
    ASSERT_EQ(lstat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << bag;
    EXPECT_EQ(area.read("MAILOUT/." + bag + ".tmp"), "theirs") << bag;
  }
  // The bags beside them are repacked as ever.
  EXPECT_TRUE(fs::exists(mailout + "/LOOPING/B0004300.010"));
}

// A version left in the sysop's shell from trying pkzip by hand is no setting of the run's: every
// archiver the run starts has only what the run gives it, and the run is as sound as without it.
TEST(SharedDriveEndToEnd, TheRunsOwnSettingsLeftInTheShellReachNoArchiver) {
  TempFolder area;
  ASSERT_TRUE(e2e::writeSampleArea(area.path()));
  ProgramResult r = quillfen(area.path(), {"/NOLOG"}, {{"QUILLFEN_ARCHIVE_VERSION", "2049:131:751:1:1"}});
  EXPECT_EQ(e2e::sampleRunFaults(area.path(), r), "");
}

}  // namespace
