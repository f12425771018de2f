/*
 * Decides whether the terms of use still need accepting, asks through a dialog and stores the
 * answer in the settings. run_terms_gate calls ensure_terms_accepted, which shows the dialog only
 * if the stored version does not match and writes the record only after acceptance. Both dialogs
 * run through one process-wide runner that can be swapped. The text itself is loaded separately
 * from the asset folder.
 */
#include "app/shell/legal_terms.h"

#include <QDialog>
#include <QSettings>
#include <QTextCodec>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/shell/assets.h"
#include "app/shell/terms_dialogs.h"
#include "app/shell/text_util.h"
#include "cad_engine/services/dev_env.h"
#include "cad_engine/services/settings_factory.h"
#include "platform/text_forms.h"

namespace velkora::app {

namespace {

std::unique_ptr<QSettings> legal_store() {
  return make_settings(QStringLiteral("Qirana"), QStringLiteral("Dorvantix"));
}

std::string pad(std::int64_t v, int width) {
  std::string s = platform::format_int(v);
  // Only shorter numbers are filled up: pad(7, 2) gives "07", and a longer number keeps all its
  // digits.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

DialogRunner& runner() {
  static DialogRunner r;
  return r;
}

int run_dialog(QDialog& d) {
  // An empty runner means the normal modal exec().
  if (runner()) return runner()(d);
  return d.exec();
}

}  // namespace

QString utc_acceptance_stamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto us_total = duration_cast<microseconds>(t.time_since_epoch()).count();
  std::int64_t secs = us_total / 1000000;
  std::int64_t us = us_total % 1000000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. One
  // microsecond before the epoch gives secs 0 and us -1, which becomes secs -1 and us 999999, that
  // is 23:59:59.999999 of the day before.
  if (us < 0) {
    us += 1000000;
    --secs;
  }
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  std::string s = pad(tm.tm_year + 1900, 4) + "-" + pad(tm.tm_mon + 1, 2) + "-" + pad(tm.tm_mday, 2) + "T" +
                  pad(tm.tm_hour, 2) + ":" + pad(tm.tm_min, 2) + ":" + pad(tm.tm_sec, 2);
  // Whole seconds carry no fraction: "12:00:05+00:00", but 42 microseconds later
  // "12:00:05.000042+00:00".
  if (us != 0) s += "." + pad(us, 6);
  s += "+00:00";
  return qs(s);
}

bool is_terms_accepted() {
  // With the flag set the store is not read, and ensure_terms_accepted records nothing.
  if (dev_env_flag("QIRANA_SKIP_EULA")) return true;
  const QString v = legal_store()->value(QStringLiteral("legal/accepted_version")).toString().trimmed();
  // The match is exact, so a new TERMS_VERSION makes an earlier acceptance count no longer and the
  // dialog comes back.
  return !v.isEmpty() && v == TERMS_VERSION;
}

void record_terms_acceptance() {
  const QString stamp = utc_acceptance_stamp(std::chrono::system_clock::now());
  auto store = legal_store();
  store->setValue(QStringLiteral("legal/accepted_version"), TERMS_VERSION);
  store->setValue(QStringLiteral("legal/accepted_at_utc"), stamp);
  // Writes the values out now instead of leaving them to a later turn of the event loop.
  store->sync();
}

QString load_terms_text(const std::optional<std::filesystem::path>& asset_folder) {
  const std::filesystem::path p = (asset_folder ? *asset_folder : asset_dir()) / "legal" / "eula_tr_v1.txt";
  std::error_code ec;
  // A missing file gives a substitute text with the expected version, while one that cannot be
  // read or decoded throws.
  if (!std::filesystem::is_regular_file(p, ec)) {
    return QStringLiteral("Velkora kullanım sözleşmesi dosyası bulunamadı.\nBeklenen sürüm: ") + TERMS_VERSION;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("Kullanım sözleşmesi dosyası okunamadı: " + p.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Kullanım sözleşmesi dosyası okunamadı: " + p.string());
  QTextCodec::ConverterState state;
  const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
  if (state.invalidChars > 0) {
    throw std::runtime_error("Kullanım sözleşmesi dosyası UTF-8 değil: " + p.string());
  }
  return text;
}

// Returns the runner that was set before, so that a caller can put it back; an empty one restores
// exec().
DialogRunner set_terms_dialog_runner(DialogRunner r) {
  DialogRunner prev = std::move(runner());
  runner() = std::move(r);
  return prev;
}

bool ensure_terms_accepted(QWidget* parent) {
  if (is_terms_accepted()) return true;
  EulaAcceptDialog dlg(parent);
  if (run_dialog(dlg) != QDialog::Accepted) return false;
  record_terms_acceptance();
  return true;
}

// Gives 0 when the terms are declined. Acceptance gives nullopt, and so does a failure of the gate
// itself, which is printed to standard output and goes no further.
std::optional<int> run_terms_gate() {
  try {
    if (!ensure_terms_accepted(nullptr)) return 0;
  } catch (const std::exception& e) {
    const std::string line = std::string("[eula] kapı hatası (devam): ") + e.what() + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  } catch (...) {
    std::fputs("[eula] kapı hatası (devam): ?\n", stdout);
    std::fflush(stdout);
  }
  return std::nullopt;
}

void show_terms_of_use(QWidget* parent) {
  EulaViewDialog dlg(parent);
  // The result is ignored: viewing the terms records no acceptance.
  run_dialog(dlg);
}

}  // namespace velkora::app
