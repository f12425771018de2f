#include "cad_engine/stock/xlsx_book.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/text_forms.h"

namespace velkora::stock {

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

void check_xlsx(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + workbook_error_text(err));
}

void xlsx_put_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& s, lxw_format* f) {
  check_xlsx(worksheet_write_string(ws, row, col, s.c_str(), f), "Hücre yazılamadı");
}

void xlsx_put_number(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, double v, lxw_format* f) {
  check_xlsx(worksheet_write_number(ws, row, col, v, f), "Hücre yazılamadı");
}

WorkbookFile::WorkbookFile(const std::filesystem::path& out) : out_(out) {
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
  if (!wb_) {
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  }
}

WorkbookFile::~WorkbookFile() {
  if (wb_) workbook_close(wb_);  // after a failure: frees the book; its folder goes below
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

lxw_worksheet* WorkbookFile::add_sheet(const char* name) {
  lxw_worksheet* ws = workbook_add_worksheet(wb_, name);
  if (!ws) throw std::runtime_error(std::string("Sayfa eklenemedi: ") + name);
  return ws;
}

void WorkbookFile::commit() {
  lxw_workbook* wb = wb_;
  wb_ = nullptr;
  check_xlsx(workbook_close(wb), "Çalışma kitabı yazılamadı");
  std::ifstream in(dir_ / "book.xlsx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("Çalışma kitabı okunamadı: " + out_.string());
  platform::write_file_atomic(out_, bytes);
}

}  // namespace velkora::stock
