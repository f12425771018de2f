#pragma once
// A libxlsxwriter workbook as the program's writers use it: written into a private temporary
// folder and put in place through the atomic writer only when complete, every return code turned
// into an exception with a Turkish message, cell formats made from small style records.
// Kept in this library because it is the one linked with libxlsxwriter.
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace velkora::stock {

// Throws std::runtime_error("<what>: <cause>") when `err` is not LXW_NO_ERROR.
void xlsx_check(lxw_error err, const char* what);

// The look of a cell. Colours are 0xRRGGBB; black is a real colour here (libxlsxwriter reads
// 0x000000 as "no colour", so it is passed on as LXW_COLOR_BLACK).
struct XlsxStyle {
  bool bold = false;
  bool italic = false;
  std::string font_name;  // "" the workbook's default face
  std::optional<std::uint32_t> font_color;
  std::optional<std::uint32_t> fill;  // solid fill
  std::string num_format;             // "" general
  std::uint8_t align = LXW_ALIGN_NONE;
  std::uint8_t valign = LXW_ALIGN_NONE;
  bool wrap = false;
  std::optional<std::uint32_t> border_color;  // thin border on all four sides
  double font_size = 0.0;                     // 0: the workbook's default

  auto key() const {
    return std::tie(bold, italic, font_name, font_color, fill, num_format, align, valign, wrap, border_color,
                    font_size);
  }
  bool operator<(const XlsxStyle& o) const { return key() < o.key(); }
};

class XlsxBook {
 public:
  // Creates the folder of `out` (with missing parents) and the workbook in a temporary folder.
  // `constant_memory`: rows go to disk one by one (each sheet must then be written top to bottom,
  // one sheet after the other). Throws std::runtime_error when either cannot be made.
  explicit XlsxBook(const std::filesystem::path& out, bool constant_memory = true);
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  lxw_workbook* book() { return wb_; }

  lxw_worksheet* add_sheet(const char* name);
  // The format of a style, made once per distinct style.
  lxw_format* format(const XlsxStyle& style);

  // Closes the workbook and puts it at `out`, replacing an older file; throws on failure.
  void commit();

 private:
  std::filesystem::path out_, dir_;
  lxw_workbook* wb_ = nullptr;
  std::map<XlsxStyle, lxw_format*> formats_;
};

// What a text cell holds of `s`: invalid UTF-8 and the control characters XML cannot carry (all
// but tab, line feed and carriage return) become U+FFFD, and a literal "_xHHHH_" (x or X, four
// hex digits) is escaped as "_x005F_xHHHH_", so that readers, which decode those escapes, give
// the text back as it was (libxlsxwriter passes them through unchanged).
std::string xlsx_cell_text(std::string_view s);
// True when `s` holds a literal "_xHHHH_", which xlsx_cell_text escapes. Such a text should go
// into the shared string table: some readers (openpyxl) undo the escape only there, not in
// inline strings, which a workbook written in constant-memory mode uses.
bool xlsx_text_needs_escape(std::string_view s);
// The message of a card's row that could not be written: "Kart yazılamadı (Kod: «…», Ad: «…»): "
// and the cause, so that the user finds the card. Long codes and names are cut to 80 characters.
std::string xlsx_card_error(std::string_view code, std::string_view name, std::string_view cause);
// Column widths from column 0 on.
void xlsx_set_widths(lxw_worksheet* ws, const std::vector<double>& widths);
// Text cells: invalid UTF-8 and characters XML cannot carry become U+FFFD, so that a name taken
// from a drawing or a file system never makes the workbook unreadable. An empty text writes a
// blank cell (kept only when it has a format).
void xlsx_put_text(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, std::string_view s, lxw_format* f = nullptr);
// Number cells; a value that is not finite is written as 0 (a workbook cell cannot hold it).
void xlsx_put_number(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double v, lxw_format* f = nullptr);
// A formula with the result it computes, so that readers of cached values see it.
void xlsx_put_formula(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const std::string& formula, double value,
                      lxw_format* f = nullptr);
// The column letters of a zero-based column index: 0 -> "A", 25 -> "Z", 26 -> "AA".
std::string xlsx_column_name(lxw_col_t c);

}  // namespace velkora::stock
