#pragma once
// A workbook as plain data, and its writer. A report first turns its input into this model, where
// every value is checked and every number is finite, and only then writes it with libxlsxwriter,
// so that bad input fails before any file exists and the writing itself only meets the library's
// own failures (each return code is checked).
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkora::reports::xlsx {

// Look of a cell. Colours are 0xRRGGBB; black is an ordinary colour here (the writer maps it to
// the library's own black, since 0 means "no colour" there).
struct CellStyle {
  bool bold = false;
  bool italic = false;
  double size = 0;        // points; 0: the workbook's default
  std::string font;       // face; empty: the workbook's default
  std::optional<std::uint32_t> color, fill;  // text colour, solid fill
  enum class HAlign { None, Left, Center, Right } halign = HAlign::None;
  bool vcenter = false;
  std::optional<std::uint32_t> border;  // thin line on all four sides, in this colour
  std::string num_format;               // empty: general

  auto operator<=>(const CellStyle&) const = default;
};

struct Cell {
  enum class Kind { Blank, Text, Number, Formula };
  std::uint32_t row = 0;
  std::uint16_t col = 0;
  Kind kind = Kind::Blank;
  std::string text;   // Text; Formula: the formula ("=SUM(E2:E3)")
  double number = 0;  // Number; Formula: its computed result, stored with it
  CellStyle style;
};

struct Merge {  // one row, columns first..last, holding a text
  std::uint32_t row = 0;
  std::uint16_t first = 0, last = 0;
  std::string text;
  CellStyle style;
};

struct Range {
  std::uint32_t first_row = 0;
  std::uint16_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint16_t last_col = 0;
};

struct Sheet {
  std::string name;
  std::vector<double> widths;  // from column A
  std::vector<Cell> cells;
  std::vector<Merge> merges;
  std::optional<std::uint32_t> freeze_rows;  // rows kept in view at the top
  std::optional<Range> filter;

  // Adders; a number that is not finite is refused with std::invalid_argument, bytes that are no
  // UTF-8 and control characters XML cannot carry become U+FFFD, and texts longer than a cell
  // holds are cut at a character boundary.
  void text(std::uint32_t row, std::uint16_t col, const std::string& s, const CellStyle& st = {});
  void number(std::uint32_t row, std::uint16_t col, double v, const CellStyle& st = {});
  void formula(std::uint32_t row, std::uint16_t col, const std::string& f, double result, const CellStyle& st = {});
  void blank(std::uint32_t row, std::uint16_t col, const CellStyle& st);
  void merge(std::uint32_t row, std::uint16_t first, std::uint16_t last, const std::string& s, const CellStyle& st);
};

struct Book {
  std::string title, author;  // document properties
  std::vector<Sheet> sheets;  // in order
};

// Writes `book` to `out` (folder created when missing, file replaced only once complete). Throws
// std::runtime_error (Turkish message) on failure; no file is left behind then.
void write_book(const std::filesystem::path& out, const Book& book);

}  // namespace velkora::reports::xlsx
