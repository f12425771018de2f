#include "app/drawing/layers_dialog.h"

#include <set>
#include <string>

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/drawing/layer_filter.h"
#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "app/shell/theme_style.h"

namespace velkora::app {

void LayersDialog::_open_layers_dialog() {
  _ensure_layers_dialog();
  _rebuild_layer_panel();
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void LayersDialog::_ensure_layers_dialog() {
  if (dialog_) return;
  auto* dlg = new QDialog(&w_);
  dlg->setObjectName(QStringLiteral("layersDialog"));
  dlg->setWindowTitle(QStringLiteral("Katmanlar"));
  dlg->setMinimumSize(400, 420);
  dlg->setStyleSheet(app_stylesheet());
  auto* col = new QVBoxLayout(dlg);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);

  auto* title = new QLabel(QStringLiteral("📑 Katman görünürlüğü"), dlg);
  title->setObjectName(QStringLiteral("brandTitle"));
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);

  auto* bulk = new QHBoxLayout();
  bulk->setSpacing(8);
  auto* show_all = new QPushButton(QStringLiteral("Tüm katmanları ekle"), dlg);
  show_all->setToolTip(QStringLiteral("Tüm katmanları görünür yapar (tuvalde göster)."));
  show_all->setCursor(Qt::PointingHandCursor);
  auto* hide_all = new QPushButton(QStringLiteral("Tüm katmanları kaldır"), dlg);
  hide_all->setToolTip(QStringLiteral("Tüm katmanları gizler (tuvalde çizilmez)."));
  hide_all->setCursor(Qt::PointingHandCursor);
  bulk->addWidget(show_all, 1);
  bulk->addWidget(hide_all, 1);
  col->addLayout(bulk);
  QObject::connect(show_all, &QPushButton::clicked, dlg, [this] { _show_all_layers(); });
  QObject::connect(hide_all, &QPushButton::clicked, dlg, [this] { _hide_all_layers(); });

  auto* scroll = new QScrollArea(dlg);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new QWidget(scroll);
  list_ = new QVBoxLayout(host);
  list_->setSpacing(4);
  list_->setContentsMargins(6, 6, 6, 6);
  scroll->setWidget(host);
  col->addWidget(scroll, 1);

  auto* close = new QPushButton(QStringLiteral("Kapat"), dlg);
  QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::close);
  col->addWidget(close);

  dialog_ = dlg;
  host_ = host;
}

void LayersDialog::_clear_layout(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

void LayersDialog::_rebuild_layer_panel() {
  if (!list_) return;
  _clear_layout(list_);
  const SceneState& s = w_.scene();
  if (!s._layer_per_segment || s._layer_per_segment->size() == 0) {
    auto* hint = new QLabel(QStringLiteral("Önce DXF yükleyin."), host_);
    hint->setObjectName(QStringLiteral("symbolHint"));
    hint->setWordWrap(true);
    list_->addWidget(hint);
    return;
  }
  // Distinct names sorted by character code (UTF-8 byte order is code point order).
  std::set<std::string> names(s._layer_per_segment->table.begin(), s._layer_per_segment->table.end());
  for (const std::string& name : names) {
    auto* row = new QFrame(host_);
    row->setObjectName(QStringLiteral("layerRow"));
    row->setStyleSheet(layer_row_qss());
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(10, 8, 10, 8);
    auto* box = new QCheckBox(row);
    box->setCursor(Qt::PointingHandCursor);
    auto it = s._layer_visible.find(name);
    box->blockSignals(true);
    box->setChecked(it == s._layer_visible.end() || it->second);
    box->blockSignals(false);
    auto* label = new QLabel(qs(name), row);
    label->setObjectName(QStringLiteral("layerName"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    row_layout->addWidget(box, 0);
    row_layout->addWidget(label, 1);
    const QString qname = qs(name);
    QObject::connect(box, &QCheckBox::toggled, row,
                     [this, qname](bool on) { _on_layer_checkbox(qname, on); });
    list_->addWidget(row);
  }
  list_->addStretch(1);
}

void LayersDialog::_on_layer_checkbox(const QString& name, bool checked) {
  w_.scene()._layer_visible[ss(name)] = checked;
  w_.layer_filter()._apply_layer_filter(true);
  w_.layer_filter()._refresh_status_after_filter();
}

void LayersDialog::set_all(bool visible) {
  for (auto& [name, on] : w_.scene()._layer_visible) on = visible;
  w_.layer_filter()._apply_layer_filter(true);
  w_.layer_filter()._refresh_status_after_filter();
  _rebuild_layer_panel();
}

void LayersDialog::_show_all_layers() { set_all(true); }

void LayersDialog::_hide_all_layers() { set_all(false); }

}  // namespace velkora::app
