#pragma once
// The terms of use: the accepted version in the settings store, the terms text, the gate that
// start-up runs before the main window exists, and the read-only viewer of the status bar.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

class QDialog;
class QWidget;

namespace velkora::app {

// The current terms version; an acceptance counts only for exactly this text.
inline const QString TERMS_VERSION = QStringLiteral("1.0.0");

// `t` in UTC as YYYY-MM-DDTHH:MM:SS.ffffff+00:00; the fraction and its point are left out when
// the microseconds are 0.
QString utc_acceptance_stamp(std::chrono::system_clock::time_point t);

// True when QIRANA_SKIP_EULA is on (source runs only) or the stored legal/accepted_version,
// trimmed, equals TERMS_VERSION.
bool is_terms_accepted();

// Stores legal/accepted_version = TERMS_VERSION and legal/accepted_at_utc = now (UTC) in the
// ("Qirana", "Dorvantix") store and syncs it.
void record_terms_acceptance();

// The terms text from `legal/eula_tr_v1.txt` in `asset_folder` (default: the program's asset
// folder), or the two-line fallback when it is no regular file. Throws std::runtime_error when
// the file exists but cannot be read or is not UTF-8.
QString load_terms_text(const std::optional<std::filesystem::path>& asset_folder = std::nullopt);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using DialogRunner = std::function<int(QDialog&)>;
// Replaces the runner of the terms dialogs (default: QDialog::exec); tests script the dialogs
// through it so that nothing waits for a user. Returns the previous runner.
DialogRunner set_terms_dialog_runner(DialogRunner runner);

// The gate: true at once when accepted; otherwise the acceptance dialog, and on acceptance the
// record is stored and true returned; false when the user refused (nothing stored).
bool ensure_terms_accepted(QWidget* parent = nullptr);

// Start-up's step: runs the gate with no parent; the exit code 0 when the user refused, nullopt
// to go on. A failing gate prints "[eula] kapı hatası (devam): <text>" and the start goes on.
std::optional<int> run_terms_gate();

// The read-only viewer, modal over `parent`; returns when it is closed.
void show_terms_of_use(QWidget* parent);

}  // namespace velkora::app
