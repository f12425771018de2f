#pragma once
// What the guided tour remembers between runs: its keys in the application's main settings store
// ("Qirana", "Dorvantix", the store that also holds the terms of use), the post-install marker
// file, the tour's developer switches, and the decision whether to offer the tour at start-up.
// Every operation opens its own store and syncs right after writing, so a flag is on disk before
// the tour's next step runs. GUI thread only.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <QString>
#include <nlohmann/json.hpp>

namespace velkora {

// The version of the tour; a stored completion counts only for exactly this text.
inline constexpr const char* LEARNING_VERSION = "2.0.0";

inline constexpr const char* kLearningCompletedVersionKey = "learning/completed_version";
inline constexpr const char* kLearningCompletedAtKey = "learning/completed_at_utc";
inline constexpr const char* kLearningSkippedKey = "learning/skipped";
inline constexpr const char* kLearningInProgressKey = "learning/in_progress";
inline constexpr const char* kLearningCrashSnapshotKey = "learning/crash_snapshot_json";
// The cable unit the user had chosen when the running tour began (the unit combo's item data).
inline constexpr const char* kLearningCableUnitKey = "learning/cable_unit_before";

// Name of the marker file an installer may leave in the program folder.
inline constexpr const char* kPostInstallMarkerName = ".post_install_welcome";

// The stock tab as it was when a tour began: a JSON object with "items" (stock cards), "movements"
// (newest first) and "matches" (group name -> card id), each record as the stock tab holds it.
using LearningDepoSnapshot = nlohmann::ordered_json;

// Developer switches, read afresh on every call; always false in the packaged build.
// QIRANA_FORCE_LEARNING: the welcome is offered at every start.
bool force_learning_enabled();
// QIRANA_RESET_LEARNING: stored completed and skipped flags count as not set (nothing is erased).
bool reset_learning_enabled();
// QIRANA_REDUCE_MOTION: the tour's target ring is not animated.
bool reduce_motion_enabled();

// The rule for stored flags: true when the stored text, trimmed and lower-cased, is "1", "true"
// or "yes"; false otherwise, also when missing or not a text.
bool learning_flag_text_is_set(const QString& stored);

// False under the reset switch; else true when learning/completed_version, trimmed, is
// LEARNING_VERSION.
bool is_learning_completed();
// False under the reset switch; else the flag rule on learning/skipped.
bool is_learning_skipped();
// The flag rule on learning/in_progress; the reset switch does not touch it.
bool is_learning_in_progress();

// Stores the completed version and the time (UTC), clears the in-progress flag and removes the
// stored snapshot and cable unit. The skipped flag stays as it is.
void record_learning_completed();
// Stores skipped = true, clears the in-progress flag and removes the stored snapshot and cable
// unit.
void record_learning_skipped();
// Stores the in-progress flag; with a snapshot its one-line JSON text is stored beside it,
// without one any stored snapshot is removed. Clearing the flag also removes the stored cable
// unit. False when the store could not be written.
bool set_learning_in_progress(bool active, const std::optional<LearningDepoSnapshot>& snapshot = std::nullopt);
// The stored snapshot: nullopt when it is missing, empty, not JSON, or JSON that is no object.
std::optional<LearningDepoSnapshot> load_crash_snapshot();
// Stores the user's cable unit beside the in-progress flag, for the undoing of a tour the program
// did not end; cleared with the flag. False when the store could not be written.
bool store_learning_cable_unit(const QString& choice);
// The stored cable unit, trimmed; nullopt when none is stored.
std::optional<QString> load_learning_cable_unit();
// Removes all six tour keys.
void reset_learning_flags();

// `t` in UTC as YYYY-MM-DDTHH:MM:SS.ffffff+00:00, the fraction and its point left out when the
// microseconds are 0 (the form of learning/completed_at_utc).
std::string learning_utc_stamp(std::chrono::system_clock::time_point t);

// The folder of the post-install marker: the program folder (the executable's folder, resolved).
std::filesystem::path post_install_marker_folder();

// False when `folder`/.post_install_welcome is not a file; otherwise the file is deleted (a
// failure to delete still counts) and the result is true.
bool consume_post_install_flag(const std::filesystem::path& folder = post_install_marker_folder());

// Whether start-up offers the welcome: always under the force switch (the marker is left alone);
// never once the tour was completed in LEARNING_VERSION or skipped; otherwise yes, and the marker
// in `folder`, when present, is consumed.
bool should_show_welcome_on_startup(const std::filesystem::path& folder = post_install_marker_folder());

}  // namespace velkora
