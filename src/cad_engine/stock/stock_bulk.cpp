#include "cad_engine/stock/stock_bulk.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/stock/stock_store.h"
#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"

namespace velkora::stock {

namespace fs = std::filesystem;

namespace {

// The names each card field is read under, in order of precedence.
struct FieldNames {
  const char* field;
  std::vector<std::string> names;  // each name as written, then lower-cased (when that differs)
};

// Lower-cased forms follow directly after their own spelling, so they rank before the next name in
// the list. A repeated name does no harm, as the first hit wins.
std::vector<std::string> with_lower(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* n : names) {
    out.emplace_back(n);
    const std::string low = lower_text(n);
    if (low != n) out.push_back(low);
  }
  return out;
}

const FieldNames& names_of(int k) {
  // Rows are looked up by position, so their order must match the Field enum. The table is built
  // once, on the first call.
  static const FieldNames table[] = {
      {"name", with_lower({"name", "ad", "Ad", "Name"})},
      {"code", with_lower({"code", "kod", "Kod", "Code"})},
      {"id", with_lower({"id", "ID"})},
      {"barcode", with_lower({"barcode", "Barkod", "barkod"})},
      {"unit", with_lower({"unit", "birim", "Birim"})},
      {"price", with_lower({"price", "fiyat", "Fiyat", "Birim ₺", "Birim Fiyat"})},
      {"min", with_lower({"min", "min_qty", "Min", "Min Stok"})},
      {"qty", with_lower({"qty", "miktar", "Miktar"})},
  };
  return table[k];
}

// Each value is an index into the table in names_of; add or move both together.
enum Field { kName, kCode, kId, kBarcode, kUnit, kPrice, kMin, kQty };

// The first of the field's names that the row holds with a value other than null.
const Record* pick(const Record& raw, Field f) {
  // An empty text counts as a value and ends the search; only a missing or null entry lets the
  // next name try. The pointer returned leads into the row, which must outlive it.
  for (const std::string& n : names_of(f).names) {
    const auto it = raw.find(n);
    if (it != raw.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

std::string text_of(const Record* v) { return v ? trim_text(value_text(*v)) : std::string(); }

// "1 250,5 ₺" -> "1250.5": decimal commas become points; blanks (also the no-break and thin
// spaces that spreadsheets put between thousands) and the lira sign go.
std::string plain_number_text(std::string_view s) {
  static const std::string_view drop[] = {" ", "\u00A0", "\u202F", "\u2009", "\u20BA"};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool dropped = false;
    for (std::string_view d : drop)
      if (s.substr(i, d.size()) == d) {
        // Skips the whole byte sequence of the dropped character, as most of these take two or
        // three bytes in UTF-8.
        i += d.size();
        dropped = true;
        break;
      }
    if (dropped) continue;
    out += s[i] == ',' ? '.' : s[i];
    ++i;
  }
  return out;
}

// Keeps NaN and infinity out of the cards, where they would spoil sums and have no JSON form.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// Codes are compared in this form, so surrounding blanks and letter case do not make two cards of
// one code.
std::string key_of_code(const std::string& code) { return lower_text(trim_text(code)); }

}  // namespace

// An unknown key falls back to the strategy that leaves existing cards unchanged.
MergeStrategy parse_merge_strategy(std::string_view key) {
  if (key == "merge_update") return MergeStrategy::merge_update;
  if (key == "replace_all") return MergeStrategy::replace_all;
  return MergeStrategy::merge_skip;
}

double bulk_fractional(const Record& v) {
  switch (v.type()) {
    case Record::value_t::string:
      // Text that does not parse counts as 0 rather than rejecting the row.
      return finite_or_zero(platform::parse_double(plain_number_text(v.get_ref<const std::string&>())).value_or(0.0));
    case Record::value_t::number_integer:
    case Record::value_t::number_unsigned:
    case Record::value_t::number_float:
      return finite_or_zero(v.get<double>());
    case Record::value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

std::int64_t bulk_whole(const Record& v) {
  // Clamped while still a double: converting a value beyond the integer's range is undefined.
  const double r = platform::round_half_even(bulk_fractional(v));
  // 3000000000 becomes 2147483647. NaN cannot arrive here, since bulk_fractional yields finite
  // values only.
  return static_cast<std::int64_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

std::optional<Record> normalize_bulk_record(const Record& raw) {
  if (!raw.is_object()) return std::nullopt;
  std::string name = text_of(pick(raw, kName));
  std::string code = text_of(pick(raw, kCode));
  // One of the two is enough; past this check the other is filled from it, so a normalized record
  // always has both a name and a code.
  if (name.empty() && code.empty()) return std::nullopt;
  if (name.empty()) name = code;
  if (code.empty()) code = name;
  std::string unit = text_of(pick(raw, kUnit));
  if (unit.empty()) unit = "adet";
  const Record* price = pick(raw, kPrice);
  const Record* min = pick(raw, kMin);
  const Record* qty = pick(raw, kQty);

  Record out = Record::object();
  out["id"] = text_of(pick(raw, kId));
  out["code"] = std::move(code);
  out["barcode"] = text_of(pick(raw, kBarcode));
  out["name"] = std::move(name);
  out["unit"] = std::move(unit);
  // An absent number is stored as 0, so later code finds every field present with a fixed type.
  out["price"] = price ? bulk_fractional(*price) : 0.0;
  out["min"] = min ? bulk_whole(*min) : std::int64_t{0};
  out["qty"] = qty ? bulk_fractional(*qty) : 0.0;
  return out;
}

bool is_card_field_name(std::string_view name) {
  static const std::unordered_set<std::string> all = [] {
    std::unordered_set<std::string> out;
    for (int f = kName; f <= kQty; ++f)
      for (const std::string& n : names_of(static_cast<Field>(f)).names) out.insert(n);
    return out;
  }();
  return all.count(std::string(name)) != 0;
}

void RecordRows::each(const std::function<void(Record&&)>& visit, bool card_fields_only) const {
  for (const Record& r : *rows_) {
    if (!card_fields_only || !r.is_object()) {
      visit(Record(r));
      continue;
    }
    Record small = Record::object();
    for (const auto& [k, v] : r.items())
      if (is_card_field_name(k)) small[k] = v;
    visit(std::move(small));
  }
}

std::vector<Record> all_records(const BulkRows& rows) {
  std::vector<Record> out;
  out.reserve(rows.size());
  rows.each([&](Record&& r) { out.push_back(std::move(r)); }, false);
  return out;
}

std::vector<CardKeys> bulk_card_keys(const StockStore& store) {
  std::vector<CardKeys> out;
  out.reserve(store._stock_items.size());
  for (const Record& c : store._stock_items)
    out.push_back({field_text(c, "id"), field_text(c, "code"), trim_text(field_text(c, "barcode"))});
  return out;
}

BulkImportPlan plan_bulk_import(const std::vector<CardKeys>& cards, const BulkRows& rows, MergeStrategy strategy,
                                const std::function<std::string()>& next_id, const BulkProgress& progress) {
  BulkImportPlan plan;
  plan.strategy = strategy;
  plan.card_count = cards.size();
  BulkImportResult& res = plan.counts;
  const std::size_t total = rows.size();
  if (progress) progress(0.0);

  // Ids held by a card or given out in this import. An id that is taken already would make two
  // cards share it, and every operation keyed by id (delete, movement, link) would hit both.
  std::unordered_set<std::string> taken;
  auto fresh_id = [&] {
    std::string id;
    do id = next_id();
    while (taken.count(id) != 0);
    taken.insert(id);
    return id;
  };
  auto settle_id = [&](Record& r) {
    const std::string own = r["id"].get<std::string>();
    if (own.empty() || taken.count(own) != 0) r["id"] = fresh_id();
    else taken.insert(own);
  };

  // Who holds each barcode, by position in the card list as it will be: a scan books on the
  // first card with its barcode, so a second card with it would never be found.
  std::unordered_map<std::string, std::size_t> barcode_owner;
  auto settle_barcode = [&](Record& r, std::size_t position) {
    const std::string bc = r["barcode"].get<std::string>();
    if (bc.empty()) return;
    const auto [it, fresh] = barcode_owner.emplace(bc, position);
    if (!fresh && it->second != position) {
      r["barcode"] = "";
      ++res.barcodes_cleared;
    }
  };

  std::unordered_map<std::string, std::size_t> by_code;  // code key -> position in the list
  std::vector<std::size_t> replaced_at;                  // position -> index in plan.replaced + 1
  if (strategy != MergeStrategy::replace_all) {
    by_code.reserve(cards.size() + total);
    barcode_owner.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (!cards[i].id.empty()) taken.insert(cards[i].id);
      const std::string key = key_of_code(cards[i].code);
      if (!key.empty()) by_code[key] = i;  // of several cards with one code, the last
      if (!cards[i].barcode.empty()) barcode_owner.emplace(cards[i].barcode, i);
    }
    replaced_at.assign(cards.size(), 0);
  }
  const std::size_t base = strategy == MergeStrategy::replace_all ? 0 : cards.size();

  std::size_t seen = 0;
  rows.each(
      [&](Record&& row) {
        if (progress && ++seen % 4096 == 0) progress(static_cast<double>(seen) / static_cast<double>(total));
        std::optional<Record> rec = normalize_bulk_record(row);
        if (!rec) {
          ++res.errors;
          return;
        }
        Record& r = *rec;
        if (strategy == MergeStrategy::replace_all) {
          // Codes are not compared: two records with one code become two cards.
          settle_id(r);
          settle_barcode(r, plan.appended.size());
          plan.appended.push_back(std::move(r));
          ++res.added;
          return;
        }
        const std::string key = key_of_code(r["code"].get<std::string>());
        const auto hit = by_code.find(key);
        if (hit == by_code.end()) {
          settle_id(r);
          const std::size_t position = base + plan.appended.size();
          settle_barcode(r, position);
          by_code[key] = position;  // a later record of the same file finds it
          plan.appended.push_back(std::move(r));
          ++res.added;
        } else if (strategy == MergeStrategy::merge_update) {
          const std::size_t at = hit->second;
          // The record replaces the card whole; the card's old barcode goes with it.
          std::string old_barcode;
          std::string card_id;
          if (at < base) {
            old_barcode = replaced_at[at] ? plan.replaced[replaced_at[at] - 1].second["barcode"].get<std::string>()
                                          : cards[at].barcode;
            card_id = replaced_at[at] ? plan.replaced[replaced_at[at] - 1].second["id"].get<std::string>()
                                      : cards[at].id;
          } else {
            const Record& prev = plan.appended[at - base];
            old_barcode = prev["barcode"].get<std::string>();
            card_id = prev["id"].get<std::string>();
          }
          if (!old_barcode.empty()) {
            const auto own = barcode_owner.find(old_barcode);
            if (own != barcode_owner.end() && own->second == at) barcode_owner.erase(own);
          }
          if (!card_id.empty()) r["id"] = card_id;
          else settle_id(r);
          settle_barcode(r, at);
          if (at >= base) plan.appended[at - base] = std::move(r);
          else if (replaced_at[at]) plan.replaced[replaced_at[at] - 1].second = std::move(r);
          else {
            plan.replaced.emplace_back(at, std::move(r));
            replaced_at[at] = plan.replaced.size();
          }
          ++res.updated;
        } else {
          ++res.skipped;
        }
      },
      /*card_fields_only=*/true);
  if (progress) progress(1.0);
  return plan;
}

BulkImportResult commit_bulk_import(StockStore& store, BulkImportPlan&& plan) {
  std::vector<Record>& items = store._stock_items;
  if (items.size() != plan.card_count)
    throw std::runtime_error("Depo, içe aktarma hazırlanırken değişti; içe aktarmayı yeniden başlatın.");
  BulkImportResult res = plan.counts;
  if (plan.strategy == MergeStrategy::replace_all) {
    // The old lists go to a file first; if that fails nothing is replaced.
    if (!store._learning_blocks_disk_persist() && (!items.empty() || !store._stock_movements.empty()))
      res.backup = write_replace_backup(store, replace_backup_folder(store));
    std::vector<Record> old_items = std::move(items);
    std::vector<Record> old_moves = std::move(store._stock_movements);
    items = std::move(plan.appended);
    store._stock_movements.clear();
    if (!store._stock_save()) {
      items = std::move(old_items);
      store._stock_movements = std::move(old_moves);
      store._stock_save();  // the store's own copy must not keep the import either
      res.saved = false;
    }
    return res;
  }
  // Swapped in, so that a failed save can swap the old records back.
  for (auto& [at, rec] : plan.replaced) std::swap(items[at], rec);
  const std::size_t old_size = items.size();
  items.reserve(old_size + plan.appended.size());
  for (Record& r : plan.appended) items.push_back(std::move(r));
  if (!store._stock_save()) {
    items.resize(old_size);
    for (auto& [at, rec] : plan.replaced) std::swap(items[at], rec);
    store._stock_save();
    res.saved = false;
  }
  return res;
}

BulkImportResult bulk_import_items(StockStore& store, const BulkRows& rows, MergeStrategy strategy) {
  BulkImportPlan plan =
      plan_bulk_import(bulk_card_keys(store), rows, strategy, [&store] { return store._stock_next_id(); });
  return commit_bulk_import(store, std::move(plan));
}

BulkImportResult bulk_import_items(StockStore& store, const std::vector<Record>& rows, MergeStrategy strategy) {
  return bulk_import_items(store, RecordRows(rows), strategy);
}

std::vector<Record> bulk_export_items(const StockStore& store) {
  // Static so that the lambda below can return a reference to it for a missing key or a card that
  // is not an object.
  static const Record kNull;
  std::vector<Record> out;
  out.reserve(store._stock_items.size());
  for (const Record& card : store._stock_items) {
    auto value = [&](const char* key) -> const Record& {
      if (!card.is_object()) return kNull;
      const auto it = card.find(key);
      return it == card.end() ? kNull : *it;
    };
    Record r = Record::object();
    r["id"] = field_text(card, "id");
    r["code"] = field_text(card, "code");
    r["barcode"] = field_text(card, "barcode");
    r["name"] = field_text(card, "name");
    // The default unit stands in only for a missing or null value, not for an empty text.
    r["unit"] = value("unit").is_null() ? std::string("adet") : field_text(card, "unit");
    r["price"] = bulk_fractional(value("price"));
    r["min"] = bulk_whole(value("min"));
    r["qty"] = bulk_fractional(value("qty"));
    out.push_back(std::move(r));
  }
  return out;
}

StockCounts stock_counts_snapshot(const StockStore& store) {
  return {static_cast<std::int64_t>(store._stock_items.size()),
          static_cast<std::int64_t>(store._stock_movements.size())};
}

fs::path replace_backup_folder(StockStore& store) {
  const QString file = store.settings().fileName();
  if (!file.isEmpty()) {
    const QFileInfo info(file);
    // The settings name need not be a file path, for example with registry storage on Windows, so
    // its folder counts only when it exists.
    if (info.absoluteDir().exists()) return fs::path(info.absolutePath().toStdString());
  }
  return stock_data_dir();  // a store without a file of its own (the registry)
}

fs::path write_replace_backup(const StockStore& store, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
  fs::path target = folder / ("depo_yedek_" + stamp + ".json");
  // The stamp is exact to the second, so a second backup within that second gets "_2", the next
  // "_3", and no earlier backup is overwritten.
  for (int n = 2; fs::exists(target, ec); ++n)
    target = folder / ("depo_yedek_" + stamp + "_" + platform::format_int(n) + ".json");
  Record doc = Record::object();
  // Both lists go into one document, because a replacing import clears both.
  doc["items"] = Record(store._stock_items);
  doc["movements"] = Record(store._stock_movements);
  platform::write_file_atomic(target, platform::json_dump(doc, 2));
  return target;
}

}  // namespace velkora::stock
