/*
 * Builds a workbook in a temporary folder of its own and hands the finished bytes to the atomic
 * writer. The constructor makes the folder and opens the book, the cell helpers fill its sheets,
 * and commit closes it and copies the result out. The pointer wb_ carries the state: it is set
 * while the library's book is open and null once commit has taken it, so the book is closed only
 * once.
 */
#include "cad_engine/stock/xlsx_book.h"

#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora::stock {

namespace {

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
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "metin hücre sınırından uzun (en çok 32767 karakter)";
    default: return "xlsxwriter hata kodu " + platform::format_int(static_cast<int>(err));
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_xHHHH_" at s[i], as readers of the format decode it.
bool escape_at(std::string_view s, std::size_t i) {
  // The length test comes first because the later ones index up to i + 6. At i = 0, the seven
  // characters of "_x0041_" just pass it.
  if (i + 7 > s.size() || s[i] != '_' || (s[i + 1] != 'x' && s[i + 1] != 'X') || s[i + 6] != '_') return false;
  for (std::size_t k = 2; k < 6; ++k)
    if (!is_hex(s[i + k])) return false;
  return true;
}

lxw_color_t lxw_color(std::uint32_t rgb) { return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb; }

}  // namespace

// XML 1.0 admits tab, line feed and carriage return among the control characters; the rest
// (and bytes that are no UTF-8) would make the sheet unreadable for Excel.
std::string xlsx_cell_text(std::string_view s) {
  std::string out = platform::sanitize_utf8(s);
  std::string clean;
  clean.reserve(out.size());
  // The closing underscore of one escape can open the next, so each position is tested on its own.
  // "_x0041_x0042_" matches at 0 and at 6 and becomes "_x005F_x0041_x005F_x0042_".
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char ch = out[i];
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters, which would break up multi-byte letters.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') clean += "\xEF\xBF\xBD";
    else if (ch == '_' && escape_at(out, i)) clean += "_x005F_";  // the underscore itself, escaped
    else clean += ch;
  }
  return clean;
}

bool xlsx_text_needs_escape(std::string_view s) {
  for (std::size_t i = s.find('_'); i != std::string_view::npos; i = s.find('_', i + 1))
    if (escape_at(s, i)) return true;
  return false;
}

void xlsx_check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + workbook_error_text(err));
}

XlsxBook::XlsxBook(const std::filesystem::path& out, bool constant_memory) : out_(out) {
  std::error_code ec;
  const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder))
    throw std::runtime_error("Klasör oluşturulamadı: " + folder.string());
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velkora-xlsx-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs a writable string. ec is tested first, so no
  // folder is made when the temporary directory is unknown.
  if (ec || !::mkdtemp(tmpl.data())) throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  dir_ = tmpl;
  lxw_workbook_options opts{};
  opts.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
  opts.tmpdir = const_cast<char*>(dir_.c_str());
  wb_ = workbook_new_opt((dir_ / "book.xlsx").c_str(), &opts);
  if (!wb_) {
    // The destructor does not run when a constructor throws, so the folder is removed here.
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  }
}

XlsxBook::~XlsxBook() {
  if (wb_) workbook_close(wb_);  // after a failure: frees the book; its folder goes below
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

lxw_worksheet* XlsxBook::add_sheet(const char* name) {
  lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
  if (!ws) throw std::runtime_error(std::string("Sayfa eklenemedi: ") + name);
  return ws;
}

lxw_format* XlsxBook::format(const XlsxStyle& s) {
  if (auto it = formats_.find(s); it != formats_.end()) return it->second;
  lxw_format* f = workbook_add_format(wb_);
  if (!f) throw std::runtime_error("Hücre biçimi oluşturulamadı");
  if (s.bold) format_set_bold(f);
  if (s.italic) format_set_italic(f);
  if (!s.font_name.empty()) format_set_font_name(f, s.font_name.c_str());
  // Tests whether a colour was given, not its value, so black (0x000000) is set too.
  if (s.font_color) format_set_font_color(f, lxw_color(*s.font_color));
  if (s.font_size > 0.0) format_set_font_size(f, s.font_size);
  if (s.fill) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, lxw_color(*s.fill));
  }
  if (!s.num_format.empty()) format_set_num_format(f, s.num_format.c_str());
  if (s.align != LXW_ALIGN_NONE) format_set_align(f, s.align);
  if (s.valign != LXW_ALIGN_NONE) format_set_align(f, s.valign);
  if (s.wrap) format_set_text_wrap(f);
  if (s.border_color) {
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, lxw_color(*s.border_color));
  }
  formats_.emplace(s, f);
  return f;
}

void XlsxBook::commit() {
  lxw_workbook* wb = wb_;
  // Given up before the close, which frees the book even when it fails; otherwise the throw below
  // would lead the destructor to close it again. No sheet or format may be used from here on.
  wb_ = nullptr;
  xlsx_check(workbook_close(wb), "Çalışma kitabı yazılamadı");
  std::ifstream in(dir_ / "book.xlsx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves bytes empty and the stream failed, and stops here
  // before an empty file replaces the older one.
  if (!in.good() && !in.eof()) throw std::runtime_error("Çalışma kitabı okunamadı: " + out_.string());
  platform::write_file_atomic(out_, bytes);
}

std::string xlsx_card_error(std::string_view code, std::string_view name, std::string_view cause) {
  constexpr std::size_t kShown = 80;
  auto shown = [](std::string_view s) {
    std::string out = platform::cut_code_points(platform::sanitize_utf8(s), kShown);
    if (out.size() < s.size()) out += "…";
    return out;
  };
  return "Kart yazılamadı (Kod: «" + shown(code) + "», Ad: «" + shown(name) + "»): " + std::string(cause);
}

void xlsx_set_widths(lxw_worksheet* ws, const std::vector<double>& widths) {
  for (std::size_t c = 0; c < widths.size(); ++c)
    xlsx_check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr),
               "Sütun genişliği ayarlanamadı");
}

void xlsx_put_text(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, std::string_view s, lxw_format* f) {
  // A NUL inside the text has become U+FFFD here, so the C string passed on is not cut short.
  const std::string text = xlsx_cell_text(s);
  xlsx_check(worksheet_write_string(ws, r, c, text.c_str(), f), "Hücre yazılamadı");
}

void xlsx_put_number(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double v, lxw_format* f) {
  xlsx_check(worksheet_write_number(ws, r, c, std::isfinite(v) ? v : 0.0, f), "Hücre yazılamadı");
}

void xlsx_put_formula(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const std::string& formula, double value,
                      lxw_format* f) {
  xlsx_check(worksheet_write_formula_num(ws, r, c, formula.c_str(), f, std::isfinite(value) ? value : 0.0),
             "Formül yazılamadı");
}

std::string xlsx_column_name(lxw_col_t c) {
  std::string name;
  // The letters have no zero, hence the n - 1 at each step, and they come out last first, hence
  // the insert at the front. For c = 27, n = 28 gives 27 % 26 = 1, "B", then n = 1 gives "A", so
  // the name is "AB".
  for (unsigned n = static_cast<unsigned>(c) + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

}  // namespace velkora::stock
