#include "cad_engine/stock/bulk_files.h"

#include <fstream>
#include <system_error>

#include "cad_engine/stock/csv_text.h"
#include "cad_engine/stock/stock_bulk.h"
#include "cad_engine/stock/xlsx_book.h"
#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora::stock {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = std::size(_EXPORT_COLUMNS);

using Kind = BulkFileError::Kind;

// The whole file, refused before reading when it is larger than the limit.
std::string read_text_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) throw BulkFileError(Kind::unreadable, "Dosya bulunamadı: " + p.string());
  const std::uintmax_t size = fs::file_size(p, ec);
  if (ec) throw BulkFileError(Kind::unreadable, "Dosya açılamadı: " + p.string());
  if (size > kBulkTextFileMaxBytes)
    throw BulkFileError(Kind::unreadable, "Dosya çok büyük: " + p.string() + " (" + platform::format_uint(size) +
                                              " bayt, en çok " + platform::format_uint(kBulkTextFileMaxBytes) + ")");
  std::ifstream in(p, std::ios::binary);
  if (!in) throw BulkFileError(Kind::unreadable, "Dosya açılamadı: " + p.string());
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size) || in.bad())
    throw BulkFileError(Kind::unreadable, "Dosya okunamadı: " + p.string());
  return bytes;
}

void require_utf8(std::string_view bytes, std::size_t offset_base) {
  const std::size_t bad = platform::first_invalid_utf8(bytes);
  if (bad == std::string_view::npos) return;
  static const char* hex = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(bytes[bad]);
  const std::string byte = std::string("0x") + hex[b >> 4] + hex[b & 15];
  throw BulkFileError(Kind::not_utf8, "konum " + platform::format_uint(bad + offset_base) + " (" + byte +
                                          " baytı) geçerli bir UTF-8 dizisi değil");
}

Record cell_value(const platform::XlsxCell& c) {
  using K = platform::XlsxCell::Kind;
  switch (c.kind) {
    case K::number:
      if (c.integral && c.number >= -9.2e18 && c.number <= 9.2e18) return static_cast<std::int64_t>(c.number);
      return c.number;
    case K::boolean:
      return c.number != 0.0;
    default:
      return c.text;  // texts, dates in ISO form, error texts
  }
}

bool blank(const platform::XlsxCell& c) {
  return c.kind == platform::XlsxCell::Kind::text && trim_text(c.text).empty();
}

double export_number(const Record& rec, const char* key) { return bulk_fractional(rec.value(key, Record())); }

}  // namespace

std::vector<Record> bulk_rows_from_sheet(const platform::XlsxSheet& sheet) {
  std::vector<Record> out;
  if (sheet.rows.empty()) return out;
  // The header is the sheet's first row, whatever it holds (an empty first row names nothing).
  std::vector<std::string> names;
  std::size_t first_data = 0;
  if (sheet.rows.front().index == 0) {
    const auto& cells = sheet.rows.front().cells;
    names.assign(cells.empty() ? 0 : cells.back().column + 1, std::string());
    for (const auto& c : cells) names[c.column] = trim_text(value_text(cell_value(c)));
    first_data = 1;
  }
  out.reserve(sheet.rows.size() - first_data);
  for (std::size_t i = first_data; i < sheet.rows.size(); ++i) {
    const auto& cells = sheet.rows[i].cells;
    bool any = false;
    for (const auto& c : cells) any = any || !blank(c);
    if (!any) continue;
    // Positions up to the row's last cell and the header's last name; cells the row lacks in
    // between are empty values.
    const std::size_t reach = std::min<std::size_t>(names.size(), cells.back().column + 1);
    Record rec = Record::object();
    std::size_t k = 0;
    for (std::size_t col = 0; col < reach; ++col) {
      while (k < cells.size() && cells[k].column < col) ++k;
      rec[names[col]] = k < cells.size() && cells[k].column == col ? cell_value(cells[k]) : Record();
    }
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<Record> read_bulk_xlsx(const fs::path& file) {
  return bulk_rows_from_sheet(platform::read_xlsx_active_sheet(file));
}

std::vector<Record> bulk_rows_from_csv(std::string_view bytes) {
  std::size_t skipped = 0;
  if (bytes.substr(0, kBom.size()) == kBom) {
    bytes.remove_prefix(kBom.size());
    skipped = kBom.size();
  }
  require_utf8(bytes, skipped);
  const auto rows = parse_csv(bytes, detect_csv_dialect(bytes));
  std::vector<Record> out;
  if (rows.empty()) return out;
  const std::vector<std::string>& names = rows.front();
  out.reserve(rows.size() - 1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    Record rec = Record::object();
    const std::size_t n = std::min(names.size(), rows[i].size());
    for (std::size_t k = 0; k < n; ++k) rec[names[k]] = rows[i][k];
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<Record> read_bulk_csv(const fs::path& file) { return bulk_rows_from_csv(read_text_file(file)); }

std::vector<Record> bulk_rows_from_json(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom)
    throw BulkFileError(Kind::invalid_json,
                        "dosya bayt sırası işaretiyle (BOM) başlıyor; JSON dosyası BOM'suz UTF-8 olmalı");
  require_utf8(bytes, 0);
  Record doc;
  try {
    platform::JsonReadOptions opts;
    opts.skip_bom = false;
    doc = platform::json_parse_parallel(bytes, opts);  // large stocks run to many megabytes
  } catch (const platform::JsonParseError& e) {
    throw BulkFileError(Kind::invalid_json, e.what());
  }
  const Record* list = &doc;
  if (doc.is_object() && doc.contains("items")) {
    list = &doc["items"];
  } else if (!doc.is_array()) {
    throw BulkFileError(Kind::not_rows, "İçerik, her ürünün bir nesne olduğu bir liste ya da "
                                        "{\"items\": [...]} biçiminde bir nesne olmalı.");
  }
  if (!list->is_array()) throw BulkFileError(Kind::items_not_a_list, "Nesnelerden oluşan bir liste bekleniyordu.");
  return std::vector<Record>(list->begin(), list->end());
}

std::vector<Record> read_bulk_json(const fs::path& file) { return bulk_rows_from_json(read_text_file(file)); }

void write_bulk_xlsx(const fs::path& file, const std::vector<Record>& records) {
  // A text holding a literal escape goes into the shared string table, the only place where
  // every reader undoes its escape; such files are rare, so the rest stay streamed.
  bool shared_strings = false;
  for (const Record& rec : records) {
    for (const char* key : _EXPORT_COLUMNS) {
      const auto it = rec.find(key);
      if (it != rec.end() && it->is_string() && xlsx_text_needs_escape(it->get_ref<const std::string&>()))
        shared_strings = true;
    }
    if (shared_strings) break;
  }
  XlsxBook book(file, /*constant_memory=*/!shared_strings);
  lxw_worksheet* ws = book.add_sheet("Depo");
  for (lxw_col_t c = 0; c < kColumns; ++c) xlsx_put_text(ws, 0, c, _EXPORT_HEADERS_TR[c]);
  lxw_row_t r = 1;
  for (const Record& rec : records) {
    try {
      for (lxw_col_t c = 0; c < kColumns; ++c) {
        const char* key = _EXPORT_COLUMNS[c];
        const Record& v = rec.value(key, Record());
        if (v.is_number()) xlsx_put_number(ws, r, c, export_number(rec, key));
        else xlsx_put_text(ws, r, c, value_text(v));
      }
    } catch (const std::runtime_error& e) {
      // One card stops the whole file (a text above the cell limit): say which one.
      throw std::runtime_error(xlsx_card_error(field_text(rec, "code"), field_text(rec, "name"), e.what()));
    }
    ++r;
  }
  book.commit();
}

std::string bulk_csv_text(const std::vector<Record>& records) {
  std::string out(kBom);
  out += csv_line(std::vector<std::string>(std::begin(_EXPORT_HEADERS_TR), std::end(_EXPORT_HEADERS_TR)));
  std::vector<std::string> fields(kColumns);
  for (const Record& rec : records) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      const char* key = _EXPORT_COLUMNS[c];
      if (std::string_view(key) == "min") fields[c] = platform::format_int(bulk_whole(rec.value(key, Record())));
      else if (std::string_view(key) == "price" || std::string_view(key) == "qty")
        fields[c] = platform::format_shortest(export_number(rec, key));
      else fields[c] = field_text(rec, key);
    }
    out += csv_line(fields);
  }
  return out;
}

std::string bulk_json_text(const std::vector<Record>& records) { return platform::json_dump(Record(records), 2); }

void write_bulk_csv(const fs::path& file, const std::vector<Record>& records) {
  const std::string text = bulk_csv_text(records);
  platform::write_file_atomic(file, text);
}

void write_bulk_json(const fs::path& file, const std::vector<Record>& records) {
  const std::string text = bulk_json_text(records);
  platform::write_file_atomic(file, text);
}

}  // namespace velkora::stock
