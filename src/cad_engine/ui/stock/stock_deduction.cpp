// The deduction of a takeoff's totals from the stock: the matching dialog, the stock change with
// its movements and ledger rows, the report PDF and the summary.
#include <QDate>
#include <QStringList>

#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "cad_engine/stock/deduction_plan.h"
#include "cad_engine/stock/deduction_report.h"
#include "cad_engine/stock/project_names.h"
#include "cad_engine/ui/prompts.h"
#include "cad_engine/ui/stock/dxf_stock_match_dialog.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"

namespace velkora::ui {

namespace {

const QString kTitle = QStringLiteral("Depodan düş");

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString count_text(std::size_t n) { return qs(platform::format_int(static_cast<std::int64_t>(n))); }

// The stored links with the dialog's rows laid over them: a row's name takes the row's id, every
// other stored link stays (a group of another drawing keeps its card).
stock::Record merged_links(stock::Record stored, const stock::Record& chosen) {
  if (!stored.is_object()) stored = stock::Record::object();
  for (const auto& [name, id] : chosen.items()) stored[name] = id;
  return stored;
}

// What the deduction changed in the lists, so that it can be taken back.
struct Undo {
  std::vector<std::pair<std::size_t, stock::Record>> quantities;  // card position, qty as it was
  std::size_t movements = 0;                                      // movements put at the front
};

// The date, movement reference and ledger project the deduction books its rows under.
struct Booking {
  std::string date;
  std::string ref;
  std::string ledger_project;
};

Booking booking_for(const std::string& dxf_filename, const std::string& project_name) {
  Booking b;
  b.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  b.ref = dxf_filename.empty() ? std::string("DXF düşüm") : "DXF: " + dxf_filename;
  b.ledger_project = stock::resolve_dxf_project_name(project_name, dxf_filename, b.ref);
  return b;
}

// False after the box that says why there is nothing to deduct: no totals, or no cards.
bool can_deduct(Prompts& prompts, QWidget* top, const stock::StockStore& st, const stock::Record& totals) {
  if (!totals.is_object() || totals.empty()) {
    prompts.information(top, kTitle,
                        QStringLiteral("DXF metrajda düşülecek kalem yok.\nÖnce 'Hesapla' butonu ile metraj hesaplayın."));
    return false;
  }
  if (st._stock_items.empty()) {
    prompts.warning(top, kTitle,
                    QStringLiteral("Depo boş. Önce ürün kartları oluşturun, sonra DXF eşleştirmesini deneyin."));
    return false;
  }
  return true;
}

// The matching dialog over the stored links: the links the user chose, stored over the old ones,
// or none when the dialog was left without "deduct".
std::optional<stock::Record> ask_and_store_links(Prompts& prompts, QWidget* top, stock::StockStore& st,
                                                 const stock::Record& totals) {
  const stock::Record stored = st._stock_load_dxf_matches();
  stock::Record chosen;
  {
    DxfStockMatchDialog dialog(totals, st._stock_items, stored, top);
    if (prompts.exec_dialog(dialog) != DxfStockMatchDialog::RESULT_DEDUCT_ONLY) return std::nullopt;
    chosen = dialog.matches();
  }
  st._stock_save_dxf_matches(merged_links(stored, chosen));
  return chosen;
}

// Lowers the planned cards' quantities and puts one "Çıkış" movement per deducted total at the
// front of the movement list; what it changed, to take it back.
Undo apply_plan(stock::StockStore& st, const stock::DeductionPlan& plan, const Booking& booking) {
  Undo undo;
  for (std::size_t i = 0; i < plan.applied.size(); ++i) {
    const stock::DeductionPlan::Step& step = plan.steps[i];
    const stock::DeductionApplied& line = plan.applied[i];
    stock::Record& card = st._stock_items[step.item];
    undo.quantities.emplace_back(step.item, card.contains("qty") ? card["qty"] : stock::Record());
    card["qty"] = step.qty_after;
    stock::Record m = stock::Record::object();
    m["date"] = booking.date;
    m["item_id"] = stock::field_text(card, "id");
    m["item_code"] = line.stock_code;
    m["type"] = "Çıkış";
    m["qty"] = line.qty;
    m["unit_price"] = line.price;
    m["ref"] = booking.ref;
    st._stock_movements.insert(st._stock_movements.begin(), std::move(m));
    ++undo.movements;
  }
  return undo;
}

// Puts the quantities and the movement list back as they were before `apply_plan`.
void take_back(stock::StockStore& st, const Undo& undo) {
  for (auto it = undo.quantities.rbegin(); it != undo.quantities.rend(); ++it) {
    stock::Record& card = st._stock_items[it->first];
    if (it->second.is_null())
      card.erase("qty");
    else
      card["qty"] = it->second;
  }
  st._stock_movements.erase(st._stock_movements.begin(),
                            st._stock_movements.begin() + static_cast<std::ptrdiff_t>(undo.movements));
}

// One "OUT" ledger row per deducted total.
void book_ledger_rows(stock::StockStore& st, const stock::DeductionPlan& plan, const Booking& booking) {
  for (std::size_t i = 0; i < plan.applied.size(); ++i) {
    const stock::DeductionApplied& line = plan.applied[i];
    stock::LedgerBooking b;
    b.product_id = stock::field_text(st._stock_items[plan.steps[i].item], "id");
    b.product_name_snapshot = line.stock_name;
    b.movement_type = "OUT";
    b.quantity = std::abs(line.qty);
    b.unit_price_snapshot = line.price;
    b.project_name = booking.ledger_project;
    st._sql_move_append_best_effort(b);
  }
}

// Deducts the plan and saves the lists, then books the ledger rows; true when it did. The ledger
// only gains rows: it is told of the movements once the stock holding them is on disk. A stock
// that cannot be written takes the deduction back (false, after a warning), so that neither the
// stock nor the ledger claims a movement the other never got.
bool deduct_and_book(DepoTab& tab, QWidget* top, stock::StockStore& st, const stock::DeductionPlan& plan,
                     const Booking& booking) {
  const Undo undo = apply_plan(st, plan, booking);
  if (!st._stock_save()) {
    take_back(st, undo);
    st._stock_save();
    tab._stock_refresh_tables();
    tab.prompts().warning(top, kTitle,
                          QStringLiteral("Stok listesi diske yazılamadı; düşüm geri alındı.\n"
                                         "Stok miktarları, hareket listesi ve stok hareket defteri değişmedi.\n\n"
                                         "Klasörün yazılabilir olduğunu ve diskte yer bulunduğunu denetleyip tekrar "
                                         "deneyin."));
    return false;
  }
  book_ledger_rows(st, plan, booking);
  tab._stock_refresh_tables();
  tab._maybe_flash_stock_critical_banner();
  return true;
}

// The summary's counts: deducted, skipped without a link, skipped for low stock.
QStringList summary_lines(const stock::DeductionPlan& plan) {
  QStringList lines;
  lines << QStringLiteral("✔ Düşülen kalem: ") + count_text(plan.applied.size());
  if (!plan.skipped_no_match.empty())
    lines << QStringLiteral("• Eşleştirme yok (atlandı): ") + count_text(plan.skipped_no_match.size());
  if (!plan.skipped_low_stock.empty())
    lines << QStringLiteral("⚠ Yetersiz stok (atlandı): ") + count_text(plan.skipped_low_stock.size());
  return lines;
}

// Offers the deduction's report PDF and adds how that went to the summary.
void offer_report_pdf(Prompts& prompts, QWidget* top, const std::string& dxf_filename,
                      const stock::DeductionPlan& plan, QStringList& lines) {
  const QString start = qs(stock::deduction_report_default_path(dxf_filename).string());
  QString path = prompts.save_file(top, QStringLiteral("Düşüm raporu — PDF kaydet (stok düşüldü)"), start,
                                   QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
  if (path.isEmpty()) {
    lines << QString() << QStringLiteral("PDF kaydedilmedi (stok düşümü uygulandı).");
    return;
  }
  if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  try {
    stock::render_dxf_deduction_pdf(path.toStdString(), dxf_filename, plan.applied, plan.skipped_no_match,
                                    plan.skipped_low_stock);
    lines << QString() << QStringLiteral("📄 PDF rapor: ") + path;
  } catch (const std::exception& e) {
    lines << QString() << QStringLiteral("⚠ PDF üretilemedi: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace

int DepoTab::run_dxf_deduction(const stock::Record& totals, const std::string& dxf_filename,
                               const std::string& project_name) {
  QWidget* top = window();
  stock::StockStore& st = *store_;
  if (!can_deduct(prompts(), top, st, totals)) return 0;
  const std::optional<stock::Record> chosen = ask_and_store_links(prompts(), top, st, totals);
  if (!chosen) return 0;
  const Booking booking = booking_for(dxf_filename, project_name);

  // Planned on the cards as they are now: the dialog's event loop may have run anything.
  const stock::DeductionPlan plan =
      stock::plan_deduction(stock::read_deduction_totals(totals), st._stock_items, *chosen);
  const std::size_t applied = plan.applied.size();
  if (applied > 0 && !deduct_and_book(*this, top, st, plan, booking)) return 0;

  const bool in_tour = st._learning_blocks_disk_persist();
  if (in_tour && applied > 0 && tour_event_) {
    try {
      tour_event_("deduction_done");
    } catch (...) {
      platform::log_ignored("stock deduction: tell the tour of the deduction");
    }
  }

  QStringList lines = summary_lines(plan);
  if (applied > 0 && in_tour) {
    lines << QString() << QStringLiteral("Öğrenim modu: PDF kaydı atlandı (stok düşümü uygulandı).");
  } else if (applied > 0) {
    offer_report_pdf(prompts(), top, dxf_filename, plan, lines);
  }
  prompts().information(top, QStringLiteral("Depodan düş — tamamlandı"), lines.join(QLatin1Char('\n')));
  return static_cast<int>(applied);
}

}  // namespace velkora::ui
