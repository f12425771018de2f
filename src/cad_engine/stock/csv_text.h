#pragma once
// CSV as spreadsheets write it: reading with the dialect found in the text itself (delimiter
// comma, semicolon or tab; quote character double or single quote) and writing the program's own
// form (comma, double quotes only where needed, CR LF).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::stock {

struct CsvDialect {
  char delimiter = ',';
  char quote = '"';
};

// The dialect of a CSV text, judged from a sample (its first lines): the double quote, unless
// single quotes enclose whole fields and double quotes none, and the delimiter among comma,
// semicolon and tab that splits the first row and the most further rows into the same number of
// fields (on a tie the one giving more fields, then comma before semicolon before tab). Nothing
// when no candidate splits the first row (a single column, an empty sample).
std::optional<CsvDialect> sniff_csv_dialect(std::string_view sample);

// The dialect judged from the first 2048 characters of `text`; comma and double quote when the
// sample settles nothing.
CsvDialect detect_csv_dialect(std::string_view text);

// The rows of `text`. Fields may be enclosed in the quote character, which then holds delimiters
// and line breaks, and a doubled quote stands for one; a quote inside an unquoted field is an
// ordinary character. Lines end with CR LF, LF or CR. Lines without any character are skipped;
// a line of delimiters only is a row of empty fields. An unclosed quote runs to the end.
std::vector<std::vector<std::string>> parse_csv(std::string_view text, const CsvDialect& dialect);

// The rows of `text` as parse_csv reads them, handed over field by field without keeping them:
// `field` gets each field of a row in order (the view lasts until the next call), `row_end`
// follows the last field of each row with the number of bytes of `text` read so far.
void parse_csv_each(std::string_view text, const CsvDialect& dialect,
                    const std::function<void(std::string_view)>& field,
                    const std::function<void(std::size_t)>& row_end);

// One line of the program's CSV files: fields joined by commas, a field in double quotes (inner
// double quotes doubled) only when it holds a comma, a quote character of either kind or a line
// break; ends with CR LF.
// Texts are kept verbatim.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace velkora::stock
