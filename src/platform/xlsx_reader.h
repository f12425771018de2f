#pragma once
// A small read-only XLSX reader: the stored cell values of one worksheet of a workbook written by
// any spreadsheet program (Excel, LibreOffice, libxlsxwriter, ...). Formulas are not evaluated:
// a formula cell gives the value last calculated and saved in the file. No styles, widths or
// other sheets are kept in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkora::platform {

// A workbook that cannot be read: not a ZIP archive, a missing or damaged part, XML that does not
// parse, a part or a sheet above the reader's limits. The message is Turkish and names the part.
class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One stored cell that holds a value (cells without a value are not listed).
struct XlsxCell {
  enum class Kind : std::uint8_t {
    text,     // shared, inline or formula string; `text`
    number,   // `number`; `integral` when the stored literal has no fraction or exponent
    boolean,  // `number` is 1 or 0
    date,     // a number under a date or time format: `number` the serial, `text` its ISO form
              // "YYYY-MM-DD HH:MM:SS" (time-only formats "HH:MM:SS"; ".ffffff" when not whole)
    error,    // `text`, e.g. "#N/A", "#DIV/0!"
  };
  std::uint32_t column = 0;  // 0 for column A
  Kind kind = Kind::text;
  bool integral = false;
  double number = 0.0;
  std::string text;  // UTF-8, with the _xHHHH_ escapes of the file format decoded
};

// One row of the sheet that holds at least one cell with a value.
struct XlsxRow {
  std::uint32_t index = 0;       // 0 for the sheet's first row
  std::vector<XlsxCell> cells;   // ascending columns, each column at most once
};

struct XlsxSheet {
  std::string name;
  std::vector<XlsxRow> rows;     // ascending row indices; empty rows are left out
};

// What a workbook may cost before it is refused. Checked against the sizes the archive declares,
// before anything is expanded, so that a small file cannot claim gigabytes of memory.
struct XlsxLimits {
  std::uint64_t max_part_bytes = std::uint64_t{128} << 20;  // uncompressed size of one XML part
  std::uint64_t max_cells = 10'000'000;                     // cells with a value in the sheet
  // The text of all cells together, as decoded. One shared string may be referenced by every
  // cell of the sheet, so a small file could otherwise expand into gigabytes of copies; this
  // bound is the size a CSV or JSON import file may have.
  std::uint64_t max_text_bytes = std::uint64_t{256} << 20;
};

// The active sheet of the workbook `file` (the sheet that was selected when it was saved; the
// first one when the workbook names none, or when the active one is not a worksheet). Throws
// XlsxError on every failure. `progress`, when set, is told now and then how far the sheet has
// been read (0..1); it may throw to stop the reading.
XlsxSheet read_xlsx_active_sheet(const std::filesystem::path& file, const XlsxLimits& limits = {},
                                 const std::function<void(double)>& progress = {});

// The ISO form of a spreadsheet date serial (1900 or 1904 date system); `time_only` gives the
// time of day alone. Empty for serials outside the years 1..9999.
std::string xlsx_serial_to_iso(double serial, bool date1904, bool time_only = false);

// Whether a number format code shows dates or times ("dd.mm.yyyy", "[h]:mm", "m/d/yy h:mm AM/PM"),
// looking past quoted literals, escaped characters, fills, paddings and bracketed colours or
// locales.
bool xlsx_format_is_date(const std::string& format_code);

// The text with every _xHHHH_ escape replaced by its UTF-16 unit (pairs joined; a lone surrogate
// becomes U+FFFD); "_x005F_" stands for a literal underscore.
std::string xlsx_unescape(const std::string& text);

}  // namespace velkora::platform
