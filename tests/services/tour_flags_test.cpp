/*
 * Exercises the flags that decide whether the learning tour is offered at start-up: completed
 * version, skipped, in progress, and a JSON snapshot kept while the tour runs. Tests write raw
 * values with put(), ask the tour functions for their reading, and inspect the outcome through
 * get() or the INI text itself. The fixture sends that store to a temporary folder, which works
 * because QIRANA_PORTABLE selects the INI format whose path it redirects. Developer switches can
 * override stored values, but only outside a packaged build, so expectations there are written in
 * terms of packaged().
 */
#include "cad_engine/services/tour_flags.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <regex>

#include "cad_engine/services/dev_env.h"
#include "cad_engine/services/settings_factory.h"
#include "platform/env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

// saved_ follows this order: entry i holds the earlier value of kDevFlags[i], and TearDown pairs
// them by index.
const char* const kDevFlags[] = {"QIRANA_FORCE_LEARNING", "QIRANA_RESET_LEARNING", "QIRANA_REDUCE_MOTION",
                                 "QIRANA_PORTABLE"};

// Points the tour's store at an INI file in a fresh folder and clears the developer switches.
class TourFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kDevFlags) saved_.push_back(vp::env_get(name));
    for (const char* name : kDevFlags) vp::env_unset(name);
    // Has to come after the loop above, which also clears this variable; without it make_settings
    // would open the native store instead of the folder set next.
    vp::env_set("QIRANA_PORTABLE", "1");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings_.path().string()));
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) vp::env_set(kDevFlags[i], *saved_[i]);
      else vp::env_unset(kDevFlags[i]);
    }
  }
  // Goes through a store of its own and syncs, so the value is on disk for ini_text() as well as
  // for the functions under test.
  static void put(const char* key, const QVariant& v) {
    auto s = velkora::make_settings("Qirana", "Dorvantix");
    s->setValue(QString::fromLatin1(key), v);
    s->sync();
  }
  static QVariant get(const char* key) {
    return velkora::make_settings("Qirana", "Dorvantix")->value(QString::fromLatin1(key));
  }
  std::string ini_text() const { return read_file(settings_ / "Qirana" / "Dorvantix.ini"); }
  static bool packaged() { return velkora::is_frozen_release(); }

  TempDir settings_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(TourFlags, StoredTextsReadByTheirRules) {
  struct Case {
    const char* key;
    std::optional<QString> stored;
    bool expected;
  };
  const Case cases[] = {
      {velkora::kLearningCompletedVersionKey, QStringLiteral("2.0.0"), true},
      {velkora::kLearningCompletedVersionKey, QStringLiteral(" 2.0.0 "), true},
      {velkora::kLearningCompletedVersionKey, QStringLiteral("1.9.0"), false},
      {velkora::kLearningCompletedVersionKey, QStringLiteral("2.0.0.1"), false},
      {velkora::kLearningCompletedVersionKey, std::nullopt, false},
      {velkora::kLearningSkippedKey, QStringLiteral("yes"), true},
      {velkora::kLearningSkippedKey, QStringLiteral("1"), true},
      {velkora::kLearningSkippedKey, QStringLiteral(" TRUE "), true},
      {velkora::kLearningSkippedKey, QStringLiteral("no"), false},
      {velkora::kLearningSkippedKey, QStringLiteral("0"), false},
      {velkora::kLearningSkippedKey, QStringLiteral("y"), false},
      {velkora::kLearningSkippedKey, std::nullopt, false},
      {velkora::kLearningInProgressKey, QStringLiteral("Yes"), true},
      {velkora::kLearningInProgressKey, QStringLiteral("false"), false},
  };
  for (const auto& c : cases) {
    // Clears what the previous row stored; otherwise a row with no value would read the old one.
    velkora::reset_learning_flags();
    if (c.stored) put(c.key, *c.stored);
    const std::string k = c.key;
    const bool got = k == velkora::kLearningCompletedVersionKey ? velkora::is_learning_completed()
                     : k == velkora::kLearningSkippedKey        ? velkora::is_learning_skipped()
                                                                : velkora::is_learning_in_progress();
    EXPECT_EQ(got, c.expected) << k << " = '" << (c.stored ? c.stored->toStdString() : "<missing>") << "'";
  }
}

TEST_F(TourFlags, RecordsWriteBooleansTextsAndDropTheSnapshot) {
  put(velkora::kLearningSkippedKey, true);
  velkora::set_learning_in_progress(true, velkora::LearningDepoSnapshot::object({{"items", nlohmann::ordered_json::array()}}));
  ASSERT_TRUE(velkora::is_learning_in_progress());
  ASSERT_TRUE(velkora::load_crash_snapshot());

  velkora::record_learning_completed();
  EXPECT_TRUE(velkora::is_learning_completed());
  EXPECT_TRUE(velkora::is_learning_skipped()) << "a completion leaves the skipped flag alone";
  EXPECT_FALSE(velkora::is_learning_in_progress());
  EXPECT_FALSE(get(velkora::kLearningCrashSnapshotKey).isValid());
  const std::string ini = ini_text();
  // Booleans have to reach the file as the words true and false, which the getters alone would not
  // show, since the skipped flag also reads 1 as true.
  EXPECT_NE(ini.find("in_progress=false"), std::string::npos) << ini;
  EXPECT_NE(ini.find("completed_version=2.0.0"), std::string::npos) << ini;
  const std::string at = get(velkora::kLearningCompletedAtKey).toString().toStdString();
  EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00)"))) << at;

  // Without this the completed version from the first half would still be stored, and the check
  // that skipping does not complete the tour would fail.
  velkora::reset_learning_flags();
  velkora::set_learning_in_progress(true, velkora::LearningDepoSnapshot::object());
  velkora::record_learning_skipped();
  EXPECT_NE(ini_text().find("skipped=true"), std::string::npos) << ini_text();
  EXPECT_TRUE(velkora::is_learning_skipped());
  EXPECT_FALSE(velkora::is_learning_completed());
  EXPECT_FALSE(velkora::is_learning_in_progress());
  EXPECT_FALSE(velkora::load_crash_snapshot());

  velkora::record_learning_completed();
  velkora::set_learning_in_progress(true);
  velkora::reset_learning_flags();
  // All four keys have a value before the reset: the version and time from completing, the skipped
  // flag from the earlier skip, which completing leaves alone, and in-progress from the last call.
  for (const char* k : {velkora::kLearningCompletedVersionKey, velkora::kLearningCompletedAtKey,
                        velkora::kLearningSkippedKey, velkora::kLearningInProgressKey}) {
    EXPECT_FALSE(get(k).isValid()) << k;
  }
}

TEST_F(TourFlags, SnapshotStoredAsOneLineJsonAndReadBackOnlyAsAnObject) {
  // Covers what a rewrite could lose: the letter Ç unescaped, 2.0 against the whole number 5, the
  // key order and the spaces after commas and colons.
  const auto snapshot = nlohmann::ordered_json::parse(
      R"({"items": [{"id": "I1", "code": "Ç-01", "qty": 2.0, "min": 5}], "movements": [], "matches": {"Priz grubu": "I1"}})");
  velkora::set_learning_in_progress(true, snapshot);
  EXPECT_EQ(get(velkora::kLearningCrashSnapshotKey).toString().toStdString(),
            R"({"items": [{"id": "I1", "code": "Ç-01", "qty": 2.0, "min": 5}], "movements": [], "matches": {"Priz grubu": "I1"}})");
  const auto back = velkora::load_crash_snapshot();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, snapshot);
  EXPECT_EQ(back->begin().key(), "items") << "key order kept";

  velkora::set_learning_in_progress(false);
  EXPECT_FALSE(get(velkora::kLearningCrashSnapshotKey).isValid());
  EXPECT_FALSE(velkora::is_learning_in_progress());

  // Valid JSON of another type, blank text, a cut-off object and an object with trailing text all
  // count as no snapshot; surrounding white space, as in the case after the loop, is tolerated.
  const char* const not_objects[] = {"[1, 2]", "42", "\"metin\"", "null", "", "   ", "{\"items\": [", "{} {}"};
  for (const char* text : not_objects) {
    put(velkora::kLearningCrashSnapshotKey, QString::fromUtf8(text));
    EXPECT_FALSE(velkora::load_crash_snapshot()) << "'" << text << "'";
  }
  put(velkora::kLearningCrashSnapshotKey, QStringLiteral("  {\"items\": []}\n"));
  EXPECT_TRUE(velkora::load_crash_snapshot());
}

TEST_F(TourFlags, DeveloperSwitchesActOnlyInASourceRun) {
  put(velkora::kLearningCompletedVersionKey, QStringLiteral("2.0.0"));
  put(velkora::kLearningSkippedKey, true);
  put(velkora::kLearningInProgressKey, true);
  vp::env_set("QIRANA_RESET_LEARNING", " yes ");
  EXPECT_EQ(velkora::reset_learning_enabled(), !packaged());
  // The stored version is 2.0.0, so a packaged build, which ignores the switch, reads completed,
  // while a source run reads not completed.
  EXPECT_EQ(velkora::is_learning_completed(), packaged());
  EXPECT_EQ(velkora::is_learning_skipped(), packaged());
  EXPECT_TRUE(velkora::is_learning_in_progress()) << "the reset switch leaves in-progress alone";
  EXPECT_EQ(get(velkora::kLearningCompletedVersionKey).toString(), "2.0.0") << "nothing erased";
  EXPECT_EQ(velkora::should_show_welcome_on_startup(settings_.path()), !packaged());
  vp::env_unset("QIRANA_RESET_LEARNING");
  EXPECT_TRUE(velkora::is_learning_completed());

  TempDir program;
  write_file(program / velkora::kPostInstallMarkerName, "");
  vp::env_set("QIRANA_FORCE_LEARNING", "1");
  EXPECT_EQ(velkora::force_learning_enabled(), !packaged());
  // Completed and skipped are both still stored and would hold the welcome back; forcing wins over
  // them in a source run.
  EXPECT_EQ(velkora::should_show_welcome_on_startup(program.path()), !packaged());
  EXPECT_TRUE(fs::exists(program / velkora::kPostInstallMarkerName)) << "forcing leaves the marker";

  vp::env_set("QIRANA_REDUCE_MOTION", "TRUE");
  EXPECT_EQ(velkora::reduce_motion_enabled(), !packaged());
  vp::env_set("QIRANA_REDUCE_MOTION", "on");
  EXPECT_FALSE(velkora::reduce_motion_enabled());
}

TEST_F(TourFlags, WelcomeConsumesTheMarkerOnlyWhenOffered) {
  struct Case {
    const char* what;
    const char* completed;  // nullptr: not stored
    bool skipped;
    bool offered;
  };
  // Skipped outweighs the version: it holds the welcome back even with 1.9.0 stored, whereas 1.9.0
  // alone does not match the current version and the welcome is offered.
  const Case cases[] = {
      {"first start", nullptr, false, true},
      {"completed in this version", "2.0.0", false, false},
      {"completed in an earlier version", "1.9.0", false, true},
      {"skipped", nullptr, true, false},
      {"skipped after an earlier version", "1.9.0", true, false},
  };
  for (const auto& c : cases) {
    velkora::reset_learning_flags();
    if (c.completed) put(velkora::kLearningCompletedVersionKey, QString::fromLatin1(c.completed));
    if (c.skipped) put(velkora::kLearningSkippedKey, true);
    TempDir program;
    const fs::path marker = program / velkora::kPostInstallMarkerName;
    write_file(marker, "");
    EXPECT_EQ(velkora::should_show_welcome_on_startup(program.path()), c.offered) << c.what;
    // The marker goes away exactly when the welcome is offered, so it must not be removed before
    // that decision is made.
    EXPECT_EQ(fs::exists(marker), !c.offered) << c.what;
    // Without a marker the answer is the same.
    EXPECT_EQ(velkora::should_show_welcome_on_startup(program.path()), c.offered) << c.what;
  }

  TempDir program;
  fs::create_directory(program / velkora::kPostInstallMarkerName);
  EXPECT_FALSE(velkora::consume_post_install_flag(program.path())) << "a folder is no marker";
  EXPECT_TRUE(fs::is_directory(program / velkora::kPostInstallMarkerName));
}

TEST(TourFlagsStamp, UtcWithMicrosecondsOnlyWhenThereAreAny) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(velkora::learning_utc_stamp(epoch + seconds(1767225600)), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(velkora::learning_utc_stamp(epoch + microseconds(1767225600000001)), "2026-01-01T00:00:00.000001+00:00");
  // Half a second before the epoch belongs to second 59 with a fraction of .500000; rounding
  // toward zero instead would give 00:00:00 and a negative fraction.
  EXPECT_EQ(velkora::learning_utc_stamp(epoch - microseconds(500000)), "1969-12-31T23:59:59.500000+00:00");
}

}  // namespace
