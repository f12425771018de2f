#include "cad_engine/stock/stock_store.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "cad_engine/services/settings_factory.h"
#include "platform/json_text.h"

namespace velkora::stock {

namespace {

std::string to_utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

}  // namespace

StockStore::StockStore(std::unique_ptr<QSettings> settings)
    : _settings(settings ? std::move(settings) : make_settings("Qirana", "Marlune")),
      ledger_([]() -> StockMovementStore& { return get_stock_movement_store(); }) {}

void StockStore::emit_stock_changed() {
  for (const auto& l : listeners_) l();
}

std::vector<Record> StockStore::read_list(const char* key) const {
  const std::string text = to_utf8(_settings->value(key).toString());
  if (text.empty()) return {};
  try {
    Record v = platform::json_parse(text);
    if (!v.is_array()) return {};
    return std::vector<Record>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  } catch (const platform::JsonParseError&) {
    return {};  // an unreadable value reads as empty, without a message
  }
}

void StockStore::write_text(const char* key, const std::string& json) {
  _settings->setValue(key, QString::fromUtf8(json.data(), static_cast<int>(json.size())));
}

void StockStore::_stock_load() {
  _stock_items = read_list(kItemsKey);
  _stock_movements = read_list(kMovementsKey);
  // The ledger is a convenience beside the stock lists: without it the stock tab works on.
  try {
    StockMovementStore& ledger = ledger_();
    ledger.ensure_migrated_from_legacy_json(_stock_movements, _stock_items);
    ledger.normalize_project_note_fields();
    ledger.repair_projects_from_depot_json(_stock_movements);
  } catch (...) {
  }
}

void StockStore::_stock_save() {
  if (!_learning_blocks_disk_persist()) {
    write_text(kItemsKey, platform::json_dump(Record(_stock_items), -1));
    write_text(kMovementsKey, platform::json_dump(Record(_stock_movements), -1));
    _settings->sync();
  }
  emit_stock_changed();
}

bool StockStore::_learning_blocks_disk_persist() const {
  if (!tour_.is_active) return false;
  try {
    return tour_.is_active();
  } catch (...) {
    return false;  // a failing question counts as no tour running
  }
}

void StockStore::_sql_move_append_best_effort(const LedgerBooking& b) {
  if (tour_.sql_blocked) {
    try {
      if (tour_.sql_blocked()) return;
    } catch (...) {
      // could not ask: book the row
    }
  }
  try {
    ledger_().append(b.product_id.value_or(""), b.product_name_snapshot,
                     b.movement_type.empty() ? std::string("ADJUST") : b.movement_type,
                     b.quantity.value_or(0.0), b.unit_price_snapshot.value_or(0.0), b.project_name,
                     b.note);
  } catch (...) {
    // The stock change stands without its ledger row.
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
  DxfMatchMap out = DxfMatchMap::object();
  const std::string text = to_utf8(_settings->value(_MATCH_SETTINGS_KEY).toString());
  if (text.empty()) return out;
  try {
    const Record v = platform::json_parse(text);
    if (!v.is_object()) return out;
    for (const auto& [key, value] : v.items())
      if (value_truthy(value)) out[key] = value_text(value);
  } catch (const platform::JsonParseError&) {
  }
  return out;
}

void StockStore::_stock_save_dxf_matches(const DxfMatchMap& mapping) {
  if (_learning_blocks_disk_persist()) return;
  Record clean = Record::object();
  if (mapping.is_object())
    for (const auto& [key, value] : mapping.items())
      if (value_truthy(value) && !value_text(value).empty()) clean[key] = value_text(value);
  write_text(_MATCH_SETTINGS_KEY, platform::json_dump(clean, -1));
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
