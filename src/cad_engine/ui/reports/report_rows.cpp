/*
 * Turns an export payload into the texts the report dialog shows: the head line, the filter
 * entries, the table rows and a suggested file name. The functions keep no state and do not change
 * the payload. Lookups go through `member`, whose result is tested before use, so missing or odd
 * fields end as a dash, a zero, a default or a skipped entry. `_region_filter_entries` and
 * `_build_rows` must name regions the same way, because the chosen filter text comes back as the
 * search key.
 */
#include "cad_engine/ui/reports/report_rows.h"

#include <QDir>
#include <cmath>

#include "cad_engine/reports/payload_values.h"
#include "cad_engine/reports/takeoff_report_data.h"
#include "platform/text_forms.h"

namespace velkora::ui {

using Json = nlohmann::ordered_json;
using reports::member;
using reports::read_number;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A text field; empty when missing, null or empty.
QString text_field(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v && !v->is_null() ? q(reports::text_of(*v)) : QString();
}

// The fallback is decoded as UTF-8 because some callers pass "—", which is not ASCII.
QString or_default(const QString& s, const char* fallback) { return s.isEmpty() ? QString::fromUtf8(fallback) : s; }

// Gives a value only for a finite number; a missing field, a non-number, NaN and infinity all come
// back as none, and the caller decides between a dash and leaving the field out.
std::optional<double> finite_number(const Json* v) {
  if (!v) return std::nullopt;
  const auto d = read_number(*v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Used both for the filter entries and for finding the region again, so an unnamed region is
// listed as "—" and found under "—".
QString region_name(const Json& region) { return or_default(text_field(region, "name"), "—"); }

// A whole count: 0 when missing or zero, "—" when it is no number.
QString whole_count(const Json& group, const char* key) {
  const Json* v = member(group, key);
  if (!v || v->is_null()) return QStringLiteral("0");
  // The fixed kind "symbol" selects the general number form, in which whole values have no
  // decimals.
  return _fmt_final(*v, QStringLiteral("symbol"));
}

// The SKU decides everything: without one the price and cost are ignored and the row stays without
// stock data, even if the payload has those numbers.
void add_stock(ReportRow& row, const QString& sku, const Json* price, const Json* cost) {
  if (sku.isEmpty()) return;
  row.has_sku = true;
  row.sku = sku;
  row.unit_price = finite_number(price);
  row.total_cost = finite_number(cost);
}

// The payload's file name without its folder; empty for none.
QString file_name(const Json& payload) {
  const QString file = text_field(payload, "file");
  // A file given as "?" counts as no file at all.
  if (file.isEmpty() || file == QLatin1String("?")) return {};
  return q(reports::path_file_name(file.toStdString()));
}

}  // namespace

// Cable lengths always get two decimals, so 12 is written with two zeros after the separator. For
// other kinds 12.0 becomes plain 12, while 12.5 gets two decimals.
QString _fmt_final(const Json& value, const QString& kind) {
  const auto d = finite_number(&value);
  if (!d) return QStringLiteral("—");
  if (kind == QLatin1String("cable")) return q(platform::format_fixed(*d, 2));
  // The limit keeps the cast to a 64-bit integer in range, and below it a double still holds every
  // whole number exactly. Larger values take the two-decimal form.
  if (std::trunc(*d) == *d && std::fabs(*d) < 9e15) return q(platform::format_int(static_cast<std::int64_t>(*d)));
  return q(platform::format_fixed(*d, 2));
}

QString _fmt_tl(double value) { return q(platform::format_tr(value, 2)); }

QString _compose_head_text(const Json& payload) {
  QStringList items;
  // The label shows this as rich text, so a file name containing "<" or "&" has to be escaped to
  // appear as written.
  items << QStringLiteral("<b>Dosya:</b> ") + or_default(file_name(payload).toHtmlEscaped(), "—");
  const Json* groups = member(payload, "groups");
  const std::size_t n = groups && groups->is_array() ? groups->size() : 0;
  items << QStringLiteral("<b>Grup sayısı:</b> ") + q(platform::format_uint(n));
  if (const auto total = finite_number(member(payload, "grand_total_cost")))
    items << QStringLiteral("<b>Toplam tutar:</b> ") + _fmt_tl(*total) + QStringLiteral(" TL");
  // Only a real boolean true counts; the number 1 or the text "true" leaves the region count out.
  if (const Json* calc = member(payload, "metraj_calculated"); calc && calc->is_boolean() && calc->get<bool>()) {
    const Json* regions = member(payload, "regions");
    const std::size_t r = regions && regions->is_array() ? regions->size() : 0;
    items << QStringLiteral("<b>Hesaplı bölge:</b> ") + q(platform::format_uint(r));
  }
  return items.join(QStringLiteral(" &nbsp; · &nbsp; "));
}

QStringList _region_filter_entries(const Json& payload) {
  QStringList out;
  const Json* regions = member(payload, "regions");
  if (!regions || !regions->is_array()) return out;
  for (const Json& r : *regions)
    if (r.is_object()) out << region_name(r);
  return out;
}

// A non-null "total" in the totals entry wins over the group's own figures, and the entry's kind,
// if it has one, decides the format. A total of 12 with kind "cable" is thus written with two
// decimals even for a group of kind "symbol".
QString _group_count(const Json& group, const Json* totals_entry) {
  const QString group_kind = or_default(text_field(group, "kind"), "symbol");
  if (totals_entry && totals_entry->is_object()) {
    const Json* total = member(*totals_entry, "total");
    if (total && !total->is_null()) {
      const QString kind = text_field(*totals_entry, "kind");
      return _fmt_final(*total, kind.isEmpty() ? group_kind : kind);
    }
  }
  if (group_kind == QLatin1String("cable")) {
    const Json* len = member(group, "length_dxf_units");
    // A cable without a length shows a dash, whereas the counts below show 0 when missing.
    return len && !len->is_null() ? _fmt_final(*len, group_kind) : QStringLiteral("—");
  }
  return whole_count(group, group_kind == QLatin1String("exploded") ? "segment_count" : "count");
}

std::vector<ReportRow> _build_rows(const Json& payload, const std::optional<QString>& region) {
  std::vector<ReportRow> rows;
  if (!region) {
    const Json* groups = member(payload, "groups");
    if (!groups || !groups->is_array()) return rows;
    const Json* totals = member(payload, "totals");
    const Json* costs = member(payload, "totals_cost");
    for (const Json& g : *groups) {
      if (!g.is_object()) continue;
      ReportRow row;
      row.name = or_default(text_field(g, "name"), "?");
      row.kind = or_default(text_field(g, "kind"), "symbol");
      // The displayed name is also the key into "totals" and "totals_cost", so groups of the same
      // name get the same entry.
      const std::string key = row.name.toStdString();
      row.count = _group_count(g, totals ? member(*totals, key) : nullptr);
      add_stock(row, text_field(g, "product_sku"), member(g, "unit_price"), costs ? member(*costs, key) : nullptr);
      rows.push_back(std::move(row));
    }
    return rows;
  }
  const Json* regions = member(payload, "regions");
  if (!regions || !regions->is_array()) return rows;
  for (const Json& r : *regions) {
    if (!r.is_object() || region_name(r) != *region) continue;
    const Json* items = member(r, "items");
    // A region without a usable item mapping is passed over, and a later one of the same name may
    // still supply the rows.
    if (!items || !items->is_object()) continue;
    for (const auto& [name, item] : items->items()) {
      if (!item.is_object()) continue;
      ReportRow row;
      row.name = q(name);
      row.kind = or_default(text_field(item, "kind"), "—");
      const Json* final_value = member(item, "final");
      row.count = final_value ? _fmt_final(*final_value, row.kind) : QStringLiteral("—");
      add_stock(row, text_field(item, "product_sku"), member(item, "unit_price"), member(item, "total_cost"));
      rows.push_back(std::move(row));
    }
    // Stops at the first region that supplied items; when names repeat, their rows are not merged.
    break;
  }
  return rows;
}

QString _suggest_path(const QString& default_dir, const Json& payload, const QString& ext, const QDateTime& now) {
  QString stem = file_name(payload);
  const int dot = stem.lastIndexOf(QLatin1Char('.'));
  // Cuts only the last extension and leaves a leading dot alone: "plan.v2.dxf" gives "plan.v2",
  // but ".dxf" stays whole. With the extension xlsx the first becomes
  // "metraj_plan.v2_20270105_093000.xlsx".
  if (dot > 0) stem.truncate(dot);
  if (stem.isEmpty()) stem = QStringLiteral("metraj");
  const QString name = QStringLiteral("metraj_") + stem + QLatin1Char('_') +
                       now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('.') + ext;
  return QDir(default_dir).filePath(name);
}

}  // namespace velkora::ui
