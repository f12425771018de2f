/*
 * Turns one worksheet of an .xlsx workbook into rows of typed cells, and Excel's text escapes and
 * date serials into plain text. The entry point at the end opens the ZIP archive, reads the sheet
 * list and its relationships, picks a worksheet, then loads the shared strings and cell styles
 * before it walks the sheet, because cells refer to both tables by index. Each part is held whole
 * in memory and pulled through a forward-only XML reader, so every loop must leave that reader
 * exactly where its caller expects it. Broken XML, bad addresses and exceeded limits end in an
 * XlsxError with a Turkish message. Rows and cells come out in ascending order without repeats,
 * and rows without values are dropped.
 */
#include "platform/xlsx_reader.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "platform/text_forms.h"
#include "platform/unicode.h"
#include "platform/zip_archive.h"

namespace velkora::platform {

namespace {

// Both limits are counts, compared with the 1-based numbers written in the file; the 0-based
// indexes kept in rows and cells therefore end at 1048575 and 16383.
constexpr std::uint32_t kMaxRows = 1048576;   // the format's own limits
constexpr std::uint32_t kMaxColumns = 16384;

std::string utf8(const QStringRef& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}
std::string utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Changes A-Z only and leaves other bytes alone, so UTF-8 sequences stay intact and the process
// locale has no say.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// --- the archive -------------------------------------------------------------------------------

// The workbook's ZIP archive with part names looked up as the packaging rules want them:
// without regard to case, and without a leading "/".
class Package {
 public:
  Package(const std::filesystem::path& file, const XlsxLimits& limits) : limits_(limits) {
    try {
      zip_.emplace(ZipReader::open_file(file));
    } catch (const ZipError& e) {
      throw XlsxError(std::string("Dosya bir Excel çalışma kitabı (.xlsx) değil: ") + e.what());
    }
    // emplace keeps the first entry when two names differ only in case; the other one can still be
    // reached by its exact spelling.
    for (const std::string& n : zip_->names()) by_lower_.emplace(lower_ascii(n), n);
  }

  std::optional<std::string> find(std::string name) const {
    while (!name.empty() && name.front() == '/') name.erase(name.begin());
    // The exact spelling wins; the case-blind table is only the second try. The result is the
    // archive's own spelling, which callers then hand to read().
    if (zip_->contains(name)) return name;
    const auto it = by_lower_.find(lower_ascii(name));
    if (it == by_lower_.end()) return std::nullopt;
    return it->second;
  }

  // The part's bytes; its declared size is checked against the limit before anything is read.
  std::string read(const std::string& name) const {
    try {
      // The limit holds for each part on its own, not for the sum of the parts read.
      return zip_->read(name, limits_.max_part_bytes);
    } catch (const ZipError& e) {
      throw XlsxError(std::string("Çalışma kitabı parçası okunamadı: ") + e.what());
    }
  }

 private:
  XlsxLimits limits_;
  std::optional<ZipReader> zip_;
  std::map<std::string, std::string> by_lower_;
};

// --- XML -------------------------------------------------------------------------------------

// QXmlStreamReader over one part held in memory. Element names are compared without their
// namespace prefix ("x:row" is a row), since writers are free to choose prefixes.
class Xml {
 public:
  // fromRawData does not copy, so `bytes` must outlive this object; callers keep it in a local
  // variable declared before the reader.
  Xml(const std::string& bytes, std::string part)
      : data_(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()))), part_(std::move(part)) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw XlsxError("Çalışma kitabı parçası çok büyük: " + part_);
    r_.addData(data_);
  }

  // Moves to the next start element; false at the end of the part.
  bool next_start() {
    for (;;) {
      const QXmlStreamReader::TokenType t = r_.readNext();
      if (t == QXmlStreamReader::StartElement) return true;
      // The packaging standard bars DTDs from XML parts, and a DTD could declare entities that
      // expand during reading, so the part is refused at once.
      if (t == QXmlStreamReader::DTD) fail("belge türü tanımı (DTD) kabul edilmez");
      if (t == QXmlStreamReader::EndDocument) return false;
      // check() throws on every XML error, including a part that ends too early, so the loop
      // cannot spin on Invalid tokens.
      if (t == QXmlStreamReader::Invalid) check();
    }
  }

  // Moves to the next start element inside the current one; false once the current one ends.
  bool next_child(int& depth) {
    // `depth` counts the elements open below the parent and starts at 0. Each start adds one and
    // each end takes one away, so the parent's own end brings it to -1 and stops the loop. A
    // caller that consumes a child up to its end tag, with text(), rich_text() or skip(), must
    // lower `depth` itself, since that end never arrives here; forgetting it makes the loop run on
    // past the parent.
    for (;;) {
      const QXmlStreamReader::TokenType t = r_.readNext();
      if (t == QXmlStreamReader::StartElement) {
        ++depth;
        return true;
      }
      if (t == QXmlStreamReader::EndElement && --depth < 0) return false;
      if (t == QXmlStreamReader::EndDocument) return false;
      if (t == QXmlStreamReader::Invalid) check();
    }
  }

  // name() is the local name, already stripped of its prefix by the stream reader's namespace
  // handling.
  bool is(const char* local) const { return r_.name() == QLatin1String(local); }

  std::string attr(const char* local) const {
    // Attributes without a prefix have no namespace, so "id" and "r:id" stay apart. A missing
    // attribute and an empty one both give an empty text.
    for (const QXmlStreamAttribute& a : r_.attributes())
      if (a.name() == QLatin1String(local) && a.namespaceUri().isEmpty()) return utf8(a.value());
    return {};
  }
  bool has_attr(const char* local) const {
    for (const QXmlStreamAttribute& a : r_.attributes())
      if (a.name() == QLatin1String(local) && a.namespaceUri().isEmpty()) return true;
    return false;
  }
  // An attribute in any namespace other than none (the relationship id "r:id").
  std::string ns_attr(const char* local) const {
    for (const QXmlStreamAttribute& a : r_.attributes())
      if (a.name() == QLatin1String(local) && !a.namespaceUri().isEmpty()) return utf8(a.value());
    return {};
  }

  // The text of the current element, which must hold no elements; leaves it.
  std::string text() {
    // An element inside the text raises a reader error, which check() turns into an exception.
    // Afterwards the reader stands on the end tag, hence the callers' --depth.
    const QString s = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    check();
    return utf8(s);
  }
  // The text of the current element's <t> children at any depth, runs joined, phonetic runs left
  // out; leaves the element.
  std::string rich_text() {
    std::string out;
    int depth = 0;
    // Elements not named below, such as the run <r>, are simply entered, and next_child() counts
    // their ends. For <si><r><t>a</t></r><r><t>b</t></r></si> the depth goes 1, 2, back to 1 after
    // text(), then 0 at </r>, and the result is "ab".
    while (next_child(depth)) {
      if (is("t")) {
        out += text();
        --depth;
      } else if (is("rPh") || is("rPr") || is("phoneticPr")) {
        // Phonetic runs hold <t> elements of their own; entering them would mix the reading aid
        // into the cell's text.
        skip();
        --depth;
      }
    }
    return out;
  }
  void skip() {
    r_.skipCurrentElement();
    check();
  }

  void check() const {
    if (r_.hasError())
      fail(utf8(r_.errorString()) + ", satır " + format_int(static_cast<std::int64_t>(r_.lineNumber())));
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw XlsxError("Çalışma kitabı okunamadı (" + part_ + "): " + why);
  }
  const std::string& part() const { return part_; }
  // How far into the part the reader is, 0..1.
  double fraction() const {
    // An estimate for progress display: characters read over bytes held, so it lags where
    // characters take several bytes. An empty part counts as finished.
    return data_.isEmpty() ? 1.0 : static_cast<double>(r_.characterOffset()) / static_cast<double>(data_.size());
  }

 private:
  QByteArray data_;
  QXmlStreamReader r_;
  std::string part_;
};

// --- relationships ---------------------------------------------------------------------------

struct Relationship {
  std::string id, type, target;  // target as a part name, resolved
};

// Keeps the trailing "/", so a name can be appended directly: "xl/workbook.xml" -> "xl/". A part
// at the root gives an empty text.
std::string folder_of(const std::string& part) {
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target relative to the folder of its source part ("worksheets/sheet1.xml",
// "../media/x.png", "/xl/styles.xml") as a part name.
std::string resolve_target(const std::string& base_folder, const std::string& target) {
  // A leading "/" means the archive's root, so the base folder is left out. With base
  // "xl/worksheets/", "../media/x.png" becomes "xl/media/x.png", while "/xl/styles.xml" becomes
  // "xl/styles.xml" whatever the base.
  std::string joined = !target.empty() && target.front() == '/' ? target.substr(1) : base_folder + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t slash = std::min(joined.find('/', start), joined.size());
    const std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      // A ".." above the root is dropped, so the result never climbs out of the archive's name
      // space.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// The relationships of `part` (from "<folder>/_rels/<name>.rels"); none when that part is absent.
std::vector<Relationship> read_relationships(const Package& pkg, const std::string& part) {
  const std::string folder = folder_of(part);
  const std::string name = part.substr(folder.size());
  // For "xl/workbook.xml" this looks up "xl/_rels/workbook.xml.rels".
  const auto rels = pkg.find(folder + "_rels/" + name + ".rels");
  std::vector<Relationship> out;
  if (!rels) return out;
  const std::string bytes = pkg.read(*rels);
  Xml x(bytes, *rels);
  while (x.next_start()) {
    // External targets are addresses outside the archive, such as hyperlinks; resolving them as
    // part names would make nonsense.
    if (!x.is("Relationship") || lower_ascii(x.attr("TargetMode")) == "external") continue;
    out.push_back({x.attr("Id"), x.attr("Type"), resolve_target(folder, x.attr("Target"))});
  }
  return out;
}

// Only the end of the type is compared, because the transitional and strict variants of the format
// use different URI beginnings with the same last word. The leading "/" in the tail keeps a longer
// word with the same ending from matching. The pointer refers into `rels` and lives no longer than
// that list.
const Relationship* rel_of_type(const std::vector<Relationship>& rels, std::string_view type_tail) {
  for (const auto& r : rels)
    if (ends_with(r.type, type_tail)) return &r;
  return nullptr;
}

// --- workbook ---------------------------------------------------------------------------------

struct SheetRef {
  std::string name, rel_id;
};

// `active` is the index as read, not yet checked against `sheets`; the caller does that before
// using it. `sheets` keeps the file's order and includes chart sheets, which the index counts too.
struct Workbook {
  std::string part;
  bool date1904 = false;
  int active = 0;
  std::vector<SheetRef> sheets;
};

// XML booleans may be written "1" or "true"; a missing attribute arrives as an empty text and
// counts as false.
bool xml_true(const std::string& v) { return v == "1" || lower_ascii(v) == "true"; }

Workbook read_workbook(const Package& pkg) {
  Workbook wb;
  std::optional<std::string> part;
  for (const auto& r : read_relationships(pkg, "_rels/.rels"))
    if (ends_with(r.type, "/officeDocument")) part = pkg.find(r.target);
  if (!part) part = pkg.find("xl/workbook.xml");
  if (!part) throw XlsxError("Çalışma kitabı okunamadı: workbook.xml bulunamadı");
  wb.part = *part;
  const std::string bytes = pkg.read(wb.part);
  Xml x(bytes, wb.part);
  bool first_view = true;
  while (x.next_start()) {
    if (x.is("workbookPr")) {
      wb.date1904 = xml_true(x.attr("date1904"));
    } else if (x.is("workbookView") && first_view) {
      // A workbook can hold one view per window; the first decides, and later ones must not
      // overwrite its choice.
      first_view = false;
      wb.active = static_cast<int>(parse_int(x.attr("activeTab")).value_or(0));
    } else if (x.is("sheet")) {
      wb.sheets.push_back({x.attr("name"), x.ns_attr("id")});
    }
  }
  return wb;
}

// --- styles -------------------------------------------------------------------------------------

enum class DateStyle : std::uint8_t { none, date, time };

DateStyle builtin_date_style(std::int64_t id) {
  // Times are tested first because 18 to 21 also lie inside the wider date range 14 to 22. Number
  // 22 shows date and time together, so it stays a date.
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateStyle::time;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return DateStyle::date;
  return DateStyle::none;
}

// What a format code shows: the letters y, m, d, h and s outside literals mark a date or time.
DateStyle code_date_style(const std::string& code) {
  bool date = false, time = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {  // quoted literal
      const std::size_t end = code.find('"', i + 1);
      if (end == std::string::npos) break;
      // Jumps to the closing quote, so letters in a literal such as "adet" are not taken for a
      // day.
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {  // escaped character, padding, fill
      // The character after these marks is literal or only sets a width, so it is passed over too.
      ++i;
    } else if (c == '[') {  // colour, condition or locale, except elapsed time [h] [mm] [ss]
      const std::size_t end = code.find(']', i + 1);
      if (end == std::string::npos) break;
      const std::string inner = lower_ascii(code.substr(i + 1, end - i - 1));
      // Elapsed time is one letter repeated: "[hh]" passes, "[Red]" does not, although it holds a
      // "d".
      if (!inner.empty() && inner.find_first_not_of(inner.front()) == std::string::npos &&
          (inner.front() == 'h' || inner.front() == 'm' || inner.front() == 's'))
        time = true;
      i = end;
    } else {
      switch (c) {
        case 'y': case 'Y': case 'd': case 'D': date = true; break;
        case 'h': case 'H': case 's': case 'S': time = true; break;
        // After an hour or second an "m" means minutes: in "hh:mm" time is already set, so date
        // stays false and the result is a time. In "yyyy-mm" it changes nothing, as date is
        // already set.
        case 'm': case 'M': date = date || !time; break;  // month, unless beside hours
        default: break;
      }
    }
  }
  if (time && !date) return DateStyle::time;
  // A format with both parts, such as "dd.mm.yyyy hh:mm", counts as a date; the ISO text made for
  // it carries the time as well.
  return date || time ? DateStyle::date : DateStyle::none;
}

// The date style of every cell format (the cells' "s" attribute indexes this list).
std::vector<DateStyle> read_cell_styles(const Package& pkg, const std::string& part) {
  std::vector<DateStyle> out;
  const std::string bytes = pkg.read(part);
  Xml x(bytes, part);
  std::map<std::int64_t, std::string> custom;
  while (x.next_start()) {
    if (x.is("numFmt")) {
      // The custom codes have to be known before <cellXfs> is reached, and the format's element
      // order puts <numFmts> first.
      if (auto id = parse_int(x.attr("numFmtId"))) custom[*id] = x.attr("formatCode");
    } else if (x.is("cellXfs")) {
      // Only the <xf> entries inside <cellXfs> are counted. <cellStyleXfs> holds <xf> elements
      // too, and adding those would shift every index the cells use.
      int depth = 0;
      while (x.next_child(depth)) {
        if (!x.is("xf")) continue;
        const std::int64_t id = parse_int(x.attr("numFmtId")).value_or(0);
        // A custom code takes precedence over the built-in meaning of the same number.
        const auto it = custom.find(id);
        out.push_back(it != custom.end() ? code_date_style(it->second) : builtin_date_style(id));
        x.skip();
        --depth;
      }
    }
  }
  return out;
}

// --- shared strings -----------------------------------------------------------------------------

std::vector<std::string> read_shared_strings(const Package& pkg, const std::string& part) {
  std::vector<std::string> out;
  const std::string bytes = pkg.read(part);
  Xml x(bytes, part);
  // Each <si> adds exactly one entry, even an empty one, because cells refer to strings by
  // position.
  while (x.next_start())
    if (x.is("si")) out.push_back(xlsx_unescape(x.rich_text()));
  return out;
}

// --- the sheet ----------------------------------------------------------------------------------

// "BC12" -> column 54 (0-based) and row 11; false when `ref` is no cell reference.
bool parse_ref(const std::string& ref, std::uint32_t& col, std::uint32_t& row) {
  std::size_t i = 0;
  std::uint64_t c = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Base 26 with digits 1 to 26 and no zero: "BC" is 2 * 26 + 3 = 55, hence column 54. OR with
    // 0x20 folds capitals to small letters.
    c = c * 26 + static_cast<std::uint64_t>((ref[i] | 0x20) - 'a' + 1);
    // Checked after each letter, so a long run of letters cannot overflow. "XFD" gives exactly
    // 16384 and is the last column accepted.
    if (c > kMaxColumns) return false;
    ++i;
  }
  // Letters and digits must both be present: "12" and "BC" are refused.
  if (i == 0 || i == ref.size()) return false;
  const auto r = parse_int(std::string_view(ref).substr(i));
  if (!r || *r < 1 || *r > kMaxRows) return false;
  col = static_cast<std::uint32_t>(c - 1);
  row = static_cast<std::uint32_t>(*r - 1);
  return true;
}

// Judges the written form, not the value: "5" is integral, "5.0" and "1e3" are not, nor is a
// number beyond 64 bits.
bool is_integral_literal(const std::string& v) {
  return v.find_first_of(".eE") == std::string::npos && parse_int(v).has_value();
}

// Keeps the cells in ascending column order with each column once (a repeated column: the later
// cell stands), as the file format promises and hand-made files do not always keep.
void tidy_cells(std::vector<XlsxCell>& cells) {
  // Strictly ascending columns also rule out repeats, so the usual well-formed row costs one pass
  // without sorting or copying.
  bool ordered = true;
  for (std::size_t i = 1; i < cells.size() && ordered; ++i) ordered = cells[i - 1].column < cells[i].column;
  if (ordered) return;
  // The sort must be stable: cells of the same column keep their file order, which is what makes
  // the later one win below.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
  std::vector<XlsxCell> out;
  for (auto& c : cells) {
    if (!out.empty() && out.back().column == c.column) out.back() = std::move(c);
    else out.push_back(std::move(c));
  }
  cells = std::move(out);
}

// Serves one sheet: the cell and text totals are never reset. It keeps references to the workbook,
// strings, styles and progress callback, which must all outlive it; the limits are copied.
class SheetReader {
 public:
  SheetReader(const Workbook& wb, const std::vector<std::string>& strings, const std::vector<DateStyle>& styles,
              const XlsxLimits& limits, const std::function<void(double)>& progress)
      : wb_(wb), strings_(strings), styles_(styles), limits_(limits), progress_(progress) {}

  std::vector<XlsxRow> read(const std::string& bytes, const std::string& part) {
    Xml x(bytes, part);
    std::vector<XlsxRow> rows;
    std::int64_t last_row = -1;
    while (x.next_start()) {
      if (!x.is("row")) continue;
      // Reports every 256th row only, to keep the callback cheap. An empty callback is skipped,
      // and then rows are not counted either.
      if (progress_ && ++rows_seen_ % 256 == 0) progress_(x.fraction());
      XlsxRow row;
      const std::string r = x.attr("r");
      if (!r.empty()) {
        const auto n = parse_int(r);
        if (!n || *n < 1 || *n > kMaxRows) x.fail("geçersiz satır numarası \"" + r + "\"");
        row.index = static_cast<std::uint32_t>(*n - 1);
      } else {
        if (last_row + 1 >= kMaxRows) x.fail("satır sayısı biçimin sınırını aşıyor");
        // The row number is optional in the format; without one the row follows the last one read.
        // After a row numbered 10, an unnumbered one gets index 10, that is row 11.
        row.index = static_cast<std::uint32_t>(last_row + 1);
      }
      last_row = row.index;
      read_row(x, row);
      tidy_cells(row.cells);
      // Rows without any value are left out, so neighbours in the result may have gaps between
      // their indexes.
      if (!row.cells.empty()) rows.push_back(std::move(row));
    }
    tidy_rows(rows);
    return rows;
  }

 private:
  void read_row(Xml& x, XlsxRow& row) {
    std::int64_t last_col = -1;
    int depth = 0;
    while (x.next_child(depth)) {
      if (!x.is("c")) {
        x.skip();
        --depth;
        continue;
      }
      std::uint32_t col = 0, ref_row = 0;
      const std::string ref = x.attr("r");
      if (!ref.empty() && parse_ref(ref, col, ref_row)) {
        // The row in the cell's own address is checked for form and range but not used; the
        // enclosing <row> decides where the cell goes.
        last_col = col;
      } else {
        // Reached with an unreadable address or with none. The first is an error; the second takes
        // the next column, as long as one is left.
        if (!ref.empty() || last_col + 1 >= kMaxColumns) x.fail("geçersiz hücre adresi \"" + ref + "\"");
        col = static_cast<std::uint32_t>(++last_col);
      }
      std::optional<XlsxCell> cell = read_cell(x, col);
      // read_cell() has consumed the cell's end tag, even when it returns nothing, so the depth is
      // lowered before the test.
      --depth;
      if (!cell) continue;
      // Counts only cells with a value, and stops before the one too many is stored.
      if (++cells_ > limits_.max_cells)
        x.fail("sayfada izin verilenden çok hücre var (en çok " + format_uint(limits_.max_cells) + ")");
      row.cells.push_back(std::move(*cell));
    }
  }

  // One <c> element, left at its end; nothing when it holds no value.
  std::optional<XlsxCell> read_cell(Xml& x, std::uint32_t col) {
    const std::string type = x.attr("t");
    const std::string style = x.attr("s");
    // Optional, so that a missing <v> can be told from an empty one: the first drops the cell, the
    // second keeps it with empty text.
    std::optional<std::string> value, inline_text;
    int depth = 0;
    while (x.next_child(depth)) {
      if (x.is("v")) value = x.text();
      else if (x.is("is")) inline_text = x.rich_text();
      else x.skip();  // the formula, extensions
      --depth;
    }
    XlsxCell c;
    c.column = col;
    if (type == "inlineStr") {
      if (!inline_text) return std::nullopt;
      c.text = xlsx_unescape(*inline_text);
      count_text(x, c.text.size());
      return c;
    }
    if (!value) return std::nullopt;  // an empty cell, or a formula never calculated
    if (type == "s") {
      const auto idx = parse_int(*value);
      // Also catches a workbook without a string table, where every index is out of range.
      if (!idx || *idx < 0 || static_cast<std::uint64_t>(*idx) >= strings_.size())
        x.fail("paylaşılan metin numarası geçersiz: " + *value);
      const std::string& shared = strings_[static_cast<std::size_t>(*idx)];
      // Each reference counts in full, since each cell gets its own copy: a string of 1 MB used by
      // 1000 cells adds 1000 MB to the total. The table's entries were already unescaped when it
      // was read, so doing it again here would damage text that merely looks like an escape.
      count_text(x, shared.size());  // before the copy is made
      c.text = shared;
    } else if (type == "str") {
      c.text = xlsx_unescape(*value);
      count_text(x, c.text.size());
    } else if (type == "b") {
      c.kind = XlsxCell::Kind::boolean;
      c.number = xml_true(*value) ? 1.0 : 0.0;
    } else if (type == "e") {
      c.kind = XlsxCell::Kind::error;
      c.text = *value;
    } else if (type == "d") {  // an ISO 8601 date written as text
      c.kind = XlsxCell::Kind::date;
      c.text = *value;
      // Gives the same layout as converted serials: "2024-03-05T10:30:00" -> "2024-03-05
      // 10:30:00".
      std::replace(c.text.begin(), c.text.end(), 'T', ' ');
    } else {
      // Plain numbers, with type "n" or none at all, and also cells of an unknown type.
      const auto n = parse_double(*value);
      if (!n) {  // not a number after all: keep what is there
        c.text = *value;
        return c;
      }
      c.kind = XlsxCell::Kind::number;
      c.number = *n;
      c.integral = is_integral_literal(*value);
      const DateStyle ds = date_style(style);
      if (ds != DateStyle::none) {
        // The number stays in the cell beside the ISO text. A serial outside the calendar gives an
        // empty text, and the cell then remains a plain number.
        std::string iso = xlsx_serial_to_iso(*n, wb_.date1904, ds == DateStyle::time);
        if (!iso.empty()) {
          c.kind = XlsxCell::Kind::date;
          c.text = std::move(iso);
        }
      }
    }
    return c;
  }

  // Adds a cell's text to the sheet's total; refuses the workbook once that passes the limit.
  void count_text(const Xml& x, std::size_t bytes) {
    text_bytes_ += bytes;
    if (text_bytes_ > limits_.max_text_bytes)
      throw XlsxError("Çalışma kitabı okunamadı (" + x.part() + "): hücrelerin metinleri toplam " +
                      format_uint(limits_.max_text_bytes) +
                      " baytı aşıyor; dosya içe aktarılamayacak kadar büyük metin taşıyor");
  }

  DateStyle date_style(const std::string& s) const {
    if (s.empty()) return DateStyle::none;
    const auto idx = parse_int(s);
    // A style outside the table shows the number as it is.
    if (!idx || *idx < 0 || static_cast<std::uint64_t>(*idx) >= styles_.size()) return DateStyle::none;
    return styles_[static_cast<std::size_t>(*idx)];
  }

  // Rows in ascending order, a repeated row merged into the first.
  static void tidy_rows(std::vector<XlsxRow>& rows) {
    bool ordered = true;
    for (std::size_t i = 1; i < rows.size() && ordered; ++i) ordered = rows[i - 1].index < rows[i].index;
    if (ordered) return;
    std::stable_sort(rows.begin(), rows.end(), [](const XlsxRow& a, const XlsxRow& b) { return a.index < b.index; });
    std::vector<XlsxRow> out;
    for (auto& r : rows) {
      if (!out.empty() && out.back().index == r.index) {
        auto& cells = out.back().cells;
        // The later row's cells go behind the earlier ones, so where both fill a column
        // tidy_cells() keeps the later row's value.
        cells.insert(cells.end(), std::make_move_iterator(r.cells.begin()), std::make_move_iterator(r.cells.end()));
        tidy_cells(cells);
      } else {
        out.push_back(std::move(r));
      }
    }
    rows = std::move(out);
  }

  const Workbook& wb_;
  const std::vector<std::string>& strings_;
  const std::vector<DateStyle>& styles_;
  XlsxLimits limits_;
  std::uint64_t cells_ = 0;
  std::uint64_t text_bytes_ = 0;
  const std::function<void(double)>& progress_;
  std::uint64_t rows_seen_ = 0;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at s[i], or -1.
int escape_at(const std::string& s, std::size_t i) {
  // An escape is exactly seven characters long. The length test comes first, so the fixed offsets
  // after it stay inside the text.
  if (i + 7 > s.size() || s[i] != '_' || (s[i + 1] != 'x' && s[i + 1] != 'X') || s[i + 6] != '_') return -1;
  int v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int h = hex_value(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Writes the last two decimal digits, padded with a zero: 5 -> "05". Expects a value that is not
// negative.
void two_digits(std::string& out, long long v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string xlsx_unescape(const std::string& s) {
  // Every escape starts with "_", so most texts can be returned without a scan.
  if (s.find('_') == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const int u = escape_at(s, i);
    if (u < 0) {
      out += s[i++];
      continue;
    }
    // Moves past the whole escape, and its result is not scanned again. Thus "_x005F_x000D_" gives
    // "_" and then the plain rest "x000D_", which is how a literal "_x000D_" is stored.
    i += 7;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // Characters above U+FFFF are written as two escapes. D83D and DE00 join to 0x10000 + (0x3D
      // << 10) + 0x200 = U+1F600.
      const int lo = escape_at(s, i);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(lo) - 0xDC00));
        i += 7;
        continue;
      }
      // A high half without its partner. Only this escape is consumed; whatever follows is read
      // afresh in the next round.
      append_utf8(out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, static_cast<char32_t>(u));
    }
  }
  return out;
}

bool xlsx_format_is_date(const std::string& format_code) {
  return code_date_style(format_code) != DateStyle::none;
}

std::string xlsx_serial_to_iso(double serial, bool date1904, bool time_only) {
  using namespace std::chrono;
  constexpr long long kDayMs = 86400000LL;
  // The range test also keeps the multiplication below far inside 64 bits.
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return {};
  // Rounding to whole milliseconds happens before the split into day and time, so it can carry
  // over: 0.999999999 becomes day 1 at 00:00:00 and never a 60th second.
  const long long total_ms = std::llround(serial * static_cast<double>(kDayMs));
  const long long day_count = total_ms / kDayMs;
  const long long ms = total_ms % kDayMs;
  // The 1900 system counts 1900-01-01 as day 1 and also counts the 29th of February 1900, a day
  // that never was: serials from 61 on are one day ahead of the calendar.
  const sys_days epoch = date1904 ? sys_days(year{1904} / January / 1)
                                  : day_count < 61 ? sys_days(year{1899} / December / 31)
                                              : sys_days(year{1899} / December / 30);
  // In the 1900 system 1.5 is 1899-12-31 plus one day: "1900-01-01 12:00:00". Serials 60 and 61
  // both fall on 1900-03-01, as 60 is the day that never was.
  const year_month_day ymd(epoch + std::chrono::days(day_count));
  const int y = static_cast<int>(ymd.year());
  // Still needed after the range test: 2958466 itself lands on 10000-01-01, and the 1904 system
  // reaches that year about four years of serials earlier.
  if (y < 1 || y > 9999) return {};
  std::string out;
  if (!time_only) {
    out += format_int(y);
    while (out.size() < 4) out.insert(out.begin(), '0');
    out += '-';
    two_digits(out, static_cast<unsigned>(ymd.month()));
    out += '-';
    two_digits(out, static_cast<unsigned>(ymd.day()));
    out += ' ';
  }
  // `ms` is the time within the day, so with `time_only` whole days are dropped: 1.25 gives
  // "06:00:00".
  two_digits(out, ms / 3600000);
  out += ':';
  two_digits(out, ms / 60000 % 60);
  out += ':';
  two_digits(out, ms / 1000 % 60);
  if (ms % 1000 != 0) {
    // Written as microseconds in six digits: 5 ms becomes 5000 and then ".005000". Whole seconds
    // get no fraction at all.
    std::string frac = format_int(ms % 1000 * 1000);
    while (frac.size() < 6) frac.insert(frac.begin(), '0');
    out += '.' + frac;
  }
  return out;
}

XlsxSheet read_xlsx_active_sheet(const std::filesystem::path& file, const XlsxLimits& limits,
                                 const std::function<void(double)>& progress) {
  const Package pkg(file, limits);
  const Workbook wb = read_workbook(pkg);
  const std::vector<Relationship> rels = read_relationships(pkg, wb.part);

  // The sheet selected when the workbook was saved; a chart sheet or a broken entry gives way to
  // the first worksheet.
  auto worksheet_part = [&](const SheetRef& s) -> std::optional<std::string> {
    for (const auto& r : rels)
      if (r.id == s.rel_id && ends_with(r.type, "/worksheet")) return pkg.find(r.target);
    return std::nullopt;
  };
  const SheetRef* chosen = nullptr;
  std::optional<std::string> part;
  // `active` comes straight from the file, so a negative or too large index skips to the search
  // below.
  if (wb.active >= 0 && static_cast<std::size_t>(wb.active) < wb.sheets.size()) {
    chosen = &wb.sheets[static_cast<std::size_t>(wb.active)];
    part = worksheet_part(*chosen);
  }
  for (std::size_t i = 0; !part && i < wb.sheets.size(); ++i) {
    // `chosen` moves along with `part`, so the name returned belongs to the sheet that is really
    // read.
    chosen = &wb.sheets[i];
    part = worksheet_part(*chosen);
  }
  if (!part) throw XlsxError("Çalışma kitabında okunacak bir çalışma sayfası yok");

  // Both tables are optional. Without strings, a cell that refers to one is an error; without
  // styles, date serials stay plain numbers.
  std::vector<std::string> strings;
  if (const Relationship* r = rel_of_type(rels, "/sharedStrings"); r && pkg.find(r->target))
    strings = read_shared_strings(pkg, *pkg.find(r->target));
  std::vector<DateStyle> styles;
  if (const Relationship* r = rel_of_type(rels, "/styles"); r && pkg.find(r->target))
    styles = read_cell_styles(pkg, *pkg.find(r->target));

  XlsxSheet sheet;
  sheet.name = chosen->name;
  // Must stay alive during the call below, because the XML reader works directly on these bytes.
  const std::string bytes = pkg.read(*part);
  sheet.rows = SheetReader(wb, strings, styles, limits, progress).read(bytes, *part);
  return sheet;
}

}  // namespace velkora::platform
