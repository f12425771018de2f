#include "cad_engine/stock/bulk_files.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <unordered_map>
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
  // The error code overloads keep filesystem failures from throwing their own exception type, so
  // callers see BulkFileError instead.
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
  // The size was taken before opening, so a file that shrank in between is refused here; one that
  // grew is read only up to the earlier size.
  if (in.gcount() != static_cast<std::streamsize>(size) || in.bad())
    throw BulkFileError(Kind::unreadable, "Dosya okunamadı: " + p.string());
  return bytes;
}

// offset_base is the number of bytes already cut from the front, so the reported position counts
// from the start of the file: index 5 after a 3-byte mark is reported as 8.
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
      // The bounds lie just inside the 64-bit range (about 9.22e18), because converting a double
      // outside that range is undefined. Larger whole numbers stay doubles.
      if (c.integral && c.number >= -9.2e18 && c.number <= 9.2e18) return static_cast<std::int64_t>(c.number);
      return c.number;
    case K::boolean:
      return c.number != 0.0;
    default:
      return c.text;  // texts, dates in ISO form, error texts
  }
}

// Only text can be blank, so a row holding just a 0 or a false still counts as data.
bool blank(const platform::XlsxCell& c) {
  return c.kind == platform::XlsxCell::Kind::text && trim_text(c.text).empty();
}

double export_number(const Record& rec, const char* key) { return bulk_fractional(rec.value(key, Record())); }

// The columns of a header as records name them: each distinct name once, in the order of its
// first column; a repeated name takes the value of its last column within the row's reach. Made
// once per file, so that filling a row costs its cells and its names, not names times names.
class HeaderLayout {
 public:
  explicit HeaderLayout(const std::vector<std::string>& names) {
    std::unordered_map<std::string, std::size_t> slot_of;
    slot_of.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
      const auto [it, fresh] = slot_of.emplace(names[c], slots_.size());
      if (fresh) {
        if (is_card_field_name(names[c])) card_slots_.push_back(slots_.size());
        slots_.push_back({names[c], {}});
      }
      slots_[it->second].columns.push_back(c);
    }
  }

  // The record of a row that reaches the first `reach` columns; value_at(column) gives a cell's
  // value. Names are added in order without a lookup: each one is distinct already.
  template <class ValueAt>
  Record record(std::size_t reach, bool card_fields_only, ValueAt&& value_at) const {
    Record rec = Record::object();
    auto& members = static_cast<Record::object_t::Container&>(rec.get_ref<Record::object_t&>());
    auto add = [&](const Slot& slot) {
      if (slot.columns.front() >= reach) return false;  // slots are in the order of their first column
      std::size_t col = slot.columns.back();
      if (col >= reach) col = *(std::lower_bound(slot.columns.begin(), slot.columns.end(), reach) - 1);
      members.emplace_back(slot.name, value_at(col));
      return true;
    };
    if (card_fields_only) {
      for (std::size_t k : card_slots_)
        if (!add(slots_[k])) break;
    } else {
      members.reserve(std::min(reach, slots_.size()));
      for (const Slot& slot : slots_)
        if (!add(slot)) break;
    }
    return rec;
  }

 private:
  struct Slot {
    std::string name;
    std::vector<std::size_t> columns;  // ascending
  };
  std::vector<Slot> slots_;
  std::vector<std::size_t> card_slots_;  // the slots whose names the card reads, in slot order
};

// Reports every `step`-th call, so that a callback that looks at a clock or an atomic flag does
// not cost more than the rows.
void tick(const BulkProgress& progress, std::size_t& count, std::size_t step, double fraction) {
  if (progress && ++count % step == 0) progress(fraction);
}

// CSV rows in one buffer: the fields of a row separated by the byte 0xFE, each row ended by 0xFF
// (neither byte occurs in UTF-8). About the size of the file, where a record per row would take
// a hundred times as much.
class CsvRows final : public BulkRows {
 public:
  CsvRows(std::string_view text, const CsvDialect& dialect, const BulkProgress& progress) {
    data_.reserve(text.size() + 1);
    bool header = true;
    std::size_t k = 0, ticks = 0;
    parse_csv_each(
        text, dialect,
        [&](std::string_view f) {
          if (header) {
            names_.emplace_back(f);
          } else if (k < names_.size()) {  // fields beyond the last name are ignored
            if (k > 0) data_ += kFieldEnd;
            data_.append(f);
          }
          ++k;
        },
        [&](std::size_t consumed) {
          if (header) {
            header = false;
            layout_.emplace(names_);
          } else {
            data_ += kRowEnd;
            ++rows_;
          }
          k = 0;
          tick(progress, ticks, 4096, static_cast<double>(consumed) / static_cast<double>(text.size()));
        });
    // Giving back a little slack would cost a second copy of the whole buffer at the peak.
    if (data_.capacity() - data_.size() > data_.size() / 4) data_.shrink_to_fit();
  }

  std::size_t size() const override { return rows_; }

  void each(const std::function<void(Record&&)>& visit, bool card_fields_only) const override {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t row = 0; row < rows_; ++row) {
      fields.clear();
      for (std::size_t i = start;; ++i) {
        const char c = data_[i];
        if (c != kFieldEnd && c != kRowEnd) continue;
        fields.emplace_back(data_.data() + start, i - start);
        start = i + 1;
        if (c == kRowEnd) break;
      }
      visit(layout_->record(fields.size(), card_fields_only,
                            [&](std::size_t col) { return Record(std::string(fields[col])); }));
    }
  }

 private:
  static constexpr char kFieldEnd = static_cast<char>(0xFE);
  static constexpr char kRowEnd = static_cast<char>(0xFF);
  std::vector<std::string> names_;
  std::optional<HeaderLayout> layout_;
  std::string data_;
  std::size_t rows_ = 0;
};

// The rows of a sheet under its first row's names, filled from the cells the sheet holds.
class SheetRows final : public BulkRows {
 public:
  explicit SheetRows(platform::XlsxSheet sheet) : sheet_(std::move(sheet)) {
    // The header is the sheet's first row, whatever it holds (an empty first row names nothing).
    std::vector<std::string> names;
    if (!sheet_.rows.empty() && sheet_.rows.front().index == 0) {
      const auto& cells = sheet_.rows.front().cells;
      names.assign(cells.empty() ? 0 : cells.back().column + 1, std::string());
      for (const auto& c : cells) names[c.column] = trim_text(value_text(cell_value(c)));
      first_data_ = 1;
    }
    columns_ = names.size();
    layout_.emplace(names);
    for (std::size_t i = first_data_; i < sheet_.rows.size(); ++i)
      if (!blank_row(sheet_.rows[i])) ++rows_;
  }

  std::size_t size() const override { return rows_; }

  void each(const std::function<void(Record&&)>& visit, bool card_fields_only) const override {
    // Which cell of the current row sits in a column: a row number stamps the entries it set,
    // so that nothing has to be cleared between rows.
    std::vector<std::uint32_t> stamp(columns_, 0), where(columns_, 0);
    std::uint32_t row_no = 0;
    for (std::size_t i = first_data_; i < sheet_.rows.size(); ++i) {
      const auto& cells = sheet_.rows[i].cells;
      if (blank_row(sheet_.rows[i])) continue;
      ++row_no;
      for (std::uint32_t k = 0; k < cells.size(); ++k) {
        if (cells[k].column >= columns_) break;  // ascending columns
        stamp[cells[k].column] = row_no;
        where[cells[k].column] = k;
      }
      // Positions up to the row's last cell and the header's last name; cells the row lacks in
      // between are empty values.
      const std::size_t reach = std::min<std::size_t>(columns_, cells.back().column + 1);
      visit(layout_->record(reach, card_fields_only, [&](std::size_t col) {
        return stamp[col] == row_no ? cell_value(cells[where[col]]) : Record();
      }));
    }
  }

 private:
  static bool blank_row(const platform::XlsxRow& r) {
    for (const auto& c : r.cells)
      if (!blank(c)) return false;
    return true;
  }

  platform::XlsxSheet sheet_;
  std::size_t first_data_ = 0;
  std::size_t columns_ = 0;
  std::optional<HeaderLayout> layout_;
  std::size_t rows_ = 0;
};

// The text of a CSV file without its byte-order mark, checked to be UTF-8.
std::string_view checked_csv_text(std::string_view bytes) {
  std::size_t skipped = 0;
  if (bytes.substr(0, kBom.size()) == kBom) {
    bytes.remove_prefix(kBom.size());
    skipped = kBom.size();
  }
  require_utf8(bytes, skipped);
  return bytes;
}

}  // namespace

std::unique_ptr<BulkRows> bulk_sheet_rows(platform::XlsxSheet sheet) {
  return std::make_unique<SheetRows>(std::move(sheet));
}

std::vector<Record> bulk_rows_from_sheet(const platform::XlsxSheet& sheet) {
  return all_records(SheetRows(sheet));
}

namespace {
// A last report once the rows are there: a stop asked for meanwhile is seen before they are used.
std::unique_ptr<BulkRows> finished(std::unique_ptr<BulkRows> rows, const BulkProgress& progress) {
  if (progress) progress(1.0);
  return rows;
}
}  // namespace

std::unique_ptr<BulkRows> load_bulk_xlsx(const fs::path& file, const BulkProgress& progress) {
  if (progress) progress(0.0);
  return finished(bulk_sheet_rows(platform::read_xlsx_active_sheet(file, {}, progress)), progress);
}

std::vector<Record> read_bulk_xlsx(const fs::path& file) { return all_records(*load_bulk_xlsx(file)); }

std::unique_ptr<BulkRows> bulk_csv_rows(std::string_view bytes, const BulkProgress& progress) {
  const std::string_view text = checked_csv_text(bytes);
  return std::make_unique<CsvRows>(text, detect_csv_dialect(text), progress);
}

std::vector<Record> bulk_rows_from_csv(std::string_view bytes) { return all_records(*bulk_csv_rows(bytes)); }

std::unique_ptr<BulkRows> load_bulk_csv(const fs::path& file, const BulkProgress& progress) {
  if (progress) progress(0.0);
  return finished(bulk_csv_rows(read_text_file(file), progress), progress);  // the bytes go once the rows are made
}

std::vector<Record> read_bulk_csv(const fs::path& file) { return all_records(*load_bulk_csv(file)); }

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
  Record* list = &doc;
  if (doc.is_object() && doc.contains("items")) {
    list = &doc["items"];
  } else if (!doc.is_array()) {
    throw BulkFileError(Kind::not_rows, "İçerik, her ürünün bir nesne olduğu bir liste ya da "
                                        "{\"items\": [...]} biçiminde bir nesne olmalı.");
  }
  if (!list->is_array()) throw BulkFileError(Kind::items_not_a_list, "Nesnelerden oluşan bir liste bekleniyordu.");
  return std::move(list->get_ref<Record::array_t&>());
}

std::vector<Record> read_bulk_json(const fs::path& file) { return bulk_rows_from_json(read_text_file(file)); }

std::unique_ptr<BulkRows> load_bulk_json(const fs::path& file, const BulkProgress& progress) {
  if (progress) progress(0.0);
  return finished(std::make_unique<RecordRows>(read_bulk_json(file)), progress);
}

void write_bulk_xlsx(const fs::path& file, const std::vector<Record>& records, const BulkProgress& progress) {
  if (progress) progress(0.0);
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
  std::size_t ticks = 0;
  for (const Record& rec : records) {
    tick(progress, ticks, 1024, static_cast<double>(r) / static_cast<double>(records.size()));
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
  if (progress) progress(1.0);  // the last chance to stop before the file is replaced
  book.commit();
}

namespace {

std::string csv_text_of(const std::vector<Record>& records, const BulkProgress& progress) {
  std::string out(kBom);
  std::size_t ticks = 0;
  out += csv_line(std::vector<std::string>(std::begin(_EXPORT_HEADERS_TR), std::end(_EXPORT_HEADERS_TR)));
  std::vector<std::string> fields(kColumns);
  for (const Record& rec : records) {
    tick(progress, ticks, 4096, static_cast<double>(ticks) / static_cast<double>(records.size()));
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

}  // namespace

std::string bulk_csv_text(const std::vector<Record>& records) { return csv_text_of(records, {}); }

// The vector becomes a top-level array without a byte order mark, a form that bulk_rows_from_json
// accepts.
std::string bulk_json_text(const std::vector<Record>& records) { return platform::json_dump(Record(records), 2); }

void write_bulk_csv(const fs::path& file, const std::vector<Record>& records, const BulkProgress& progress) {
  if (progress) progress(0.0);
  const std::string text = csv_text_of(records, progress);
  if (progress) progress(1.0);  // the last chance to stop before the file is replaced
  platform::write_file_atomic(file, text);
}

void write_bulk_json(const fs::path& file, const std::vector<Record>& records, const BulkProgress& progress) {
  if (progress) progress(0.0);
  const std::string text = bulk_json_text(records);
  if (progress) progress(1.0);
  platform::write_file_atomic(file, text);
}

}  // namespace velkora::stock
