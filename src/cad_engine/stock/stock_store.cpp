#include "cad_engine/stock/stock_store.h"

#include <QFileInfo>
#include <QTextCodec>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "cad_engine/services/settings_factory.h"
#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"

namespace velkora::stock {

namespace {

std::string to_utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

namespace fs = std::filesystem;

fs::path to_path(const QString& s) { return fs::path(to_utf8(s)); }

// Whether the settings live in an INI file that the store writes itself: the portable store, and
// the native store where that is an INI file too (Linux and the other Unix systems).
bool ini_file_store(const QSettings& s) {
  if (s.fileName().isEmpty()) return false;
  if (s.format() == QSettings::IniFormat) return true;
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
  return false;
#else
  return s.format() == QSettings::NativeFormat;
#endif
}

// The text after `key=` in section `section` of an INI file, as it stands in the file; empty
// when the file or the line is not there. For keeping a value that the settings reader took for
// something else (a list, split at its commas and stripped of its quotes) exactly as it was typed.
QString raw_ini_value(const QString& file, const QString& section, const QString& key) {
  std::ifstream in(to_path(file), std::ios::binary);
  if (!in) return {};
  std::string line;
  QString current = QStringLiteral("General");
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const QString l = QString::fromUtf8(line.data(), static_cast<int>(line.size()));
    const QString t = l.trimmed();
    if (t.startsWith('[') && t.endsWith(']')) {
      current = t.mid(1, t.size() - 2).trimmed();
      continue;
    }
    if (current != section) continue;
    const int eq = l.indexOf('=');
    if (eq > 0 && l.left(eq).trimmed() == key) return l.mid(eq + 1).trimmed();
  }
  return {};
}

// Removes the store's temporary files (`.<name>.` and more) that an earlier session left in the
// settings folder when it was killed while writing; this session's own are younger.
void remove_leftover_temporaries(const fs::path& target, fs::file_time_type older_than) {
  const std::string prefix = platform::temporary_prefix(target);
  std::error_code ec;
  fs::directory_iterator it(target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
    std::error_code fec;
    if (!it->is_regular_file(fec) || fec) continue;
    const auto changed = fs::last_write_time(it->path(), fec);
    if (!fec && changed < older_than) fs::remove(it->path(), fec);
  }
}

// A file's size and change time in nanoseconds; size -1 when it cannot be read.
std::pair<std::intmax_t, std::int64_t> size_and_time(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {-1, 0};
  return {static_cast<std::intmax_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

StockStore::StockStore(std::unique_ptr<QSettings> settings)
    : _settings(settings ? std::move(settings) : make_settings("Qirana", "Marlune")),
      ledger_([]() -> StockMovementStore& { return get_stock_movement_store(); }) {}

void StockStore::emit_stock_changed() {
  for (const auto& l : listeners_) l();
}

// A stored list as read: the records, and whether the stored text lost anything on the way
// (unreadable as a whole, or elements that are not records).
struct StockStore::ListRead {
  std::vector<Record> list;
  QVariant raw;              // the stored value, for the backup
  bool unreadable = false;   // not a text, not JSON, or not an array
  std::size_t dropped = 0;   // elements that are not records, left out
};

const std::map<QString, QVariant>* StockStore::written_values() const {
  if (written_file_.size < 0) return nullptr;
  const auto [size, mtime] = size_and_time(written_file_.path);
  return size == written_file_.size && mtime == written_file_.mtime_ns ? &written_file_.values : nullptr;
}

QVariant StockStore::stored(const QString& key) const {
  if (const auto it = unwritten_.find(key); it != unwritten_.end()) return it->second;
  if (const auto* file = written_values()) {
    const auto it = file->find(key);
    return it != file->end() ? it->second : QVariant();
  }
  return _settings->value(key);
}

bool StockStore::stored_contains(const QString& key) const {
  if (unwritten_.count(key) > 0) return true;
  if (const auto* file = written_values()) return file->count(key) > 0;
  return _settings->contains(key);
}

namespace {

// A stored value is what the store writes, a text, or nothing. The settings reader turns a line
// that lost its quotes (a hand edit) into a list of its comma-separated pieces; such a value is
// unreadable as a whole. For the backup it is taken as it stands in the file.
bool stored_as_text(const QVariant& v) { return !v.isValid() || v.userType() == QMetaType::QString; }

}  // namespace

StockStore::ListRead StockStore::read_list(const char* key) const {
  ListRead r;
  r.raw = stored(QString::fromLatin1(key));
  if (!stored_as_text(r.raw)) {
    r.unreadable = true;
    const QString k = QString::fromLatin1(key);
    const int slash = k.indexOf('/');
    const QString line = slash > 0 ? raw_ini_value(_settings->fileName(), k.left(slash), k.mid(slash + 1)) : QString();
    if (!line.isEmpty()) r.raw = line;
    return r;
  }
  const std::string text = to_utf8(r.raw.toString());
  if (text.empty()) return r;
  try {
    Record v = platform::json_parse(text);
    if (!v.is_array()) {
      r.unreadable = true;
      return r;
    }
    r.list.reserve(v.size());
    // Every reader of the lists takes their elements as records; anything else (a number, a
    // text, a nested list) would make each of them stumble, the ledger's take-over at every start.
    for (auto& e : v) {
      if (e.is_object())
        r.list.push_back(std::move(e));
      else
        ++r.dropped;
    }
  } catch (const platform::JsonParseError&) {
    r.unreadable = true;
  }
  return r;
}

namespace {

QVariant json_value(const std::string& json) {
  return QString::fromUtf8(json.data(), static_cast<int>(json.size()));
}

}  // namespace

bool StockStore::write_values(const std::vector<std::pair<QString, QVariant>>& values) {
  for (const auto& [key, value] : values) unwritten_[key] = value;
  bool written = false;
  if (ini_file_store(*_settings)) {
    written = write_settings_file();
  } else {
    // A store without a file of our own (the registry): written through a settings object of
    // this write alone, whose status tells of this write and no earlier one.
    QSettings once(_settings->format(), _settings->scope(), _settings->organizationName(),
                   _settings->applicationName());
    for (const auto& [key, value] : unwritten_) once.setValue(key, value);
    once.sync();
    written = once.status() == QSettings::NoError;
    if (written) {
      unwritten_.clear();
      _settings->sync();
    }
  }
  if (!written && !settings_warned_) {
    settings_warned_ = true;
    StoreNotice n;
    n.kind = StoreNotice::Kind::SettingsNotWritten;
    n.title = "Depo kaydedilemedi";
    n.text = "Stok verisi diske yazılamadı:\n" + to_utf8(_settings->fileName()) +
             "\n\nKlasör salt okunur olabilir ya da disk dolu olabilir. Diskteki dosya olduğu gibi "
             "korundu; bu oturumdaki değişiklikler yalnızca bellekte tutuluyor ve her kayıtta "
             "yeniden yazılmaya çalışılıyor. Yazılamadığı sürece program kapanınca kaybolurlar. "
             "Klasörün yazılabilir olduğunu ve diskte yer bulunduğunu denetleyin.";
    notify(std::move(n));
  }
  return written;
}

bool StockStore::write_settings_file() {
  // The settings writer renames its temporary file over the old one even when a write came up
  // short (a full disk), and reports no error. So the whole file is written to a temporary file
  // of our own, read back, and only put in the old file's place when it holds every value.
  const fs::path target = to_path(QFileInfo(_settings->fileName()).absoluteFilePath());
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  remove_leftover_temporaries(target, started_);
  _settings->sync();  // takes in what others wrote meanwhile; nothing is pending in it
  std::map<QString, QVariant> content;
  if (const auto* file = written_values(); file && written_file_.path == target) {
    content = *file;
  } else {
    for (const QString& key : _settings->allKeys()) content[key] = _settings->value(key);
  }
  for (const auto& [key, value] : unwritten_) content[key] = value;

  QTextCodec* codec = _settings->iniCodec();
  const fs::path written = platform::temporary_path(target);
  const fs::path checked = platform::temporary_path(target);
  const auto give_up = [&] {
    std::error_code rec;
    fs::remove(written, rec);
    fs::remove(checked, rec);
    return false;
  };
  {
    QSettings out(QString::fromStdString(written.string()), QSettings::IniFormat);
    if (codec) out.setIniCodec(codec);
    for (const auto& [key, value] : content) out.setValue(key, value);
    out.sync();
    if (out.status() != QSettings::NoError) return give_up();
  }
  // Read back under a name the settings reader has never seen, so that it reads the disk and not
  // what it remembers of its own write.
  fs::rename(written, checked, ec);
  if (ec) return give_up();
  {
    QSettings back(QString::fromStdString(checked.string()), QSettings::IniFormat);
    if (codec) back.setIniCodec(codec);
    if (back.status() != QSettings::NoError || back.allKeys().size() != static_cast<int>(content.size()))
      return give_up();
    for (const auto& [key, value] : content)
      if (back.value(key) != value) return give_up();
  }
  const bool existed = fs::exists(target, ec);
  if (existed) {
    fs::permissions(checked, fs::status(target, ec).permissions(), fs::perm_options::replace, ec);
    // The settings reader takes a file of the same size and time as the one it read for
    // unchanged: the new one must differ in one of them for the reload below.
    std::error_code sec;
    const auto old_time = fs::last_write_time(target, sec);
    if (!sec && fs::file_size(target, sec) == fs::file_size(checked, sec) &&
        fs::last_write_time(checked, sec) <= old_time + std::chrono::milliseconds(1))
      fs::last_write_time(checked, old_time + std::chrono::milliseconds(10), sec);
  }
  fs::rename(checked, target, ec);
  if (ec) return give_up();
  sync_folder(target.parent_path());
  unwritten_.clear();
  const auto [size, mtime] = size_and_time(target);
  written_file_ = {std::move(content), target, size, mtime};
  _settings->sync();
  return true;
}

std::string StockStore::keep_unreadable_value(const char* key, const QVariant& raw) {
  // Each start reads the same unreadable text again until something saves over it: one copy
  // of it is enough.
  const QString prefix = QString::fromLatin1(key) + QStringLiteral(".bad-");
  QStringList keys = _settings->allKeys();
  for (const auto& [k, v] : unwritten_) keys.push_back(k);
  for (const QString& k : keys)
    if (k.startsWith(prefix) && stored(k) == raw) return to_utf8(k);
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string backup = std::string(key) + ".bad-" + stamp;
  // A copy made earlier in the same second keeps its text: the new one takes the next free name.
  for (int n = 2; stored_contains(QString::fromStdString(backup)); ++n)
    backup = std::string(key) + ".bad-" + stamp + "-" + std::to_string(n);
  // Written at once where it can be; otherwise it waits in memory with the next save, which
  // carries it to disk before (or with) anything written over the unreadable value.
  write_values({{QString::fromStdString(backup), raw}});
  return backup;
}

void StockStore::notify(StoreNotice notice) {
  if (notice_) notice_(notice);
}

void StockStore::ledger_failed(const std::exception& e, LedgerError::Kind kind) {
  if (ledger_warned_) return;
  ledger_warned_ = true;
  StoreNotice n;
  n.kind = StoreNotice::Kind::LedgerUnusable;
  n.ledger_kind = kind;
  n.title = "Stok hareket defteri";
  n.text = std::string("Stok hareket defteri kullanılamıyor:\n") + e.what() +
           "\n\nStok kartları ve hareket listesi kaydedilmeye devam ediyor; ancak hareketler "
           "deftere (Stok hareket sekmesi) işlenemiyor. Bu uyarı bu oturumda bir kez gösterilir.";
  notify(std::move(n));
}

void StockStore::_stock_load() {
  ListRead items = read_list(kItemsKey);
  ListRead moves = read_list(kMovementsKey);
  // Nothing the user stored is lost without a word: what could not be read goes under a backup
  // key now, before the first save writes the lists anew.
  std::string lost;
  const auto keep = [&](const char* key, ListRead& r, const char* what, const char* element) {
    if (!r.unreadable && r.dropped == 0) return;
    const std::string backup = keep_unreadable_value(key, r.raw);
    if (!lost.empty()) lost += "\n\n";
    if (r.unreadable)
      lost += std::string("Kayıtlı ") + what + " okunamadı; sekme bu liste boş olarak açıldı.";
    else
      lost += std::string("Kayıtlı ") + what + " içinde " + element + " olmayan " +
              std::to_string(r.dropped) + " öğe atlandı.";
    lost += "\nKaydedilmiş metin silinmedi, ayarlarda «" + backup + "» anahtarına yedeklendi.";
  };
  keep(kItemsKey, items, "stok kartı listesi", "kart");
  keep(kMovementsKey, moves, "hareket listesi", "hareket kaydı");
  // The lists are written anew by the first save; the links are written only when one changes,
  // and until then the settings writer would put a value that is no text back in a form of its
  // own. It is kept aside now and the links read as the empty map they count as.
  const QString match_key = QString::fromLatin1(_MATCH_SETTINGS_KEY);
  if (!stored_as_text(stored(match_key))) {
    const QString line = raw_ini_value(_settings->fileName(), QStringLiteral("stock"), QStringLiteral("dxf_match_v1"));
    const std::string backup = keep_unreadable_value(_MATCH_SETTINGS_KEY, line.isEmpty() ? stored(match_key) : QVariant(line));
    write_values({{match_key, QVariant(QStringLiteral("{}"))}});
    if (!lost.empty()) lost += "\n\n";
    lost += "Kayıtlı grup–stok eşleştirmeleri okunamadı; eşleştirme listesi boş olarak açıldı.\n"
            "Kaydedilmiş metin silinmedi, ayarlarda «" + backup + "» anahtarına yedeklendi.";
  }
  _stock_items = std::move(items.list);
  _stock_movements = std::move(moves.list);
  written_moves_ = _stock_movements.size();
  written_front_ = _stock_movements.empty() ? Record() : _stock_movements.front();
  if (!lost.empty()) {
    StoreNotice n;
    n.kind = StoreNotice::Kind::UnreadableValue;
    n.title = "Depo verisi okunamadı";
    n.text = lost;
    notify(std::move(n));
  }
  run_ledger_passes();
}

void StockStore::run_ledger_passes() {
  // While a tour runs, the movement list holds the tour's changes: naming ledger rows from it
  // would write the tour into the ledger.
  if (_ledger_blocked()) return;
  StockMovementStore* ledger = nullptr;
  try {
    ledger = &ledger_();
  } catch (const LedgerError& e) {
    ledger_failed(e, e.kind());
    return;
  } catch (const std::exception& e) {
    ledger_failed(e, LedgerError::Kind::Other);
    return;
  }
  // The ledger is a convenience beside the stock lists: without it the stock tab works on. The
  // three passes are independent, so one that fails (a take-over refusing a bad quantity, say)
  // leaves the naming passes to run all the same.
  try {
    ledger->ensure_migrated_from_legacy_json(_stock_movements, _stock_items);
  } catch (const std::exception& error) {
    platform::log_ignored("stock store: take the stored movements over into the ledger", error);
  }
  try {
    ledger->book_missing_movements(_stock_movements, _stock_items);
  } catch (const std::exception& error) {
    platform::log_ignored("stock store: book missing movements in the ledger", error);
  }
  try {
    ledger->normalize_project_note_fields();
  } catch (const std::exception& error) {
    platform::log_ignored("stock store: normalize the ledger's project fields", error);
  }
  try {
    ledger->repair_projects_from_depot_json(_stock_movements);
  } catch (const std::exception& error) {
    platform::log_ignored("stock store: repair the ledger's project names", error);
  }
}

std::filesystem::path StockStore::_set_aside_ledger_and_restart() {
  const std::filesystem::path copy = set_aside_damaged_ledger(ledger_file_);
  ledger_();  // makes the new, empty ledger; throws when even that fails
  // A new ledger may warn again if it fails in its turn.
  ledger_warned_ = false;
  run_ledger_passes();
  return copy;
}

void StockStore::stamp_new_movements() {
  // New movements go to the front; the list is otherwise as it was written when its older part
  // starts with the entry that was newest then. A list changed in any other way (a card deleted,
  // the history cleared, an import, the tour's restore) adds nothing that waits for a row.
  awaiting_rows_.clear();
  const std::size_t n = _stock_movements.size();
  if (n > written_moves_ && (written_moves_ == 0 || _stock_movements[n - written_moves_] == written_front_)) {
    for (std::size_t i = 0; i < n - written_moves_; ++i) {
      Record& m = _stock_movements[i];
      if (!m.is_object() || !field_text(m, "id").empty()) continue;
      std::string id = _stock_next_id();
      id[0] = 'M';
      m["id"] = id;
      awaiting_rows_.push_back({id, field_text(m, "item_id"), field_text(m, "type"),
                                std::fabs(field_number(m, "qty").value_or(0.0))});
    }
  }
  written_moves_ = n;
  written_front_ = n ? _stock_movements.front() : Record();
}

bool StockStore::_stock_save() {
  bool written = true;
  if (!_learning_blocks_disk_persist()) {
    stamp_new_movements();
    written = write_values({{QString::fromLatin1(kItemsKey), json_value(platform::json_dump(Record(_stock_items), -1))},
                            {QString::fromLatin1(kMovementsKey), json_value(platform::json_dump(Record(_stock_movements), -1))}});
  }
  emit_stock_changed();
  return written;
}

bool StockStore::_learning_blocks_disk_persist() const {
  if (!tour_.is_active) return false;
  try {
    return tour_.is_active();
  } catch (...) {
    platform::log_ignored("stock store: ask whether a tour runs");
    return false;  // a failing question counts as no tour running
  }
}

bool StockStore::_ledger_blocked() const {
  if (!tour_.sql_blocked) return false;
  try {
    return tour_.sql_blocked();
  } catch (...) {
    platform::log_ignored("stock store: ask whether the tour blocks the ledger");
    return false;  // could not ask: the ledger is used as usual
  }
}

bool StockStore::stored_list_readable(const char* key) const {
  const ListRead r = read_list(key);
  return !r.unreadable && r.dropped == 0;
}

bool StockStore::stored_lists_match() const {
  const QVariant items = stored(QString::fromLatin1(kItemsKey));
  const QVariant moves = stored(QString::fromLatin1(kMovementsKey));
  return stored_as_text(items) && stored_as_text(moves) &&
         to_utf8(items.toString()) == platform::json_dump(Record(_stock_items), -1) &&
         to_utf8(moves.toString()) == platform::json_dump(Record(_stock_movements), -1);
}

void StockStore::_sql_move_append_best_effort(const LedgerBooking& b) {
  if (_ledger_blocked()) return;
  std::string movement_id = b.movement_id;
  if (movement_id.empty()) {
    // The row of a movement the last save added: same card, same direction, same quantity.
    const std::string type = upper_text(trim_text(b.movement_type));
    const auto it = std::find_if(awaiting_rows_.begin(), awaiting_rows_.end(), [&](const AwaitingRow& a) {
      const bool same_way = (a.type == "Giriş" && type == "IN") || (a.type == "Çıkış" && type == "OUT");
      return same_way && a.item_id == b.product_id.value_or("") && a.qty == std::fabs(b.quantity.value_or(0.0));
    });
    if (it != awaiting_rows_.end()) {
      movement_id = it->id;
      awaiting_rows_.erase(it);
    }
  }
  try {
    ledger_().append(b.product_id.value_or(""), b.product_name_snapshot,
                     b.movement_type.empty() ? std::string("ADJUST") : b.movement_type,
                     b.quantity.value_or(0.0), b.unit_price_snapshot.value_or(0.0), b.project_name,
                     b.note, movement_id);
  } catch (const LedgerError& e) {
    // The stock change stands without its ledger row; the user hears of it once.
    ledger_failed(e, e.kind());
  } catch (const std::exception& e) {
    ledger_failed(e, LedgerError::Kind::Other);
  } catch (...) {
    ledger_failed(std::runtime_error("bilinmeyen hata"), LedgerError::Kind::Other);
  }
}

std::string StockStore::_stock_next_id() {
  using namespace std::chrono;
  // Ids take their uniqueness from the clock; two asked for within one microsecond (a bulk import
  // making one per row) get successive microseconds instead of the same text.
  static std::mutex m;
  static std::int64_t last_us = 0;
  std::int64_t us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  {
    std::lock_guard<std::mutex> guard(m);
    if (us <= last_us) us = last_us + 1;
    last_us = us;
  }
  const std::time_t secs = static_cast<std::time_t>(us / 1000000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[40];
  const std::size_t n = std::strftime(buf, sizeof buf, "I%Y%m%d%H%M%S", &tm);
  std::string id(buf, n);
  auto frac = static_cast<unsigned>(us % 1000000);
  char digits[7] = {};
  for (int i = 5; i >= 0; --i, frac /= 10) digits[i] = static_cast<char>('0' + frac % 10);
  return id + digits;
}

DxfMatchMap StockStore::_stock_load_dxf_matches() const {
  if (tour_matches_ && _learning_blocks_disk_persist()) return *tour_matches_;
  DxfMatchMap out = DxfMatchMap::object();
  const QVariant value = stored(QString::fromLatin1(_MATCH_SETTINGS_KEY));
  if (!stored_as_text(value)) return out;
  const std::string text = to_utf8(value.toString());
  if (text.empty()) return out;
  try {
    const Record v = platform::json_parse(text);
    if (!v.is_object()) return out;
    for (const auto& [key, value] : v.items())
      if (value_truthy(value)) out[key] = value_text(value);
  } catch (const platform::JsonParseError& error) {
    // Read as no matches; the next save keeps the text aside and tells the user. Read once per
    // row of the selection panel: the same text is logged once.
    if (text != unreadable_matches_logged_) {
      platform::log_ignored("stock store: read the stored group matches", error);
      unreadable_matches_logged_ = text;
    }
  }
  return out;
}

void StockStore::_stock_save_dxf_matches(const DxfMatchMap& mapping) {
  Record clean = Record::object();
  if (mapping.is_object())
    for (const auto& [key, value] : mapping.items())
      if (value_truthy(value) && !value_text(value).empty()) clean[key] = value_text(value);
  if (_learning_blocks_disk_persist()) {
    tour_matches_ = std::move(clean);
    return;
  }
  // A stored map that cannot be read counts as empty; before it is replaced its text is kept.
  QVariant raw = stored(QString::fromLatin1(_MATCH_SETTINGS_KEY));
  if (raw.isValid() && !(stored_as_text(raw) && raw.toString().isEmpty())) {
    bool readable = false;
    if (stored_as_text(raw)) {
      try {
        readable = platform::json_parse(to_utf8(raw.toString())).is_object();
      } catch (const platform::JsonParseError&) {
        // Not readable: told to the user below.
      }
    } else {
      const QString line = raw_ini_value(_settings->fileName(), QStringLiteral("stock"), QStringLiteral("dxf_match_v1"));
      if (!line.isEmpty()) raw = line;
    }
    if (!readable) {
      const std::string backup = keep_unreadable_value(_MATCH_SETTINGS_KEY, raw);
      StoreNotice n;
      n.kind = StoreNotice::Kind::UnreadableValue;
      n.title = "Depo verisi okunamadı";
      n.text = "Kayıtlı grup–stok eşleştirmeleri okunamadı; yeni eşleştirme boş bir listeye "
               "yazıldı.\nKaydedilmiş metin silinmedi, ayarlarda «" + backup +
               "» anahtarına yedeklendi.";
      notify(std::move(n));
    }
  }
  write_values({{QString::fromLatin1(_MATCH_SETTINGS_KEY), json_value(platform::json_dump(clean, -1))}});
}

void StockStore::set_dxf_match(std::optional<std::string_view> dxf_name,
                               std::optional<std::string_view> stock_id) {
  const std::string name = trim_text(dxf_name.value_or(""));
  if (name.empty()) return;
  DxfMatchMap m = _stock_load_dxf_matches();
  const std::string id = trim_text(stock_id.value_or(""));
  if (!id.empty())
    m[name] = id;
  else
    m.erase(name);
  _stock_save_dxf_matches(m);
}

std::vector<const Record*> StockStore::search_top_matches(std::string_view query, int limit) const {
  std::vector<const Record*> out;
  const std::string q = lower_text(trim_text(query));
  if (q.empty() || limit <= 0) return out;
  const auto n = static_cast<std::size_t>(limit);
  if (!search_cache_.empty() && search_cache_.size() == _stock_items.size()) {
    for (std::size_t i = 0; i < search_cache_.size() && out.size() < n; ++i)
      if (contains(search_cache_[i], q)) out.push_back(&_stock_items[i]);
    return out;
  }
  for (const auto& it : _stock_items) {
    if (out.size() >= n) break;
    if (!it.is_object()) continue;
    if (contains(lower_text(field_text(it, "code")), q) ||
        contains(lower_text(field_text(it, "barcode")), q) ||
        contains(lower_text(field_text(it, "name")), q))
      out.push_back(&it);
  }
  return out;
}

const Record* StockStore::find_item_by_id(std::optional<std::string_view> stock_id) const {
  const std::string_view id = stock_id.value_or("");
  if (id.empty()) return nullptr;
  for (const auto& it : _stock_items)
    if (it.is_object() && field_text(it, "id") == id) return &it;
  return nullptr;
}

std::vector<Record> StockStore::stock_items_snapshot() const {
  std::vector<Record> out;
  out.reserve(_stock_items.size());
  for (const auto& it : _stock_items) {
    Record r = Record::object();
    r["id"] = field_text(it, "id");
    r["code"] = field_text(it, "code");
    r["name"] = field_text(it, "name");
    r["qty"] = field_number(it, "qty").value_or(0.0);
    r["price"] = field_number(it, "price").value_or(0.0);
    const auto unit = it.is_object() ? it.find("unit") : it.end();
    const bool has_unit = it.is_object() && unit != it.end() && !unit->is_null();
    r["unit"] = has_unit ? field_text(it, "unit") : std::string("adet");
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace velkora::stock
