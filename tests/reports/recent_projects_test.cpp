#include "cad_engine/reports/recent_projects.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/json_text.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using velkora::reports::RecentProjects;
using velkora::test::entry_names;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;
using Items = std::vector<std::string>;

namespace {

// ordered_json keeps the keys in insertion order. Whole files are compared as text, so "schema"
// must stay before "items" and the indent must stay 2.
std::string list_file(const Items& items, int schema = 1) {
  nlohmann::ordered_json doc = {{"schema", schema}, {"items", items}};
  return velkora::platform::json_dump(doc, 2);
}

Items numbered(const std::string& dir, int n) {
  Items out;
  for (int i = 0; i < n; ++i) out.push_back(dir + "/p" + std::to_string(i) + ".qelm");
  return out;
}

TEST(RecentProjects, ReadingTakesTheTextsOfItemsAndNothingElse) {
  const Items twelve = numbered("/x", 12);
  // A file with more than ten entries is cut at its end: of p0 to p11 the list keeps p0 to p9.
  const Items ten(twelve.begin(), twelve.begin() + 10);
  struct Case {
    std::string name;
    std::optional<std::string> file;  // none: no file
    Items items;
  };
  // Input that is not a JSON object with a list under "items" reads as an empty list, never as an
  // error. The schema number does not matter: 2 reads like 1. In a mixed list only texts with
  // something besides blanks count, and they are kept untrimmed, so " /c.qelm" keeps its leading
  // space.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, {}},
      {"empty", "", {}},
      {"white space", " \n\t ", {}},
      {"not JSON", "{items: [", {}},
      {"a list", "[\"/a.qelm\"]", {}},
      {"byte-order mark", "\xEF\xBB\xBF" + list_file({"/a.qelm"}), {}},
      {"not UTF-8", "{\"items\": [\"/\xFF.qelm\"]}", {}},
      {"items not a list", "{\"schema\": 1, \"items\": \"/a.qelm\"}", {}},
      {"schema 2", list_file({"/a.qelm", "/b.qelm"}, 2), {"/a.qelm", "/b.qelm"}},
      {"mixed items", R"({"items": [1, null, "", "  ", "/a.qelm", ["/b"], " /c.qelm"]})", {"/a.qelm", " /c.qelm"}},
      {"duplicates stay", list_file({"/a.qelm", "/a.qelm"}), {"/a.qelm", "/a.qelm"}},
      {"twelve", list_file(twelve), ten},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / "recent_projects.json";
    if (c.file) write_file(file, *c.file);
    RecentProjects store(file);
    // The constructor does not read the file; the first items() call does. That call must
    // therefore stay between the two loaded() checks.
    EXPECT_FALSE(store.loaded());
    EXPECT_EQ(store.items(), c.items) << c.name;
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(store.size(), c.items.size()) << c.name;
    EXPECT_EQ(Items(store.begin(), store.end()), c.items) << c.name;
    // Reading never writes.
    if (c.file) EXPECT_EQ(read_file(file), *c.file) << c.name;
    else EXPECT_FALSE(fs::exists(file)) << c.name;
  }
}

TEST(RecentProjects, AddingPutsTheResolvedPathOnTopAndKeepsTen) {
  TempDir dir;
  // Neither cfg nor qirana exists yet, so the first add() also has to create the folders.
  const fs::path file = dir / "cfg" / "qirana" / "recent_projects.json";
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  RecentProjects store(file);
  for (int i = 0; i < 11; ++i) store.add(dir / "real" / ("p" + std::to_string(i) + ".qelm"));
  Items expected;
  // Eleven adds, p0 to p10, leave p10 down to p1: newest first, with p0 dropped from the end.
  for (int i = 10; i >= 1; --i) expected.push_back((dir / "real" / ("p" + std::to_string(i) + ".qelm")).string());
  EXPECT_EQ(store.items(), expected);
  // The file holds the same ten, in our JSON form, without a line end after the brace.
  EXPECT_EQ(read_file(file), list_file(expected));
  EXPECT_EQ(RecentProjects(file).items(), expected);

  // Re-adding through a link and a "." moves the entry to the top in its resolved form.
  store.add(dir / "link" / "." / "p3.qelm");
  EXPECT_EQ(store.items().front(), (dir / "real" / "p3.qelm").string());
  EXPECT_EQ(store.size(), 10u);
  // The size alone would not show a leftover, because a second p3 would push the oldest entry out
  // and still leave ten.
  EXPECT_EQ(std::count(store.begin(), store.end(), (dir / "real" / "p3.qelm").string()), 1);

  // Duplicates read from the file all go when their path is added again.
  write_file(file, list_file({"/a.qelm", (dir / "real" / "b.qelm").string(), "/a.qelm"}));
  // A new object reads the file just written, while `store` already holds its list from the adds
  // above.
  RecentProjects again(file);
  again.add("/a.qelm");
  EXPECT_EQ(again.items(), (Items{"/a.qelm", (dir / "real" / "b.qelm").string()}));

  // "~" stands for the home folder.
  const char* old_home = getenv("HOME");
  // The text is copied first, since the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", (dir / "real").c_str(), 1);
  again.add("~/h.qelm");
  EXPECT_EQ(again.items().front(), (dir / "real" / "h.qelm").string());
  setenv("HOME", saved.c_str(), 1);
}

TEST(RecentProjects, RemoveClearAndPruneWriteOnlyWhatChanged) {
  TempDir dir;
  const fs::path file = dir / "recent_projects.json";
  {
    RecentProjects empty(file);
    empty.clear();
    EXPECT_FALSE(empty.remove("/nowhere.qelm"));
    EXPECT_FALSE(fs::exists(file));  // nothing to write, so no file
  }
  write_file(dir / "kept.qelm", "x");
  // The missing path stands here twice and prune_missing() counts entries, not distinct paths, so
  // it returns 2.
  write_file(file, list_file({(dir / "gone.qelm").string(), (dir / "kept.qelm").string(), (dir / "gone.qelm").string()}));
  RecentProjects store(file);
  EXPECT_EQ(store.prune_missing(), 2u);
  EXPECT_EQ(RecentProjects(file).items(), Items{(dir / "kept.qelm").string()});
  EXPECT_EQ(store.prune_missing(), 0u);

  const std::string before = read_file(file);
  EXPECT_FALSE(store.remove(dir / "other.qelm"));
  EXPECT_EQ(read_file(file), before);
  EXPECT_TRUE(store.remove(dir / "kept.qelm"));
  // Removing the last entry leaves a file with an empty list; the file itself is not deleted.
  EXPECT_EQ(read_file(file), list_file({}));
}

TEST(RecentProjects, AnUnreadableFileIsKeptAsideAndAFailedWriteChangesNothingOnDisk) {
  TempDir dir;
  const fs::path file = dir / "recent_projects.json";
  write_file(file, "{ broken");
  RecentProjects store(file);
  // add() has to read the list first. That read meets the broken text, which is moved to a ".bad-"
  // name before the new list is written.
  store.add("/a.qelm");
  EXPECT_EQ(read_file(file), list_file({"/a.qelm"}));
  const Items names = entry_names(dir.path());
  // ASSERT ends the case here if the second file is missing; otherwise names[1] would read past
  // the end.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "recent_projects.json");
  EXPECT_EQ(names[1].rfind("recent_projects.json.bad-", 0), 0u);
  EXPECT_EQ(read_file(dir / names[1]), "{ broken");

  // A folder that cannot be made (a file stands where it should be): no error, no file, and the
  // list in memory keeps the change.
  write_file(dir / "blocked", "a file");
  RecentProjects blocked(dir / "blocked" / "qirana" / "recent_projects.json");
  blocked.add("/b.qelm");
  EXPECT_EQ(blocked.items(), Items{"/b.qelm"});
  EXPECT_EQ(read_file(dir / "blocked"), "a file");
  // The final rename fails (a folder stands at the file's name): the folder stays as it was.
  fs::create_directories(dir / "busy" / "recent_projects.json");
  RecentProjects busy(dir / "busy" / "recent_projects.json");
  busy.add("/c.qelm");
  EXPECT_EQ(busy.items(), Items{"/c.qelm"});
  // A single entry also shows that the failed write left no temporary file beside the target.
  EXPECT_EQ(entry_names(dir / "busy"), Items{"recent_projects.json"});
  EXPECT_TRUE(fs::is_directory(dir / "busy" / "recent_projects.json"));
}

std::vector<std::string>* g_ignored = nullptr;

void keep_ignored(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (g_ignored && context.category && std::string(context.category) == "velkora.ignored")
    g_ignored->push_back(text.toStdString());
}

// A full disk is no error of the program's: the list in memory takes the entry, the file on disk
// stays as it was, and the failure leaves one line on the ignored-failures log.
TEST(RecentProjects, AWriteOnAFullDiskKeepsTheListInMemoryAndLeavesALine) {
  velkora::test::SmallTmpfs disk(64);
  if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
  const fs::path file = disk / "recent_projects.json";
  RecentProjects store(file);
  store.add("/a.qelm");
  const std::string before = read_file(file);
  ASSERT_EQ(before, list_file({"/a.qelm"}));

  disk.fill();
  std::vector<std::string> ignored;
  g_ignored = &ignored;
  const QtMessageHandler old = qInstallMessageHandler(keep_ignored);
  store.add("/" + std::string(600, 'b') + ".qelm");
  qInstallMessageHandler(old);
  g_ignored = nullptr;
  disk.drain();

  EXPECT_EQ(store.items(), (Items{"/" + std::string(600, 'b') + ".qelm", "/a.qelm"}));
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(entry_names(disk.path()), Items{"recent_projects.json"});
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].rfind("recent projects: write the list file: ", 0), 0u) << ignored[0];
}

// While alive, the file at `p` cannot be opened by this process: its mode bits say so, and a test
// run as root (which ignores them) takes on an ordinary user's rights for the time.
class NoAccess {
 public:
  NoAccess(const fs::path& p) : p_(p) {
    ::chmod(p_.parent_path().c_str(), 0777);
    ::chmod(p_.c_str(), 0);
    if (::geteuid() == 0) dropped_ = ::seteuid(65534) == 0;
  }
  ~NoAccess() {
    if (dropped_) (void)::seteuid(0);
    ::chmod(p_.c_str(), 0644);
  }

 private:
  fs::path p_;
  bool dropped_ = false;
};

TEST(RecentProjects, AFileThatCannotBeOpenedIsNeverReplacedWithoutACopy) {
  TempDir dir;
  const fs::path file = dir / "recent_projects.json";
  const std::string theirs = list_file({"/old/a.qelm", "/old/b.qelm"});
  write_file(file, theirs);
  {
    // Neither read nor copied: the file stays as it is; the list in memory has the new entry.
    NoAccess closed(file);
    RecentProjects store(file);
    store.add("/new.qelm");
    EXPECT_EQ(store.items(), Items{"/new.qelm"});
  }
  EXPECT_EQ(read_file(file), theirs);
  EXPECT_EQ(entry_names(dir.path()), Items{"recent_projects.json"});

  // Not readable when the list was read, readable again when it is written: the old text is kept
  // aside first.
  RecentProjects store(file);
  {
    NoAccess closed(file);
    EXPECT_EQ(store.size(), 0u);
  }
  store.add("/new.qelm");
  EXPECT_EQ(read_file(file), list_file({"/new.qelm"}));
  const Items names = entry_names(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].rfind("recent_projects.json.bad-", 0), 0u);
  EXPECT_EQ(read_file(dir / names[1]), theirs);
}

TEST(RecentProjects, PathsCompareByTheSystemsCaseRule) {
  // The flag sets whether case is ignored, so both rules can be tested on one system.
  EXPECT_EQ(RecentProjects::_normalize("/tmp/Proje/A.qelm", true), RecentProjects::_normalize("/tmp/proje/a.QELM", true));
  EXPECT_NE(RecentProjects::_normalize("/tmp/Proje/A.qelm", false), RecentProjects::_normalize("/tmp/proje/a.qelm", false));
  // Lowering ASCII letters alone would not make these equal: Ç and Ğ need Unicode case folding.
  EXPECT_EQ(RecentProjects::_normalize("/tmp/ÇAĞ.qelm", true), RecentProjects::_normalize("/tmp/çağ.qelm", true));
  // The display form resolves "x/.." but keeps the capitals, unlike the folded form used for
  // comparing.
  EXPECT_EQ(RecentProjects::display_form("/tmp/x/../Proje/A.qelm"), "/tmp/Proje/A.qelm");
}

TEST(RecentProjects, DefaultLocationFollowsTheConfigurationFolder) {
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/cfg/here", 1);
  EXPECT_EQ(velkora::reports::default_storage_path(), fs::path("/cfg/here/qirana/recent_projects.json"));
  // An empty variable counts as unset, so the path falls back to .config under the home folder.
  setenv("XDG_CONFIG_HOME", "", 1);
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(velkora::reports::default_storage_path(), fs::path(home) / ".config" / "qirana" / "recent_projects.json");
  // An empty variable and a missing one are different states, so one that was missing is removed
  // again rather than set to "".
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
