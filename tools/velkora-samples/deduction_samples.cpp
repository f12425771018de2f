// depodan_dusum.pdf: the report of a takeoff deducted from a small stock. A stock tab on a
// settings file and ledger of its own, in a temporary folder, runs the deduction as the takeoff
// panel's button does, with the matching dialog confirmed: two lines deducted, one without a
// linked card and one the stock cannot cover.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>

#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/env.h"
#include "sample_prompts.h"
#include "sample_registry.h"

namespace velkora::samples {
namespace {

namespace fs = std::filesystem;
using stock::Record;

Record card(const char* id, const char* code, const char* name, const char* unit, double qty, double price) {
  Record r = Record::object();
  r["id"] = id;
  r["code"] = code;
  r["barcode"] = "";
  r["name"] = name;
  r["unit"] = unit;
  r["price"] = price;
  r["min"] = 5;
  r["qty"] = qty;
  return r;
}

void write_deduction_sample(const fs::path& out_dir) {
  QTemporaryDir tmp;
  if (!tmp.isValid()) throw std::runtime_error("no temporary folder");
  const fs::path folder = tmp.path().toStdString();
  // The ledger of this run lives in the temporary folder, never in the user's data folder.
  const std::optional<std::string> data_dir = platform::env_get("QIRANA_DATA_DIR");
  platform::env_set("QIRANA_DATA_DIR", folder.string());
  stock::StockMovementStore ledger(folder / "stock_movements.sqlite");

  auto settings = std::make_unique<QSettings>(QString::fromStdString((folder / "Marlune.ini").string()),
                                              QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  const fs::path pdf = out_dir / "depodan_dusum.pdf";
  std::error_code ec;
  fs::remove(pdf, ec);
  int applied = 0;
  QString summary;
  {
    ui::DepoTab tab(nullptr, std::move(settings));
    tab.store().set_ledger([&ledger]() -> stock::StockMovementStore& { return ledger; });
    // The report is saved to `pdf`; the matching dialog is confirmed with "deduct only".
    auto prompts = std::make_shared<SamplePrompts>();
    prompts->saves.push_back(QString::fromStdString(pdf.string()));
    prompts->dialogs.push_back([](QDialog&) { return ui::DxfStockMatchDialog::RESULT_DEDUCT_ONLY; });
    tab.set_prompts(prompts);
    stock::StockStore& st = tab.store();
    st._stock_items = {card("I1", "PRZ-01", "Priz, topraklı, beyaz", "adet", 120, 38.5),
                       card("I2", "ANH-02", "Anahtar, komütatör", "adet", 10, 54.9),
                       card("I3", "NYM-325", "Kablo NYM 3x2,5 mm²", "m", 850, 21.75),
                       card("I4", "SPT-16", "Sigorta 16 A", "adet", 40, 95.0)};
    st._stock_save();
    st.set_dxf_match("Priz", "I1");
    st.set_dxf_match("Anahtar", "I2");
    st.set_dxf_match("Kablo · ELEKTRIK · (255,0,0)", "I3");
    const Record totals = Record::parse(R"json({
      "Priz": {"kind": "symbol", "unit": "adet", "total": 48},
      "Anahtar": {"kind": "symbol", "unit": "adet", "total": 14},
      "Kablo · ELEKTRIK · (255,0,0)": {"kind": "cable", "unit": "m", "total": 134.5},
      "Aplik": {"kind": "exploded", "unit": "kopya", "total": 7}
    })json");
    applied = tab.run_dxf_deduction(totals, "Kat planı (rev 2).dxf", "Örnek Konut");
    summary = prompts->last_message;
  }
  if (data_dir) platform::env_set("QIRANA_DATA_DIR", *data_dir); else platform::env_unset("QIRANA_DATA_DIR");
  if (applied != 2 || !fs::exists(pdf))
    throw std::runtime_error("deduction report not written: " + summary.toStdString());
}

const RegisterSample kDeduction("depodan_dusum.pdf", write_deduction_sample);

}  // namespace
}  // namespace velkora::samples
