#include "app/drawing/drawing_info.h"

#include <algorithm>
#include <vector>

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/shell/theme_style.h"
#include "platform/unicode.h"
#include "platform/log_ignored.h"

namespace velkora::app {

using nlohmann::ordered_json;

namespace {

QString json_as_text(const ordered_json& v) {
  if (v.is_string()) return qs(v.get<std::string>());
  if (v.is_null()) return QString();
  return qs(v.dump());
}

// A count that is a whole number of at least 0; -1 marks a count the reader could not make.
std::optional<long long> non_negative_int(const ordered_json& obj, const char* key) {
  if (!obj.contains(key)) return std::nullopt;
  const auto& v = obj[key];
  if (!v.is_number_integer()) return std::nullopt;
  const long long n = v.get<long long>();
  if (n < 0) return std::nullopt;
  return n;
}

}  // namespace

QString meta_line(const ordered_json* report) {
  if (!report || !report->is_object() || !report->contains("dxf_meta")) return QString();
  const auto& meta = (*report)["dxf_meta"];
  if (!meta.is_object() || meta.empty()) return QString();
  QString v = meta.contains("dxfversion") ? json_as_text(meta["dxfversion"]) : QString();
  if (v.isEmpty()) v = QStringLiteral("?");
  QString rel = meta.contains("acad_release") ? json_as_text(meta["acad_release"]) : QString();
  QStringList parts;
  if (!rel.isEmpty() && rel != QStringLiteral("?")) {
    parts << QStringLiteral("DXF: ") + v + QStringLiteral(" (") + rel + QStringLiteral(")");
  } else {
    parts << QStringLiteral("DXF: ") + v;
  }
  if (auto lc = non_negative_int(meta, "layer_count")) parts << qint(*lc) + QStringLiteral(" katman");
  if (auto bc = non_negative_int(meta, "block_count")) parts << qint(*bc) + QStringLiteral(" blok");
  return parts.join(QStringLiteral(" · "));
}

QString skip_line(const ordered_json* report) {
  if (!report || !report->is_object() || !report->contains("make_path_fail_by_type")) return QString();
  const auto& fails = (*report)["make_path_fail_by_type"];
  if (!fails.is_object() || fails.empty()) return QString();
  // Kinds the reader does not turn into outlines; other failures are not "skipped" kinds.
  static const char* const kKinds[] = {"OLE2FRAME", "ACAD_PROXY_ENTITY", "IMAGE",
                                       "WIPEOUT",   "SHAPE",             "BODY",
                                       "REGION",    "SURFACE",           "MESH"};
  QStringList parts;
  for (const char* k : kKinds) {
    if (!fails.contains(k) || !fails[k].is_number()) continue;
    const long long c = fails[k].get<long long>();
    if (c > 0) parts << qint(c) + QStringLiteral(" ") + QLatin1String(k);
  }
  if (parts.isEmpty()) return QString();
  return QStringLiteral("Atlanan: ") + parts.join(QStringLiteral(", "));
}

void DrawingInfo::_refresh_meta_and_skip_labels() {
  const auto& stats = w_.scene()._last_stats;
  QString meta, skip;
  try {
    meta = meta_line(stats.get());
    skip = skip_line(stats.get());
  } catch (const std::exception& e) {
    // A malformed report leaves the lines not yet finished empty.
    platform::log_ignored("drawing information: malformed load report, lines left empty", e);
  }
  FrameWidgets& ui = w_.widgets();
  ui._meta_label->setText(meta);
  ui._meta_label->setVisible(!meta.isEmpty());
  ui._skip_label->setText(skip);
  ui._skip_label->setVisible(!skip.isEmpty());
}

std::unique_ptr<QDialog> DrawingInfo::make_block_counts_dialog() {
  const auto& stats = w_.scene()._last_stats;
  if (!stats || !stats->is_object() || !stats->contains("insert_by_block_name")) return nullptr;
  const auto& counts = (*stats)["insert_by_block_name"];
  if (!counts.is_object() || counts.empty()) return nullptr;

  struct Row {
    std::string name;
    std::string key;  // case-folded name: the order of the rows
    long long count;
  };
  std::vector<Row> rows;
  long long total = 0;
  for (const auto& [name, value] : counts.items()) {
    long long c = value.is_number() ? value.get<long long>() : 0;
    rows.push_back({name, platform::casefold(name), c});
    total += c;
  }
  // Stable: names equal once folded keep the report's order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.key < b.key; });

  auto dlg = std::make_unique<QDialog>(&w_);
  dlg->setWindowTitle(QStringLiteral("Blok adetleri"));
  dlg->setMinimumSize(440, 400);
  dlg->setStyleSheet(app_stylesheet());
  auto* col = new QVBoxLayout(dlg.get());
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);
  auto* hint = new QLabel(
      QStringLiteral("Her satır: blok adı ve çizimdeki yerleşim sayısı (sütun×satır MINSERT tek "
                     "INSERT olarak sayılır)."),
      dlg.get());
  hint->setObjectName(QStringLiteral("symbolHint"));
  hint->setWordWrap(true);
  col->addWidget(hint);

  auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, dlg.get());
  table->setObjectName(QStringLiteral("blockCountsTable"));
  table->setHorizontalHeaderLabels({QStringLiteral("Blok"), QStringLiteral("Adet")});
  table->setAlternatingRowColors(true);
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // Table items show their text as it is: block names are never read as markup.
    table->setItem(r, 0, new QTableWidgetItem(qs(rows[static_cast<std::size_t>(r)].name)));
    auto* count = new QTableWidgetItem(qint(rows[static_cast<std::size_t>(r)].count));
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(r, 1, count);
  }
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  col->addWidget(table, 1);

  auto* total_label = new QLabel(QStringLiteral("Toplam yerleşim: ") + qint(total), dlg.get());
  total_label->setObjectName(QStringLiteral("brandTitle"));
  col->addWidget(total_label);
  auto* close = new QPushButton(QStringLiteral("Kapat"), dlg.get());
  QObject::connect(close, &QPushButton::clicked, dlg.get(), &QDialog::accept);
  col->addWidget(close);
  return dlg;
}

void DrawingInfo::_open_block_counts_dialog() {
  const auto& stats = w_.scene()._last_stats;
  if (!stats) {
    w_.prompts().information(&w_, QStringLiteral("Blok adetleri"),
                             QStringLiteral("Önce bir DXF yükleyin."));
    return;
  }
  std::unique_ptr<QDialog> dlg = make_block_counts_dialog();
  if (!dlg) {
    w_.prompts().information(&w_, QStringLiteral("Blok adetleri"),
                             QStringLiteral("Bu çizimde INSERT (blok yerleştirme) kaydı yok."));
    return;
  }
  dlg->exec();
}

}  // namespace velkora::app
