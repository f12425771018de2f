#include "cad_engine/reports/sheet_model.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/text_forms.h"

namespace velkora::reports::xlsx {

namespace {

// The causes a user can act on, in Turkish; the rest by the library's error number.
std::string error_text(lxw_error err) {
  switch (err) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "bellek yetersiz";
    case LXW_ERROR_CREATING_XLSX_FILE: return "dosya oluşturulamadı";
    case LXW_ERROR_CREATING_TMPFILE: return "geçici dosya oluşturulamadı";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "ZIP dosyası yazılamadı";
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return "sayfa adı zaten kullanılıyor";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "metin hücre sınırından uzun";
    default: return "xlsxwriter hata kodu " + platform::format_int(static_cast<int>(err));
  }
}

void check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + error_text(err));
}

// The workbook of one output file, written into a private temporary folder and put in place by
// commit() through the atomic writer, so that a failure leaves neither half a workbook nor a
// damaged older one.
class BookFile {
 public:
  explicit BookFile(const std::filesystem::path& out) : out_(out) {
    std::error_code ec;
    const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error("Klasör oluşturulamadı: " + folder.string());
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velkora-xlsx-XXXXXX").string();
    if (ec || !::mkdtemp(tmpl.data())) throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
    dir_ = tmpl;
    lxw_workbook_options opts{};
    opts.tmpdir = const_cast<char*>(dir_.c_str());
    wb_ = workbook_new_opt((dir_ / "book.xlsx").c_str(), &opts);
    if (!wb_) {
      std::filesystem::remove_all(dir_, ec);
      throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
    }
  }
  ~BookFile() {
    if (wb_) workbook_close(wb_);  // after a failure: frees the book; its folder goes below
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;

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

// The most bytes a cell's text may hold; the cut never splits a UTF-8 sequence.
constexpr std::size_t kMaxCellBytes = 32767;

std::string clipped(const std::string& s) {
  if (s.size() <= kMaxCellBytes) return s;
  std::size_t n = kMaxCellBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

double finite(double v) {
  if (!std::isfinite(v)) throw std::invalid_argument("Hücreye sonlu olmayan sayı yazılamaz.");
  return v;
}

// 0 is "no colour" to libxlsxwriter; black has a value of its own.
lxw_color_t colour(std::uint32_t rgb) {
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb);
}

// One library format per distinct look: a sheet of many rows needs only a handful.
class Formats {
 public:
  explicit Formats(lxw_workbook* wb) : wb_(wb) {}

  lxw_format* get(const CellStyle& s) {
    if (s == CellStyle{}) return nullptr;
    if (auto it = cache_.find(s); it != cache_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    if (!f) throw std::runtime_error("Hücre biçimi oluşturulamadı");
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.size > 0) format_set_font_size(f, s.size);
    if (!s.font.empty()) format_set_font_name(f, s.font.c_str());
    if (s.color) format_set_font_color(f, colour(*s.color));
    if (s.fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, colour(*s.fill));
    }
    switch (s.halign) {
      case CellStyle::HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
      case CellStyle::HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
      case CellStyle::HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
      case CellStyle::HAlign::None: break;
    }
    if (s.vcenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (s.border) {
      format_set_border(f, LXW_BORDER_THIN);
      format_set_border_color(f, colour(*s.border));
    }
    if (!s.num_format.empty()) format_set_num_format(f, s.num_format.c_str());
    cache_.emplace(s, f);
    return f;
  }

 private:
  lxw_workbook* wb_;
  std::map<CellStyle, lxw_format*> cache_;
};

void write_sheet(lxw_workbook* wb, Formats& formats, const Sheet& sheet) {
  lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
  if (!ws) throw std::runtime_error("Sayfa eklenemedi: " + sheet.name);
  for (std::size_t c = 0; c < sheet.widths.size(); ++c)
    check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), sheet.widths[c], nullptr),
          "Sütun genişliği ayarlanamadı");
  for (const Cell& cell : sheet.cells) {
    lxw_format* f = formats.get(cell.style);
    switch (cell.kind) {
      case Cell::Kind::Blank: check(worksheet_write_blank(ws, cell.row, cell.col, f), "Hücre yazılamadı"); break;
      case Cell::Kind::Text:
        check(worksheet_write_string(ws, cell.row, cell.col, cell.text.c_str(), f), "Hücre yazılamadı");
        break;
      case Cell::Kind::Number: check(worksheet_write_number(ws, cell.row, cell.col, cell.number, f), "Hücre yazılamadı"); break;
      case Cell::Kind::Formula:
        check(worksheet_write_formula_num(ws, cell.row, cell.col, cell.text.c_str(), f, cell.number),
              "Formül yazılamadı");
        break;
    }
  }
  for (const Merge& m : sheet.merges)
    check(worksheet_merge_range(ws, m.row, m.first, m.row, m.last, m.text.c_str(), formats.get(m.style)),
          "Hücreler birleştirilemedi");
  if (sheet.freeze_rows) worksheet_freeze_panes(ws, *sheet.freeze_rows, 0);
  if (sheet.filter)
    check(worksheet_autofilter(ws, sheet.filter->first_row, sheet.filter->first_col, sheet.filter->last_row,
                               sheet.filter->last_col),
          "Süzgeç eklenemedi");
}

}  // namespace

void Sheet::text(std::uint32_t row, std::uint16_t col, const std::string& s, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Text, clipped(s), 0, st});
}
void Sheet::number(std::uint32_t row, std::uint16_t col, double v, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Number, {}, finite(v), st});
}
void Sheet::formula(std::uint32_t row, std::uint16_t col, const std::string& f, double result, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Formula, f, finite(result), st});
}
void Sheet::blank(std::uint32_t row, std::uint16_t col, const CellStyle& st) {
  cells.push_back({row, col, Cell::Kind::Blank, {}, 0, st});
}
void Sheet::merge(std::uint32_t row, std::uint16_t first, std::uint16_t last, const std::string& s, const CellStyle& st) {
  merges.push_back({row, first, last, clipped(s), st});
}

void write_book(const std::filesystem::path& out, const Book& book) {
  BookFile file(out);
  lxw_workbook* wb = file.book();
  lxw_doc_properties props{};
  props.title = const_cast<char*>(book.title.c_str());
  props.author = const_cast<char*>(book.author.c_str());
  check(workbook_set_properties(wb, &props), "Belge özellikleri yazılamadı");
  Formats formats(wb);
  for (const Sheet& sheet : book.sheets) write_sheet(wb, formats, sheet);
  file.commit();
}

}  // namespace velkora::reports::xlsx
