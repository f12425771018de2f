/*
 * Checks the path helpers against real files and a changed environment: user folders, resolving of
 * links and missing names, and file time and size. ScopedEnv swaps variables for a block and
 * TempDir supplies the folders. The environment and the working directory belong to the whole
 * process, so tests that change them must put them back.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

// Sets or removes a variable for the scope of a test and puts the old state back.
class ScopedEnv {
 public:
  // The old value is read in the initializer list, before the body changes it. nullopt removes the
  // variable, while "" sets it to empty.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name), old_(vp::env_get(name)) {
    if (value) vp::env_set(name, *value);
    else vp::env_unset(name);
  }
  ~ScopedEnv() {
    // A variable that was absent is removed again, not left empty.
    if (old_) vp::env_set(name_, *old_);
    else vp::env_unset(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object, as a literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, ProgramDirIsTheExecutablesFolder) {
  const fs::path dir = vp::program_dir();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_EQ(fs::canonical(dir), fs::canonical(velkora::test::bin_dir().parent_path() / "tests"));
}

TEST(Paths, UserFoldersFollowTheEnvironment) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  {
    ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(vp::home_dir(), home.path());
    EXPECT_EQ(vp::user_config_dir(), home.path() / ".config");
  }
  {
    // An empty variable counts as unset here.
    ScopedEnv x("XDG_CONFIG_HOME", "");
    EXPECT_EQ(vp::user_config_dir(), home.path() / ".config");
  }
  {
    ScopedEnv x("XDG_CONFIG_HOME", "/elsewhere/conf");
    EXPECT_EQ(vp::user_config_dir(), fs::path("/elsewhere/conf"));
  }
  // The home folder stands in until a Desktop folder exists.
  EXPECT_EQ(vp::desktop_dir(), home.path());
  fs::create_directory(home / "Desktop");
  EXPECT_EQ(vp::desktop_dir(), home.path() / "Desktop");
  {
    // No HOME at all: the account's entry is used.
    ScopedEnv none("HOME", std::nullopt);
    // The account's folder differs between machines, so only its form is checked.
    EXPECT_FALSE(vp::home_dir().empty());
    EXPECT_TRUE(vp::home_dir().is_absolute());
  }
}

TEST(Paths, ResolvedTextOfExistingAndMissingFiles) {
  TempDir dir;
  // Canonical, because the temporary folder may itself lie behind a link.
  const std::string real = fs::canonical(dir.path()).string();
  write_file(dir / "real" / "plan.dxf", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // Links are followed as far as the path exists; the missing rest is appended, with "missing/.."
  // cancelled out.
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "link" / "plan.dxf", real + "/real/plan.dxf"},
      {dir / "link" / "missing" / ".." / "new.dxf", real + "/real/new.dxf"},
      {dir / "link" / "a" / "b.dxf", real + "/real/a/b.dxf"},
      {dir / "real" / "./plan.dxf", real + "/real/plan.dxf"},
      {dir / "real" / "", real + "/real"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vp::resolved_path_text(in), out) << in;

  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "link");
  EXPECT_EQ(vp::resolved_path_text("plan.dxf"), real + "/real/plan.dxf");
  EXPECT_EQ(vp::resolved_path_text("yok.dxf"), real + "/real/yok.dxf");
  fs::current_path(cwd);
}

TEST(Paths, ModificationTimeInNanosecondsAndSize) {
  TempDir dir;
  write_file(dir / "a.bin", "12345");
  // Access time first, modification time second; their nanoseconds differ so that a mix-up would
  // show.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.bin").c_str(), times, 0), 0);
  EXPECT_EQ(vp::mtime_ns(dir / "a.bin"), 1700000000987654321LL);
  EXPECT_EQ(vp::file_size(dir / "a.bin"), 5u);
  EXPECT_EQ(vp::mtime_ns(dir / "none"), std::nullopt);
  EXPECT_EQ(vp::file_size(dir / "none"), std::nullopt);
  EXPECT_EQ(vp::file_size(dir.path()), std::nullopt);  // a folder is no file
}

}  // namespace
