/*
 * Keeps the tour's state as single keys in one settings store and turns them into the start-up
 * decision. Readers fetch a value as text and judge that text, so a missing key and an empty one
 * look alike. Writers open one store, make all their changes on it and sync at the end. The
 * in-progress flag, the stock snapshot and the cable unit belong together: ending a tour by
 * completion, by skipping or by clearing the flag drops both recovery values. The start-up
 * decision reads the completed and skipped flags, with the developer switches able to override
 * them.
 */
#include "cad_engine/services/tour_flags.h"

#include <ctime>
#include <memory>
#include <system_error>

#include <QSettings>
#include <QVariant>

#include "cad_engine/services/dev_env.h"
#include "cad_engine/services/settings_factory.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora {

namespace {

std::unique_ptr<QSettings> tour_store() {
  return make_settings(QStringLiteral("Qirana"), QStringLiteral("Dorvantix"));
}

QString key(const char* k) { return QString::fromLatin1(k); }

// A value of any stored shape as text; shapes that are no text (lists, groups) read as "".
QString stored_text(const char* k) { return tour_store()->value(key(k)).toString(); }

// The width is a minimum: 7 at width 2 becomes "07", while a number already longer than the width
// is kept whole.
std::string zero_pad(std::int64_t v, std::size_t width) {
  std::string s = platform::format_int(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

bool force_learning_enabled() { return dev_env_flag("QIRANA_FORCE_LEARNING"); }
bool reset_learning_enabled() { return dev_env_flag("QIRANA_RESET_LEARNING"); }
bool reduce_motion_enabled() { return dev_env_flag("QIRANA_REDUCE_MOTION"); }

// The writers here store booleans, which read back as the texts "true" and "false", so this rule
// covers them as well as values typed by hand such as "1" or " Yes ".
bool learning_flag_text_is_set(const QString& stored) {
  const QString v = stored.trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

bool is_learning_completed() {
  if (reset_learning_enabled()) return false;
  // Compares the whole text, with no ordering of versions: a stored "1.9.0" does not count against
  // "2.0.0", and neither does the empty text of a missing key. Changing LEARNING_VERSION therefore
  // voids earlier completions.
  return stored_text(kLearningCompletedVersionKey).trimmed() == QLatin1String(LEARNING_VERSION);
}

// A skip is stored without a version, so unlike a completion it still holds after LEARNING_VERSION
// changes.
bool is_learning_skipped() {
  if (reset_learning_enabled()) return false;
  return learning_flag_text_is_set(stored_text(kLearningSkippedKey));
}

bool is_learning_in_progress() { return learning_flag_text_is_set(stored_text(kLearningInProgressKey)); }

void record_learning_completed() {
  const std::string stamp = learning_utc_stamp(std::chrono::system_clock::now());
  auto store = tour_store();
  store->setValue(key(kLearningCompletedVersionKey), QString::fromLatin1(LEARNING_VERSION));
  store->setValue(key(kLearningCompletedAtKey), QString::fromStdString(stamp));
  store->setValue(key(kLearningInProgressKey), false);
  store->remove(key(kLearningCrashSnapshotKey));
  store->remove(key(kLearningCableUnitKey));
  store->sync();
}

void record_learning_skipped() {
  auto store = tour_store();
  store->setValue(key(kLearningSkippedKey), true);
  store->setValue(key(kLearningInProgressKey), false);
  store->remove(key(kLearningCrashSnapshotKey));
  store->remove(key(kLearningCableUnitKey));
  store->sync();
}

bool set_learning_in_progress(bool active, const std::optional<LearningDepoSnapshot>& snapshot) {
  // Dump before touching the store, so a snapshot that cannot be written leaves no half state.
  std::optional<std::string> text;
  if (snapshot) text = platform::json_dump(*snapshot, -1);
  auto store = tour_store();
  store->setValue(key(kLearningInProgressKey), active);
  // Starting without a snapshot erases an older one, so recovery cannot take an earlier tour's
  // stock for this tour's.
  if (text) store->setValue(key(kLearningCrashSnapshotKey), QString::fromStdString(*text));
  else store->remove(key(kLearningCrashSnapshotKey));
  if (!active) store->remove(key(kLearningCableUnitKey));
  store->sync();
  // The status is asked for after the sync, because a failed write may only show once the changes
  // go to disk.
  return store->status() == QSettings::NoError;
}

std::optional<LearningDepoSnapshot> load_crash_snapshot() {
  const std::string text = stored_text(kLearningCrashSnapshotKey).trimmed().toStdString();
  if (text.empty()) return std::nullopt;
  try {
    LearningDepoSnapshot v = platform::json_parse(text);
    // Texts such as "3" or "[]" parse without an exception, so the shape needs its own check.
    if (!v.is_object()) return std::nullopt;
    return v;
  } catch (const platform::JsonParseError& error) {
    // A damaged snapshot only means the recovery cannot tell the tour's cards apart.
    platform::log_ignored("tour flags: read the stored stock snapshot", error);
    return std::nullopt;
  }
}

bool store_learning_cable_unit(const QString& choice) {
  auto store = tour_store();
  store->setValue(key(kLearningCableUnitKey), choice);
  store->sync();
  return store->status() == QSettings::NoError;
}

std::optional<QString> load_learning_cable_unit() {
  const QString v = stored_text(kLearningCableUnitKey).trimmed();
  if (v.isEmpty()) return std::nullopt;
  return v;
}

void reset_learning_flags() {
  auto store = tour_store();
  // Removes key by key instead of clearing the store, which also holds settings that are not the
  // tour's.
  for (const char* k : {kLearningCompletedVersionKey, kLearningCompletedAtKey, kLearningSkippedKey,
                        kLearningInProgressKey, kLearningCrashSnapshotKey, kLearningCableUnitKey}) {
    store->remove(key(k));
  }
  store->sync();
}

std::string learning_utc_stamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto us_total = duration_cast<microseconds>(t.time_since_epoch()).count();
  std::int64_t secs = us_total / 1000000;
  std::int64_t us = us_total % 1000000;
  // Division truncates towards zero, so -1500000 microseconds first gives -1 s and -500000; the
  // adjustment makes that -2 s and 500000, printed as 1969-12-31T23:59:58.500000+00:00.
  if (us < 0) {  // times before 1970 round towards the earlier second
    us += 1000000;
    --secs;
  }
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  std::string s = zero_pad(tm.tm_year + 1900, 4) + "-" + zero_pad(tm.tm_mon + 1, 2) + "-" + zero_pad(tm.tm_mday, 2) +
                  "T" + zero_pad(tm.tm_hour, 2) + ":" + zero_pad(tm.tm_min, 2) + ":" + zero_pad(tm.tm_sec, 2);
  if (us != 0) s += "." + zero_pad(us, 6);
  return s + "+00:00";
}

std::filesystem::path post_install_marker_folder() { return platform::program_dir(); }

bool consume_post_install_flag(const std::filesystem::path& folder) {
  const std::filesystem::path marker = folder / kPostInstallMarkerName;
  std::error_code ec;
  // With the error code passed in, a missing or unreadable path yields false instead of an
  // exception at start-up.
  if (!std::filesystem::is_regular_file(marker, ec)) return false;
  // A marker on read-only media cannot go; it has done its work once it was seen.
  std::filesystem::remove(marker, ec);
  return true;
}

// The marker does not influence the answer; it is only cleared on the path that offers the welcome
// because neither flag is set. A start that returns earlier leaves it in place.
bool should_show_welcome_on_startup(const std::filesystem::path& folder) {
  if (force_learning_enabled()) return true;
  if (is_learning_completed() || is_learning_skipped()) return false;
  consume_post_install_flag(folder);
  return true;
}

}  // namespace velkora
