#pragma once
// What the report dialog shows of an export payload, as plain functions: the head line, the
// region filter's entries, the table rows of the all-regions view and of one region, the number
// texts and the suggested file names. No widgets.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::ui {

// One table row.
struct ReportRow {
  QString name;
  QString kind;
  QString count;  // already formatted
  bool has_sku = false;
  QString sku;
  std::optional<double> unit_price, total_cost;
};

// Rich text: "<b>Dosya:</b> {name}", "<b>Grup sayısı:</b> {n}", then "<b>Toplam tutar:</b> {tl} TL"
// when "grand_total_cost" is a number and "<b>Hesaplı bölge:</b> {n}" after a calculation, joined
// by " &nbsp; · &nbsp; ". The file name is escaped.
QString _compose_head_text(const nlohmann::ordered_json& payload);

// The region filter's entries after "Tüm bölgeler": each region's name ("—" for none), in order,
// repeated names included.
QStringList _region_filter_entries(const nlohmann::ordered_json& payload);

// The rows of the all-regions view (`region` none: one row per group) or of the first region
// named `region` (one row per item; empty when no region of that name has items).
std::vector<ReportRow> _build_rows(const nlohmann::ordered_json& payload, const std::optional<QString>& region);

// The count shown for a group: the takeoff total of its name when there is one, else its own
// figure (cable length in drawing units with two decimals, loose-line segments, symbols).
QString _group_count(const nlohmann::ordered_json& group, const nlohmann::ordered_json* totals_entry);

// "—" for a value that is no number; cables with two decimals and a point ('592.32'); otherwise a
// whole value as an integer ('2304') and any other with two decimals.
QString _fmt_final(const nlohmann::ordered_json& value, const QString& kind);

// Money in Turkish form: 1234.5 -> '1.234,50', -1234.5 -> '-1.234,50'.
QString _fmt_tl(double value);

// `default_dir` joined with "metraj_{stem}_{yyyyMMdd_HHmmss}.{ext}": the stem of the payload's
// drawing file, "metraj" without one.
QString _suggest_path(const QString& default_dir, const nlohmann::ordered_json& payload, const QString& ext,
                      const QDateTime& now);

}  // namespace velkora::ui
