/*
 * Turns the card and movement lists into one report record and writes that record as JSON or as
 * one of two PDFs. stock_build_report does the tolerant reading: it converts the fields, sorts the
 * cards, finds the movement names and adds the summary. The renderers then read the finished
 * record strictly, taking numbers only from JSON numbers and texts only from JSON strings, so they
 * should be given a record from stock_build_report rather than raw cards. The summary and the item
 * rows both take their figures from item_numbers, and the critical test is shared by the summary
 * and the PDF.
 */
#include "cad_engine/stock/stock_reports.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"
#include "cad_engine/stock/project_names.h"

namespace velkora::stock {

namespace pdf = platform::pdf;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

double num(const Record& rec, const char* key) { return report_number(rec, key); }
std::string text(const Record& rec, const char* key) { return report_text(rec, key); }

// A field as a finite number; nullopt when it is not a number (nan and inf included, which no
// report could show or sum sensibly).
std::optional<double> finite_field(const Record& rec, const char* key) {
  // A missing field comes back as 0 from field_number and passes; only a present but unreadable or
  // non-finite value is refused.
  const std::optional<double> v = field_number(rec, key);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// numeric tells a card whose numbers are really 0 from one whose numbers could not be read; the
// zeros alone would look the same.
struct ItemNumbers {
  double qty = 0, price = 0;
  long long min = 0;
  bool numeric = false;
};

// The three numbers of a card in one go: one of them not a number makes all three 0.
ItemNumbers item_numbers(const Record& item) {
  const auto qty = finite_field(item, "qty");
  const auto price = finite_field(item, "price");
  const auto min = finite_field(item, "min");
  // The limit on min is tested before the cast, because converting a double outside the range of
  // long long (about 9.22e18) is undefined. The fraction is cut off towards zero, so 2.9 becomes
  // 2.
  if (!qty || !price || !min || std::fabs(*min) > 9e18) return {};
  return {*qty, *price, static_cast<long long>(std::trunc(*min)), true};
}

// A threshold of 0 or less means the card has none. Stock equal to the threshold is not critical:
// with min 5, a qty of 5 gives false and 4.5 gives true.
bool is_critical(double qty, long long min) { return min > 0 && qty < static_cast<double>(min); }

std::string unit_text(const Record& item) {
  // Only an absent key gets the default unit; a unit that is null or empty stays empty.
  if (!item.is_object() || !item.contains("unit")) return "adet";
  return field_text(item, "unit");
}

std::string money(double v) { return platform::format_fixed(v, 2); }

pdf::TableColumn column(double width_mm, Qt::Alignment align = Qt::AlignLeft) {
  pdf::TableColumn c;
  c.width_mm = width_mm;
  c.align = align;
  return c;
}

// The entities are paragraph markup, like the <b> tags around it, so this separator belongs in
// text given to doc.paragraph.
const QString kNbspBar = QStringLiteral(" &nbsp;|&nbsp; ");

}  // namespace

// Strict on purpose of the finished report: a text "5" gives 0 here, where field_number would read
// it as 5. For a record that is no object, find returns end and the result is 0 as well.
double report_number(const Record& rec, const char* key) {
  const auto it = rec.find(key);
  return (it != rec.end() && it->is_number()) ? it->get<double>() : 0.0;
}

std::string report_text(const Record& rec, const char* key) {
  const auto it = rec.find(key);
  return (it != rec.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

QString stock_default_export_name(const QString& ext, const QDateTime& now) {
  // In the Qt pattern MM is the month and mm the minute. Names made within the same minute with
  // the same extension are equal. ext comes without its dot, which is added here.
  return QStringLiteral("stok_raporu_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) +
         QLatin1Char('.') + ext;
}

QString movements_default_export_name(const QDateTime& now) {
  return QStringLiteral("hareketler_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) +
         QStringLiteral(".pdf");
}

std::string pdf_quantity_text(double value) {
  std::string s = platform::format_fixed(value, 2);
  // The zeros are stripped only behind a decimal point, and the point itself stops the loop:
  // "12.50" becomes "12.5", and "100.00" becomes "100." and then "100", keeping the zeros of the
  // whole part.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // 0.004 rounds to "0.00", and -0.004 to "-0.00": both are shown as a plain 0.
  if (s == "-0") s = "0";
  return s;
}

// Gives 1 for goods in, -1 for goods out and 0 for any other text. The whole text has to match
// after lower-casing, so "IN" counts as in, while "in " with a trailing blank gives 0.
int movement_direction(const std::string& type) {
  const std::string t = lower_text(type);
  if (t == "in" || t == "giriş" || t == "giris") return 1;
  if (t == "out" || t == "çıkış" || t == "cikis") return -1;
  return 0;
}

Record stock_summary_payload(const std::vector<Record>& items, const std::vector<Record>& movements) {
  long long critical = 0;
  double value = 0;
  for (const Record& item : items) {
    const ItemNumbers n = item_numbers(item);
    // A card with unreadable numbers is left out of the critical count and the value but still
    // counts in total_items, which is the size of the list.
    if (!n.numeric) continue;
    if (is_critical(n.qty, n.min)) ++critical;
    value += n.qty * n.price;
  }
  Record s = Record::object();
  s["total_items"] = static_cast<long long>(items.size());
  s["critical"] = critical;
  // Rounding happens once, after the sum, so the value can differ slightly from the sum of the
  // rounded row totals: two cards worth 0.004 each give 0.01 here, while each row shows 0.00.
  s["stock_value"] = platform::round_to(value, 2);
  s["movement_count"] = static_cast<long long>(movements.size());
  return s;
}

Record stock_build_report(const std::vector<Record>& items, const std::vector<Record>& movements,
                          const QDateTime& now) {
  // Holds the sort keys beside the row, so that each text is lower-cased once and not again in
  // every comparison.
  struct Keyed {
    std::string code_key, name_key;
    Record row;
  };
  std::vector<Keyed> rows;
  rows.reserve(items.size());
  for (const Record& item : items) {
    // A card with unreadable numbers still gets its row, with qty, min, price and total all 0.
    const ItemNumbers n = item_numbers(item);
    Record r = Record::object();
    r["code"] = field_text(item, "code");
    r["barcode"] = field_text(item, "barcode");
    r["name"] = field_text(item, "name");
    r["unit"] = unit_text(item);
    r["qty"] = n.qty;
    r["min"] = n.min;
    r["price"] = n.price;
    r["total"] = platform::round_to(n.qty * n.price, 2);
    // The keys are taken from the row before it is moved into the list.
    std::string ck = lower_text(r["code"].get_ref<const std::string&>());
    std::string nk = lower_text(r["name"].get_ref<const std::string&>());
    rows.push_back({std::move(ck), std::move(nk), std::move(r)});
  }
  // UTF-8 bytes compare in code point order.
  std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
    // Codes compare as text, not as numbers, so "a10" comes before "a2". Cards equal in code and
    // name keep their list order, because the sort is stable.
    if (a.code_key != b.code_key) return a.code_key < b.code_key;
    return a.name_key < b.name_key;
  });

  // The maps point into items, which must not change while they are in use. When two cards share
  // an id or a code, the later one wins.
  std::unordered_map<std::string, const Record*> by_id, by_code;
  for (const Record& item : items) {
    const std::string id = field_text(item, "id"), code = field_text(item, "code");
    // Empty keys stay out, so a movement without an id or code cannot be matched to some card that
    // lacks one too.
    if (!id.empty()) by_id[id] = &item;
    if (!code.empty()) by_code[code] = &item;
  }

  Record item_rows = Record::array();
  // The rows can be moved out only now that sorting is done; the keys are no longer needed.
  for (Keyed& k : rows) item_rows.push_back(std::move(k.row));

  Record movement_rows = Record::array();
  for (const Record& m : movements) {
    const std::string code = field_text(m, "item_code");
    std::string name;
    // The id decides first and the code is tried only when no card has that id. A card found by id
    // settles the name even if it is empty; with no match at all the name stays empty.
    const auto id_hit = by_id.find(field_text(m, "item_id"));
    if (id_hit != by_id.end()) {
      name = field_text(*id_hit->second, "name");
    } else if (const auto code_hit = by_code.find(code); code_hit != by_code.end()) {
      name = field_text(*code_hit->second, "name");
    }
    const auto qty = finite_field(m, "qty");
    const auto price = finite_field(m, "unit_price");
    // Quantity and price stand or fall together: if either is unreadable both become 0. A missing
    // unit_price reads as 0 and is fine, so the quantity is kept.
    const bool numeric = qty && price;
    Record r = Record::object();
    r["date"] = field_text(m, "date");
    r["code"] = code;
    r["name"] = name;
    // The type is passed on as written; render_movements_pdf sorts it into in and out later.
    r["type"] = field_text(m, "type");
    r["qty"] = numeric ? *qty : 0.0;
    r["price"] = numeric ? *price : 0.0;
    r["ref"] = field_text(m, "ref");
    movement_rows.push_back(std::move(r));
  }

  // An ordered_json object keeps the order of insertion, so the order of these lines is the order
  // of the keys in the JSON file.
  Record report = Record::object();
  report["title"] = "Stok Raporu";
  report["created_at"] = now.toString(QStringLiteral("dd.MM.yyyy HH:mm")).toStdString();
  report["summary"] = stock_summary_payload(items, movements);
  report["items"] = std::move(item_rows);
  report["movements"] = std::move(movement_rows);
  return report;
}

std::string stock_report_json_text(const Record& report) { return platform::json_dump(report, 2); }

void write_stock_report_json(const std::filesystem::path& out, const Record& report) {
  std::error_code ec;
  // A bare file name has no parent folder to create. The error_code only keeps create_directories
  // from throwing; the write is tried either way.
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  platform::write_file_atomic(out, stock_report_json_text(report));
}

// ---------------------------------------------------------------------------------------------
// PDFs

void render_stock_pdf(const std::filesystem::path& out, const Record& report,
                      const std::vector<pdf::FontCandidate>& fonts) {
  pdf::Document doc = make_stock_document(QStringLiteral("Stok Raporu"), fonts);
  const pdf::ParagraphStyle meta = stock_meta_style();
  const pdf::ParagraphStyle heading = stock_heading_style();
  // at() throws when the key is missing, so the record must hold summary, items and movements.
  const Record& summary = report.at("summary");

  doc.paragraph(QStringLiteral("Stok Raporu"), stock_title_style());
  // Paragraph text is read as markup, so text from the record is escaped before it is joined to
  // it.
  doc.paragraph(QStringLiteral("Oluşturulma: ") + pdf::escape_markup(q(text(report, "created_at"))), meta);
  doc.paragraph(QStringLiteral("Toplam kalem: <b>") + q(platform::format_int(summary.value("total_items", 0LL))) +
                    QStringLiteral("</b>") + kNbspBar + QStringLiteral("Kritik: <b>") +
                    q(platform::format_int(summary.value("critical", 0LL))) + QStringLiteral("</b>") +
                    kNbspBar + QStringLiteral("Stok değeri: <b>") + q(money(num(summary, "stock_value"))) +
                    QStringLiteral(" ₺</b>"),
                meta);

  doc.space(6);
  doc.paragraph(QStringLiteral("Ürünler"), heading);
  const Record& items = report.at("items");
  if (!items.empty()) {
    pdf::TableColumn unit = column(14, Qt::AlignHCenter);
    // The widths add up to 178 mm, within the 180 mm between the side margins of the A4 page; the
    // two movement tables below use the same sum. Widths, headers and the cells pushed per row
    // must keep the same number and order.
    pdf::Table t = stock_table(
        {column(25), column(60), column(18, Qt::AlignRight), unit, column(14, Qt::AlignRight),
         column(22, Qt::AlignRight), column(25, Qt::AlignRight)},
        {QStringLiteral("Kod"), QStringLiteral("Ad"), QStringLiteral("Miktar"), QStringLiteral("Birim"),
         QStringLiteral("Min"), QStringLiteral("Birim ₺"), QStringLiteral("Toplam ₺")},
        QColor(0x1e, 0x40, 0xaf), QColor(0xf8, 0xfa, 0xfc));
    // The report's items are already sorted, so a capped table shows the first cards in code
    // order.
    const std::size_t n = std::min(items.size(), kStockPdfMaxItems);
    std::vector<char> crit(n, 0);
    t.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Record& it = items[i];
      const double qty = num(it, "qty");
      const long long min = it.value("min", 0LL);
      // The same test as in the summary, on the same figures. The summary counts all cards,
      // however, so it can exceed the number of coloured rows when the table is capped.
      crit[i] = is_critical(qty, min);
      t.rows.push_back({q(text(it, "code")), q(text(it, "name")), q(pdf_quantity_text(qty)),
                        q(text(it, "unit")), q(platform::format_int(min)), q(money(num(it, "price"))),
                        q(money(num(it, "total")))});
    }
    // The callback owns the flags, since it may be called after this block has ended. crit[i]
    // belongs to t.rows[i], so both must be filled in the same order. The column is ignored, which
    // colours the whole row of a critical card.
    t.cell_style = [crit = std::move(crit)](std::size_t row, std::size_t) {
      pdf::CellStyle s;
      if (row < crit.size() && crit[row]) s.background = QColor(0xfe, 0xe2, 0xe2);
      return s;
    };
    doc.table(std::move(t));
    if (items.size() > kStockPdfMaxItems) {
      doc.space(3);
      doc.paragraph(QStringLiteral("⚠ Toplam ") + q(platform::format_uint(items.size())) +
                        QStringLiteral(" üründen ilk ") + q(platform::format_uint(kStockPdfMaxItems)) +
                        QStringLiteral(" kalemi gösterildi. Tam liste için Excel veya JSON raporunu kullanın."),
                    meta);
    }
  } else {
    doc.paragraph(QStringLiteral("Kayıtlı ürün yok."), meta);
  }

  doc.space(6);
  doc.paragraph(QStringLiteral("Hareket Geçmişi"), heading);
  const Record& movements = report.at("movements");
  if (!movements.empty()) {
    pdf::Table t = stock_table(
        {column(20), column(22), column(50), column(14, Qt::AlignHCenter), column(18, Qt::AlignRight),
         column(22, Qt::AlignRight), column(32)},
        {QStringLiteral("Tarih"), QStringLiteral("Kod"), QStringLiteral("Ad"), QStringLiteral("Tip"),
         QStringLiteral("Miktar"), QStringLiteral("Birim ₺"), QStringLiteral("Açıklama")},
        QColor(0x0f, 0x76, 0x6e), QColor(0xf0, 0xfd, 0xfa));
    // Movements are not sorted anywhere in the report, so the cap keeps the first ones in list
    // order.
    const std::size_t n = std::min(movements.size(), kStockPdfMaxMovements);
    t.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Record& m = movements[i];
      const double price = num(m, "price");
      // A price of 0 is shown as a dash. This includes movements whose numbers stock_build_report
      // could not read and set to 0.
      t.rows.push_back({q(text(m, "date")), q(text(m, "code")), q(text(m, "name")), q(text(m, "type")),
                        q(pdf_quantity_text(num(m, "qty"))),
                        price == 0 ? QStringLiteral("—") : q(money(price)), q(text(m, "ref"))});
    }
    doc.table(std::move(t));
    if (movements.size() > kStockPdfMaxMovements) {
      doc.space(3);
      doc.paragraph(QStringLiteral("⚠ Toplam ") + q(platform::format_uint(movements.size())) +
                        QStringLiteral(" hareketten ilk ") + q(platform::format_uint(kStockPdfMaxMovements)) +
                        QStringLiteral(" kayıt gösterildi. Tam liste için Excel veya JSON raporunu kullanın."),
                    meta);
    }
  } else {
    doc.paragraph(QStringLiteral("Henüz hareket kaydı yok."), meta);
  }

  // render comes last, when the whole flow has been added.
  pdf::save_pdf(out, doc.render());
}

void render_movements_pdf(const std::filesystem::path& out, const Record& report,
                          const std::vector<pdf::FontCandidate>& fonts) {
  pdf::Document doc = make_stock_document(QStringLiteral("Hareket Geçmişi"), fonts);
  const pdf::ParagraphStyle meta = stock_meta_style();
  const Record& movements = report.at("movements");

  doc.paragraph(QStringLiteral("Hareket Geçmişi (Gün Sonu)"), stock_title_style());
  doc.paragraph(QStringLiteral("Oluşturulma: ") + pdf::escape_markup(q(text(report, "created_at"))), meta);

  // The totals run over every movement, not just the rows the capped table shows. One entry of 10
  // at 2.5 and one withdrawal of 4 at 2.5 give 10.00 and 25.00 for in, 4.00 and 10.00 for out. A
  // type that is neither counts only in the overall number of movements.
  long long n_in = 0, n_out = 0;
  double qty_in = 0, qty_out = 0, val_in = 0, val_out = 0;
  for (const Record& m : movements) {
    const double qty = num(m, "qty"), price = num(m, "price");
    const int dir = movement_direction(text(m, "type"));
    if (dir > 0) ++n_in, qty_in += qty, val_in += qty * price;
    if (dir < 0) ++n_out, qty_out += qty, val_out += qty * price;
  }
  doc.paragraph(QStringLiteral("Toplam hareket: <b>") + q(platform::format_uint(movements.size())) +
                    QStringLiteral("</b>") + kNbspBar + QStringLiteral("Giriş: <b>") +
                    q(platform::format_int(n_in)) + QStringLiteral("</b> adet, <b>") + q(money(qty_in)) +
                    QStringLiteral("</b> miktar, <b>") + q(money(val_in)) + QStringLiteral(" ₺</b>") +
                    kNbspBar + QStringLiteral("Çıkış: <b>") + q(platform::format_int(n_out)) +
                    QStringLiteral("</b> adet, <b>") + q(money(qty_out)) + QStringLiteral("</b> miktar, <b>") +
                    q(money(val_out)) + QStringLiteral(" ₺</b>"),
                meta);

  doc.space(6);
  doc.paragraph(QStringLiteral("Hareketler"), stock_heading_style());
  // The table is added even when there are no movements; it then has its header and no rows.
  pdf::Table t = stock_table(
      {column(24), column(22), column(38), column(14, Qt::AlignHCenter), column(16, Qt::AlignRight),
       column(18, Qt::AlignRight), column(20, Qt::AlignRight), column(26)},
      {QStringLiteral("Tarih"), QStringLiteral("Kod"), QStringLiteral("Ad"), QStringLiteral("Tip"),
       QStringLiteral("Miktar"), QStringLiteral("Birim ₺"), QStringLiteral("Toplam ₺"),
       QStringLiteral("Proje")},
      QColor(0x1e, 0x40, 0xaf), QColor(0xf8, 0xfa, 0xfc));
  const std::size_t n = std::min(movements.size(), kMovementsPdfMaxRows);
  // One direction per shown row, kept for the cell colours because the row itself holds only the
  // label.
  std::vector<signed char> dirs(n, 0);
  t.rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Record& m = movements[i];
    const std::string type = text(m, "type");
    dirs[i] = static_cast<signed char>(movement_direction(type));
    // Known types get one uniform label, so "in" and "giris" both read "Giriş". An unknown type is
    // shown as written and an empty one as a dash.
    const QString label = dirs[i] > 0   ? QStringLiteral("Giriş")
                          : dirs[i] < 0 ? QStringLiteral("Çıkış")
                          : type.empty() ? QStringLiteral("—")
                                         : q(type);
    const double qty = num(m, "qty"), price = num(m, "price");
    // The total is worked out here, since movement rows of the report carry no total. The project
    // column is derived from the ref text.
    t.rows.push_back({q(text(m, "date")), q(text(m, "code")), q(text(m, "name")), label,
                      q(pdf_quantity_text(qty)), q(money(price)), q(money(qty * price)),
                      q(movement_display_project("", text(m, "ref")))});
  }
  t.cell_style = [dirs = std::move(dirs)](std::size_t row, std::size_t col) {
    pdf::CellStyle s;
    // Column 3 is the type column, so this index must follow if the columns are rearranged. Only
    // that cell is coloured, green for in and red for out; rows of neither direction stay as they
    // are.
    if (col == 3 && row < dirs.size() && dirs[row] != 0)
      s.background = dirs[row] > 0 ? QColor(0xdc, 0xfc, 0xe7) : QColor(0xfe, 0xe2, 0xe2);
    return s;
  };
  doc.table(std::move(t));
  if (movements.size() > kMovementsPdfMaxRows) {
    doc.space(3);
    doc.paragraph(QStringLiteral("⚠ Toplam ") + q(platform::format_uint(movements.size())) +
                      QStringLiteral(" hareketten ilk ") + q(platform::format_uint(kMovementsPdfMaxRows)) +
                      QStringLiteral(" kaydı gösterildi."),
                  meta);
  }

  pdf::save_pdf(out, doc.render());
}

}  // namespace velkora::stock
