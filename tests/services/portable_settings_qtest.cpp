/*
 * Checks the switch to portable mode, in which settings live as INI files in a settings folder
 * under the program folder instead of the user's native store. _init_portable_settings makes that
 * folder, then changes the environment, the application names and the process-wide defaults of
 * QSettings; make_settings later reads QIRANA_PORTABLE to choose the format. Because this state is
 * shared by the whole process, the fixture records the variables and names before a case and
 * resets them afterwards.
 */
#include "cad_engine/services/portable_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include "cad_engine/services/settings_factory.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

// Saves the process-wide state the set-up touches and puts it back, so every case starts clean.
class PortableSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = vp::env_get("QIRANA_DATA_DIR");
    portable_ = vp::env_get("QIRANA_PORTABLE");
    org_ = QCoreApplication::organizationName();
    app_ = QCoreApplication::applicationName();
  }
  void TearDown() override {
    restore("QIRANA_DATA_DIR", data_);
    restore("QIRANA_PORTABLE", portable_);
    QCoreApplication::setOrganizationName(org_);
    QCoreApplication::setApplicationName(app_);
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    // QSettings offers no way to read back the path set for a format, so this puts in the user
    // configuration folder rather than a saved value.
    const QString user = QString::fromStdString(vp::user_config_dir().string());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) vp::env_set(name, *v);
    else vp::env_unset(name);
  }
  static void set(const char* name, const std::optional<std::string>& v) { restore(name, v); }

  std::optional<std::string> data_, portable_;
  QString org_, app_;
};

TEST_F(PortableSettings, UnmakeableFolderChangesNothing) {
  TempDir dir;
  write_file(dir / "blocker", "a file, not a folder");
  set("QIRANA_DATA_DIR", std::nullopt);
  set("QIRANA_PORTABLE", "0");
  // A name of its own makes a change by the refused call show up below.
  QCoreApplication::setOrganizationName("Before");
  const auto format_before = QSettings::defaultFormat();

  // The parent is a regular file, so making the folder fails whatever rights the test runs with.
  EXPECT_FALSE(velkora::_init_portable_settings(dir / "blocker" / "program"));
  EXPECT_FALSE(vp::env_present("QIRANA_DATA_DIR"));
  EXPECT_EQ(vp::env_get("QIRANA_PORTABLE"), "0");
  EXPECT_EQ(QCoreApplication::organizationName(), "Before");
  EXPECT_EQ(QSettings::defaultFormat(), format_before);

  // A file where the settings folder should be is no folder either.
  write_file(dir / "prog" / "settings", "");
  EXPECT_FALSE(velkora::_init_portable_settings(dir / "prog"));
  EXPECT_FALSE(vp::env_present("QIRANA_DATA_DIR"));
}

TEST_F(PortableSettings, MakesTheFolderAndSetsTheEnvironmentAndNames) {
  struct Case {
    std::optional<std::string> data_before;
    bool expect_program_folder;  // else the old value stays
  };
  // Only a variable that is not set at all receives the program folder: an empty text counts as
  // set and must stay empty.
  const Case cases[] = {{std::nullopt, true}, {"", false}, {"/srv/qirana-data", false}};
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path program = dir / "Velkora Program";
    set("QIRANA_DATA_DIR", c.data_before);
    set("QIRANA_PORTABLE", "0");
    ASSERT_TRUE(velkora::_init_portable_settings(program));
    // canonical() throws on a missing path, so it has to follow the call that creates the folder;
    // it also resolves links, which matters where the temporary folder is reached through one.
    const std::string program_text = fs::canonical(program).string();
    EXPECT_TRUE(fs::is_directory(program / "settings"));
    EXPECT_EQ(vp::env_get("QIRANA_DATA_DIR"), c.expect_program_folder ? program_text : *c.data_before);
    EXPECT_EQ(vp::env_get("QIRANA_PORTABLE"), "1");
    EXPECT_EQ(QCoreApplication::organizationName(), "Qirana");
    EXPECT_EQ(QCoreApplication::applicationName(), "Dorvantix");
    EXPECT_EQ(QSettings::defaultFormat(), QSettings::IniFormat);

    const QString settings_dir = QString::fromStdString(program_text + "/settings");
    EXPECT_EQ(velkora::make_settings("Qirana", "Marlune")->fileName(), settings_dir + "/Qirana/Marlune.ini");
    // Default-constructed stores and system-scope ones land there as well.
    EXPECT_EQ(QSettings().fileName(), settings_dir + "/Qirana/Dorvantix.ini");
    // The lower-case organization in the path shows that the names passed in count here, not the
    // application's own.
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::SystemScope, "qirana", "admin_panel").fileName(),
              settings_dir + "/qirana/admin_panel.ini");
  }
}

TEST_F(PortableSettings, IniStoresAreUtf8WithSectionsFromKeys) {
  TempDir dir;
  set("QIRANA_DATA_DIR", "");
  ASSERT_TRUE(velkora::_init_portable_settings(dir.path()));
  {
    auto s = velkora::make_settings("Qirana", "Marlune");
    s->setValue("stock/items_v1", QString::fromUtf8("[{\"ad\": \"\u015Eebeke priz\u0130\"}]"));
    // sync() writes the pending value out, so status() covers the write and the file can be read
    // as plain bytes below.
    s->sync();
    EXPECT_EQ(s->status(), QSettings::NoError);
  }
  const std::string text = read_file(dir / "settings" / "Qirana" / "Marlune.ini");
  // The key's part before the slash becomes the section, so stock/items_v1 is stored as items_v1
  // under [stock].
  EXPECT_NE(text.find("[stock]"), std::string::npos) << text;
  // The letters must stand as UTF-8; a QSettings without that codec writes them as \x escapes.
  EXPECT_NE(text.find("\u015Eebeke priz\u0130"), std::string::npos) << text;
  auto again = velkora::make_settings("Qirana", "Marlune");
  EXPECT_EQ(again->value("stock/items_v1").toString(),
            QString::fromUtf8("[{\"ad\": \"\u015Eebeke priz\u0130\"}]"));
}

TEST_F(PortableSettings, PortableSwitchIsReadAtEveryCall) {
  const QString native_root = QString::fromStdString(vp::user_config_dir().string());
  for (const std::optional<std::string>& off : {std::optional<std::string>(), std::optional<std::string>("")}) {
    set("QIRANA_PORTABLE", off);
    auto s = velkora::make_settings("Qirana", "Marlune");
    EXPECT_EQ(s->format(), QSettings::NativeFormat);
    EXPECT_TRUE(s->fileName().startsWith(native_root + "/Qirana/")) << s->fileName().toStdString();
  }
  TempDir dir;
  ASSERT_TRUE(velkora::_init_portable_settings(dir.path()));
  EXPECT_TRUE(velkora::make_settings("Qirana", "Marlune")->fileName().endsWith("settings/Qirana/Marlune.ini"));
  set("QIRANA_PORTABLE", std::nullopt);
  // Dropping the variable is enough to return to the native store, even though the call above has
  // left INI as the default format.
  EXPECT_TRUE(velkora::make_settings("Qirana", "Marlune")->fileName().startsWith(native_root));
  set("QIRANA_PORTABLE", "0");  // any non-empty text means portable
  EXPECT_EQ(velkora::make_settings("Qirana", "Marlune")->format(), QSettings::IniFormat);
}

}  // namespace
