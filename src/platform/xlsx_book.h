#pragma once
// A workbook file written with libxlsxwriter and put in place only once it is complete, and the
// checks of the library's return codes in Turkish. Shared by every workbook writer.
#include <xlsxwriter.h>

#include <filesystem>
#include <string>

namespace velkora::platform::xlsx {

// The causes a user can act on, in Turkish; the rest by the library's error number.
std::string error_text(lxw_error err);

// Throws std::runtime_error "{what}: {cause}" unless `err` is LXW_NO_ERROR.
void check(lxw_error err, const char* what);

// The workbook of one output file. It is written into a private temporary folder of its own and
// put in place by commit() through the atomic writer (flushed, renamed over the target), so that
// a failure leaves neither half a workbook nor a damaged older one. The target's folder is
// created (with its parents) when missing. Throws std::runtime_error (Turkish message).
class BookFile {
 public:
  // `constant_memory`: rows go to disk one by one and must be written top to bottom.
  explicit BookFile(const std::filesystem::path& out, bool constant_memory = false);
  ~BookFile();
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;

  lxw_workbook* book() { return wb_; }
  // Finishes the workbook and puts it at the target; the object is spent afterwards.
  void commit();

 private:
  std::filesystem::path out_, dir_;
  lxw_workbook* wb_ = nullptr;
};

}  // namespace velkora::platform::xlsx
