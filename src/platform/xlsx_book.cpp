/*
 * Builds a workbook in a temporary folder and copies the finished bytes to the target. The
 * constructor makes both folders and opens the book, the caller fills it through book(), and
 * commit() closes it, reads it back and passes it to the atomic writer. Without commit() the
 * destructor closes the book and the target is not touched; either way it deletes the temporary
 * folder.
 */
#include "platform/xlsx_book.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/text_forms.h"

namespace velkora::platform::xlsx {

std::string error_text(lxw_error err) {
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
    default: return "xlsxwriter hata kodu " + format_int(static_cast<int>(err));
  }
}

void check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + error_text(err));
}

BookFile::BookFile(const std::filesystem::path& out, bool constant_memory) : out_(out) {
  std::error_code ec;
  // A bare file name has an empty parent path, so the current folder stands in.
  const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder))
    throw std::runtime_error("Klasör oluşturulamadı: " + folder.string());
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velkora-xlsx-XXXXXX").string();
  // mkdtemp writes the generated name over the X's in place, which is why `tmpl` is a modifiable
  // string and becomes dir_ only afterwards.
  if (ec || !::mkdtemp(tmpl.data())) throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  dir_ = tmpl;
  lxw_workbook_options opts{};
  opts.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
  // Puts the library's own temporary files into the same folder, so that one remove_all clears
  // them too.
  opts.tmpdir = const_cast<char*>(dir_.c_str());
  wb_ = workbook_new_opt((dir_ / "book.xlsx").c_str(), &opts);
  if (!wb_) {
    // The destructor does not run for a constructor that throws, so the folder has to be removed
    // here.
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error("Çalışma kitabı oluşturulamadı: " + out.string());
  }
}

BookFile::~BookFile() {
  if (wb_) workbook_close(wb_);  // after a failure: frees the book; its folder goes below
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void BookFile::commit() {
  lxw_workbook* wb = wb_;
  // Cleared before closing, because workbook_close frees the book even when it reports an error;
  // the destructor must not close it a second time.
  wb_ = nullptr;
  check(workbook_close(wb), "Çalışma kitabı yazılamadı");
  std::ifstream in(dir_ / "book.xlsx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("Çalışma kitabı okunamadı: " + out_.string());
  write_file_atomic(out_, bytes);
}

}  // namespace velkora::platform::xlsx
