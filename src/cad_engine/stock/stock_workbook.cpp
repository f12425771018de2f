#include "cad_engine/stock/stock_workbook.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cad_engine/stock/stock_reports.h"
#include "platform/atomic_file.h"
#include "platform/text_forms.h"

namespace velkora::stock {

namespace {

double num(const Record& rec, const char* key) { return report_number(rec, key); }
std::string text(const Record& rec, const char* key) { return report_text(rec, key); }
bool is_critical(double qty, long long min) { return min > 0 && qty < static_cast<double>(min); }
std::string money(double v) { return platform::format_fixed(v, 2); }

// The causes a user can act on, in Turkish; the rest by the library's error number.
std::string workbook_error_text(lxw_error err) {
  switch (err) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "bellek yetersiz";
    case LXW_ERROR_CREATING_XLSX_FILE: return "dosya oluşturulamadı";
    case LXW_ERROR_CREATING_TMPFILE: return "geçici dosya oluşturulamadı";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "ZIP dosyası yazılamadı";
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return "sayfa adı zaten kullanılıyor";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return "satır veya sütun sınırın dışında";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "metin hücre sınırından uzun";
    default: return "xlsxwriter hata kodu " + platform::format_int(static_cast<int>(err));
  }
}

void check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + workbook_error_text(err));
}

// The workbook is written into a private temporary folder of its own and then put in place
// through the atomic writer (flushed, renamed over the target), so that a failure leaves neither
// half a workbook nor a damaged older one.
class WorkbookFile {
 public:
  explicit WorkbookFile(const std::filesystem::path& out) : out_(out) {
    std::error_code ec;
    const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
      throw std::runtime_error("Klasör oluşturulamadı: " + folder.string());
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velkora-xlsx-XXXXXX").string();
    if (ec || !::mkdtemp(tmpl.data()))
      throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
    dir_ = tmpl;
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;  // rows go to disk one by one
    opts.tmpdir = const_cast<char*>(dir_.c_str());
    wb_ = workbook_new_opt((dir_ / "book.xlsx").c_str(), &opts);
    if (!wb_) throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  }
  ~WorkbookFile() {
    if (wb_) workbook_close(wb_);  // after a failure: frees the book; its folder goes below
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  lxw_workbook* book() { return wb_; }

  void commit() {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    check(workbook_close(wb), "Çalışma kitabı yazılamadı");
    std::ifstream in(dir_ / "book.xlsx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("Çalışma kitabı okunamadı: " + out_.string());
    platform::write_file_atomic(out_, bytes);
  }

 private:
  std::filesystem::path out_, dir_;
  lxw_workbook* wb_ = nullptr;
};

lxw_worksheet* add_sheet(lxw_workbook* wb, const char* name) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, name);
  if (!ws) throw std::runtime_error(std::string("Sayfa eklenemedi: ") + name);
  return ws;
}

void set_widths(lxw_worksheet* ws, const std::vector<double>& widths) {
  for (std::size_t c = 0; c < widths.size(); ++c)
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr),
          "Sütun genişliği ayarlanamadı");
}

void put_text(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const std::string& s, lxw_format* f = nullptr) {
  check(worksheet_write_string(ws, r, c, s.c_str(), f), "Hücre yazılamadı");
}
void put_number(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double v, lxw_format* f = nullptr) {
  check(worksheet_write_number(ws, r, c, v, f), "Hücre yazılamadı");
}

}  // namespace

void render_stock_xlsx(const std::filesystem::path& out, const Record& report) {
  WorkbookFile file(out);
  lxw_workbook* wb = file.book();

  lxw_format* header = workbook_add_format(wb);
  lxw_format* title = workbook_add_format(wb);
  lxw_format* critical = workbook_add_format(wb);
  if (!header || !title || !critical) throw std::runtime_error("Hücre biçimi oluşturulamadı");
  format_set_bold(header);
  format_set_font_color(header, 0xFFFFFF);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0x1E40AF);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  format_set_border(header, LXW_BORDER_THIN);
  format_set_border_color(header, 0xCBD5E1);
  format_set_bold(title);
  format_set_font_size(title, 14);
  format_set_pattern(critical, LXW_PATTERN_SOLID);
  format_set_bg_color(critical, 0xFEE2E2);

  const std::string created = "Oluşturulma: " + text(report, "created_at");
  const Record& summary = report.at("summary");

  // Sheets come in creation order; in constant-memory mode each sheet's rows go top to bottom.
  lxw_worksheet* ws = add_sheet(wb, "Urunler");
  set_widths(ws, {14, 18, 32, 10, 10, 8, 12, 14});
  put_text(ws, 0, 0, "Stok Raporu", title);
  put_text(ws, 1, 0, created);
  put_text(ws, 2, 0,
           "Toplam kalem: " + platform::format_int(summary.value("total_items", 0LL)) +
               " | Kritik: " + platform::format_int(summary.value("critical", 0LL)) +
               " | Stok değeri: " + money(num(summary, "stock_value")) + " ₺");
  {
    const char* heads[] = {"Kod", "Barkod", "Ad", "Miktar", "Birim", "Min", "Birim ₺", "Toplam ₺"};
    for (lxw_col_t c = 0; c < 8; ++c) put_text(ws, 4, c, heads[c], header);
  }
  lxw_row_t r = 5;
  for (const Record& it : report.at("items")) {
    const double qty = num(it, "qty");
    const long long min = it.value("min", 0LL);
    lxw_format* f = is_critical(qty, min) ? critical : nullptr;
    put_text(ws, r, 0, text(it, "code"), f);
    put_text(ws, r, 1, text(it, "barcode"), f);
    put_text(ws, r, 2, text(it, "name"), f);
    put_number(ws, r, 3, qty, f);
    put_text(ws, r, 4, text(it, "unit"), f);
    put_number(ws, r, 5, static_cast<double>(min), f);
    put_number(ws, r, 6, num(it, "price"), f);
    put_number(ws, r, 7, num(it, "total"), f);
    ++r;
  }

  ws = add_sheet(wb, "Hareketler");
  set_widths(ws, {14, 14, 32, 10, 12, 12, 24});
  put_text(ws, 0, 0, "Hareket Geçmişi", title);
  put_text(ws, 1, 0, created);
  {
    const char* heads[] = {"Tarih", "Kod", "Ad", "Tip", "Miktar", "Birim ₺", "Açıklama"};
    for (lxw_col_t c = 0; c < 7; ++c) put_text(ws, 3, c, heads[c], header);
  }
  r = 4;
  for (const Record& m : report.at("movements")) {
    put_text(ws, r, 0, text(m, "date"));
    put_text(ws, r, 1, text(m, "code"));
    put_text(ws, r, 2, text(m, "name"));
    put_text(ws, r, 3, text(m, "type"));
    put_number(ws, r, 4, num(m, "qty"));
    put_number(ws, r, 5, num(m, "price"));
    put_text(ws, r, 6, text(m, "ref"));
    ++r;
  }

  file.commit();
}

}  // namespace velkora::stock
