#pragma once
// A stock tab on a settings file of its own in a temporary folder, with the ledger's data folder
// there too, filled with the cards and movements a test writes.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QSettings>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad_engine/stock/stock_record.h"
#include "cad_engine/ui/stock/inventory_table.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

namespace velkora::test {

using stock::Record;

// A card record with the keys the card form writes.
inline Record card(const std::string& id, const std::string& code, const std::string& name, double qty,
                   long long min, double price = 0.0, const std::string& barcode = "") {
  Record r = Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = barcode;
  r["name"] = name;
  r["unit"] = "adet";
  r["price"] = price;
  r["min"] = min;
  r["qty"] = qty;
  return r;
}

class DepoFixture {
 public:
  DepoFixture() {
    // The ledger is one store per process: give it one data folder for the whole test program.
    static TempDir data_dir;
    platform::env_set("QIRANA_DATA_DIR", data_dir.path().string());
  }

  // Writes the lists to the settings file and builds the tab on it.
  ui::DepoTab& make(const std::vector<Record>& items, const std::vector<Record>& movements = {},
                    QWidget* parent = nullptr) {
    auto settings = std::make_unique<QSettings>(QString::fromStdString((dir_ / "Marlune.ini").string()),
                                                QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    settings->setValue("stock/items_v1", QString::fromStdString(platform::json_dump(Record(items), -1)));
    settings->setValue("stock/movements_v1",
                       QString::fromStdString(platform::json_dump(Record(movements), -1)));
    settings->sync();
    owned_.reset();
    ui::DepoTab* tab = new ui::DepoTab(parent, std::move(settings));
    if (!parent) owned_.reset(tab);
    return *tab;
  }

  // Shows the tab and lets the queued first filling run.
  static void show_and_fill(QWidget& w) {
    w.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

 private:
  TempDir dir_;
  std::unique_ptr<ui::DepoTab> owned_;
};

inline std::string text_of_cell(QTableWidget* t, int row, int col) {
  const QTableWidgetItem* it = t->item(row, col);
  return it ? it->text().toStdString() : std::string("<none>");
}

// A cell of the inventory table as the view asks for it: its text, "<none>" outside the table.
inline std::string text_of_cell(const ui::InventoryTableView* t, int row, int col) {
  const QModelIndex i = t->model()->index(row, col);
  return i.isValid() ? i.data(Qt::DisplayRole).toString().toStdString() : std::string("<none>");
}

// The background the view paints a cell on; an invalid colour for none of the program's own.
inline QColor background_of(const ui::InventoryTableView* t, int row, int col) {
  const QVariant v = t->model()->index(row, col).data(Qt::BackgroundRole);
  return v.isValid() ? v.value<QColor>() : QColor();
}

// Runs `act` on the next real message box that opens, from inside its modal loop; `act` must
// close it.
inline void on_next_box(std::function<void(QMessageBox&)> act) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*box);
  });
  timer->start();
}

// The text of the box's button in `role`; empty when it has none.
inline QString button_in_role(const QMessageBox& box, QMessageBox::ButtonRole role) {
  for (QAbstractButton* b : box.buttons())
    if (box.buttonRole(b) == role) return b->text();
  return {};
}

}  // namespace velkora::test
