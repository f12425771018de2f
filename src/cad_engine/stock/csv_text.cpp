#include "cad_engine/stock/csv_text.h"

#include "platform/unicode.h"

namespace velkora::stock {

namespace {

constexpr std::size_t kSampleChars = 2048;
constexpr char kDelimiters[] = {',', ';', '\t'};  // in order of preference on a tie

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// How often `q` encloses a whole field in the sample: it opens right after a line start or a
// candidate delimiter (blanks allowed between) and closes right before one or a line end.
int enclosed_fields(std::string_view s, char q) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != q) continue;
    std::size_t b = i;
    while (b > 0 && s[b - 1] == ' ') --b;
    const bool opens = b == 0 || s[b - 1] == ',' || s[b - 1] == ';' || s[b - 1] == '\t' || is_line_break(s[b - 1]);
    if (!opens) continue;
    std::size_t j = i + 1;
    for (;; ++j) {  // the closing quote, doubled quotes passed over
      j = s.find(q, j);
      if (j == std::string_view::npos || j + 1 >= s.size() || s[j + 1] != q) break;
      ++j;
    }
    if (j == std::string_view::npos) break;
    std::size_t a = j + 1;
    while (a < s.size() && s[a] == ' ') ++a;
    if (a == s.size() || s[a] == ',' || s[a] == ';' || s[a] == '\t' || is_line_break(s[a])) ++n;
    i = j;
  }
  return n;
}

}  // namespace

std::optional<CsvDialect> sniff_csv_dialect(std::string_view sample) {
  if (sample.empty()) return std::nullopt;
  CsvDialect best;
  // Double quotes unless the sample plainly uses single ones: fields enclosed in ' and none in ".
  // An apostrophe is an ordinary character of names and codes ('A1', Anahtar '16), and a file
  // that quotes with " (as ours does) must not be read as one that quotes with '.
  const int dq = enclosed_fields(sample, '"');
  const int sq = enclosed_fields(sample, '\'');
  best.quote = sq > 0 && dq == 0 ? '\'' : '"';

  // The sample usually stops inside a line: that last line says nothing about field counts.
  const bool cut = !is_line_break(sample.back());
  bool found = false;
  std::size_t best_agree = 0, best_fields = 0;
  for (char d : kDelimiters) {
    auto rows = parse_csv(sample, {d, best.quote});
    if (cut && rows.size() > 1) rows.pop_back();
    if (rows.empty() || rows.front().size() < 2) continue;
    const std::size_t fields = rows.front().size();
    std::size_t agree = 0;
    for (const auto& r : rows) agree += r.size() == fields ? 1 : 0;
    // The delimiter that keeps most rows in shape wins; on a tie the finer split.
    if (!found || agree > best_agree || (agree == best_agree && fields > best_fields)) {
      found = true;
      best_agree = agree;
      best_fields = fields;
      best.delimiter = d;
    }
  }
  if (!found) return std::nullopt;
  return best;
}

CsvDialect detect_csv_dialect(std::string_view text) {
  const std::string sample = platform::cut_code_points(text, kSampleChars);
  return sniff_csv_dialect(sample).value_or(CsvDialect{});
}

void parse_csv_each(std::string_view text, const CsvDialect& d, const std::function<void(std::string_view)>& on_field,
                    const std::function<void(std::size_t)>& on_row_end) {
  enum class State { field_start, unquoted, quoted, quote_in_quoted };
  std::string field;
  State st = State::field_start;
  bool line_has_chars = false;

  // A field is handed over at its delimiter: by then its line has a character, so its row follows.
  auto end_field = [&] {
    on_field(field);
    field.clear();
    st = State::field_start;
  };
  auto end_line = [&](std::size_t consumed) {
    if (line_has_chars) {
      end_field();
      on_row_end(consumed);
    }
    line_has_chars = false;
    st = State::field_start;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (st == State::quoted) {
      if (c == d.quote) st = State::quote_in_quoted;
      else field += c;
      continue;
    }
    if (is_line_break(c)) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_line(i + 1);
      continue;
    }
    line_has_chars = true;
    if (c == d.delimiter) {
      end_field();
      continue;
    }
    switch (st) {
      case State::field_start:
        if (c == d.quote) {
          st = State::quoted;
        } else {
          field += c;
          st = State::unquoted;
        }
        break;
      case State::quote_in_quoted:
        // A doubled quote is one quote; anything else after a closing quote joins the field.
        field += c;
        st = c == d.quote ? State::quoted : State::unquoted;
        break;
      default:
        field += c;
        break;
    }
  }
  if (st == State::quoted || st == State::quote_in_quoted) line_has_chars = true;
  end_line(text.size());
}

std::vector<std::vector<std::string>> parse_csv(std::string_view text, const CsvDialect& d) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  parse_csv_each(
      text, d, [&](std::string_view f) { row.emplace_back(f); },
      [&](std::size_t) {
        rows.push_back(std::move(row));
        row.clear();
      });
  return rows;
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) line += ',';
    const std::string& f = fields[k];
    // An apostrophe is quoted too: a reader that guesses the quote character from the file must
    // not find fields that look enclosed in '.
    if (f.find_first_of(",\"'\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

}  // namespace velkora::stock
