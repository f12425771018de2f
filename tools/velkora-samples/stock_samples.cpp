// Samples of the stock writers over a small stock: the stock report (JSON, Excel, PDF), and the
// movement ledger's CSV export and summary PDF over a ledger with receipts, issues, a correction
// and a deduction for the sample drawing.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "cad_engine/stock/ledger_summary_pdf.h"
#include "cad_engine/stock/movement_ledger.h"
#include "cad_engine/stock/stock_reports.h"
#include "cad_engine/stock/stock_workbook.h"
#include "sample_registry.h"

namespace velkora::samples {
namespace {

using stock::Record;

// The barcode is optional because only the first item passes one; the other cards carry the key
// with an empty string, so every record has the same eight keys.
Record card(const char* id, const char* code, const char* name, const char* unit, double price, int min, double qty,
            const char* barcode = "") {
  return Record{{"id", id},   {"code", code},   {"barcode", barcode}, {"name", name},
                {"unit", unit}, {"price", price}, {"min", min},        {"qty", qty}};
}

// The quantity is positive for receipts and issues alike, and the direction is only in `type`
// ("Giriş" or "Çıkış"). `id` and `code` must repeat those of a card in items().
Record movement(const char* date, const char* id, const char* code, const char* type, double qty, double price,
                const char* ref) {
  return Record{{"date", date}, {"item_id", id}, {"item_code", code}, {"type", type},
                {"qty", qty},   {"unit_price", price}, {"ref", ref}};
}

const std::vector<Record>& items() {
  // The quantities cover different stock levels: 38 against a minimum of 50, exactly 20 against
  // 20, and 4 with a minimum of 0. The ampersand, angle brackets, Turkish letters and fractional
  // 1250.5 put escaping, encoding and number formatting to the test in each writer.
  static const std::vector<Record> list = {
      card("I20250301090000000001", "PRZ-01", "Priz (topraklı)", "adet", 42.5, 50, 38, "8690000000017"),
      card("I20250301090000000002", "LMB-01", "Aydınlatma armatürü", "adet", 315.0, 10, 64),
      card("I20250301090000000003", "ANH-01", "Anahtar & <komütatör>", "adet", 58.75, 20, 20),
      card("I20250301090000000004", "KBL-25", "NYM 3x2,5 kablo", "m", 18.9, 500, 1250.5),
      card("I20250301090000000005", "BUAT-1", "Buat 100×100", "kutu", 12.0, 0, 4),
  };
  return list;
}

const std::vector<Record>& movements() {
  // Listed newest first, with fixed dates.
  static const std::vector<Record> list = {
      movement("2025-03-07", "I20250301090000000001", "PRZ-01", "Çıkış", 92, 42.5, "DXF: plan.dxf"),
      movement("2025-03-06", "I20250301090000000004", "KBL-25", "Giriş", 500, 18.9, "İrsaliye 2025/114"),
      movement("2025-03-05", "I20250301090000000002", "LMB-01", "Giriş", 24, 315.0, "Açılış"),
      movement("2025-03-04", "I20250301090000000003", "ANH-01", "Çıkış", 6, 58.75, "Şantiye A blok"),
  };
  return list;
}

// A fixed time rather than the current one, so the time handed to the report is the same on each
// run.
const QDateTime kReportTime(QDate(2025, 3, 7), QTime(14, 5, 0));

// The report is built once and passed to all three writers, so the JSON, workbook and PDF start
// from the same record.
const RegisterSample kStockReport("stok_raporu", [](const std::filesystem::path& out) {
  const Record report = stock::stock_build_report(items(), movements(), kReportTime);
  stock::write_stock_report_json(out / "stok_raporu.json", report);
  stock::render_stock_xlsx(out / "stok_raporu.xlsx", report);
  stock::render_stock_pdf(out / "stok_raporu.pdf", report);
});

// A ledger of its own in a private folder; the user's ledger is never touched.
class TempLedger {
 public:
  TempLedger() {
    std::error_code ec;
    // mkdtemp replaces the six X characters in place, so the path has to be a writable string;
    // afterwards `tmpl` holds the name of the folder created.
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velkora-samples-XXXXXX").string();
    if (ec || !::mkdtemp(tmpl.data())) throw std::runtime_error("geçici klasör oluşturulamadı");
    dir_ = tmpl;
  }
  ~TempLedger() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path db() const { return dir_ / "stock_movements.sqlite"; }

 private:
  std::filesystem::path dir_;
};

const RegisterSample kLedgerFiles("stok_hareketleri", [](const std::filesystem::path& out) {
  // Declared before the store, so it is destroyed after it: the folder is removed only once the
  // store is gone.
  TempLedger tmp;
  stock::StockMovementStore store(tmp.db());
  store.append("I20250301090000000002", "Aydınlatma armatürü", "IN", 24, 315.0, "", "Açılış");
  store.append("I20250301090000000004", "NYM 3x2,5 kablo", "IN", 500, 18.9, "Depo", "İrsaliye 2025/114");
  store.append("I20250301090000000003", "Anahtar & <komütatör>", "OUT", 6, 58.75, "Şantiye A blok", "");
  // An adjustment carries its sign in the quantity, here two fewer after a count, while IN and OUT
  // rows are given positive amounts.
  store.append("I20250301090000000005", "Buat 100×100", "ADJUST", -2, 12.0, "", "Sayım farkı");
  store.append("I20250301090000000001", "Priz (topraklı)", "OUT", 92, 42.5, "plan", "DXF: plan.dxf");
  // Together with the 500 received above, this issue leaves a net 76.36 for the cable.
  store.append("I20250301090000000004", "NYM 3x2,5 kablo", "OUT", 423.64, 18.9, "plan", "DXF: plan.dxf");
  store.export_csv_filtered(out / "stok_hareketleri.csv");
  const stock::LedgerFilter all;
  // Takes rows from offset 0, at most kLedgerSummaryRows of them; the same unmodified filter goes
  // to the document below.
  const auto rows = store.query_page(all, stock::kLedgerSummaryRows, 0);
  const QByteArray pdf =
      stock::ledger_summary_document(all, store.kpis_last_days(30), rows, stock::ledger_summary_fonts()).render();
  platform::pdf::save_pdf(out / "stok_hareket_ozet.pdf", pdf);
});

}  // namespace
}  // namespace velkora::samples
