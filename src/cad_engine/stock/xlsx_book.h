#pragma once
// The common ground of the stock workbooks written with libxlsxwriter: a workbook in streaming
// (constant-memory) mode that appears at its target only once complete, and return codes turned
// into Turkish errors.
#include <xlsxwriter.h>

#include <filesystem>
#include <string>

namespace velkora::stock {

// One text cell (always a string cell, never read as a formula) and one number cell; throw on
// failure.
void xlsx_put_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& s, lxw_format* f = nullptr);
void xlsx_put_number(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double v, lxw_format* f = nullptr);

// A user-readable Turkish text for a libxlsxwriter error.
std::string workbook_error_text(lxw_error err);
// Throws std::runtime_error("<what>: <error text>") unless `err` is LXW_NO_ERROR.
void check_xlsx(lxw_error err, const char* what);

// A workbook written row by row into a private temporary folder of its own and then put in place
// through the atomic writer (flushed, renamed over the target), so that a failure leaves neither
// half a workbook nor a damaged older one. The target's folder is created when missing.
class WorkbookFile {
 public:
  // Throws std::runtime_error (Turkish) when the folder or the workbook cannot be made.
  explicit WorkbookFile(const std::filesystem::path& out);
  ~WorkbookFile();
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  lxw_workbook* book() { return wb_; }
  // A new sheet; throws when the workbook refuses it.
  lxw_worksheet* add_sheet(const char* name);
  // Closes the workbook and puts it at its target; throws on failure.
  void commit();

 private:
  std::filesystem::path out_, dir_;
  lxw_workbook* wb_ = nullptr;
};

}  // namespace velkora::stock
