// CSV dialect detection, reading and the program's own line form, the last checked against
// Python's csv module.
#include "cad_engine/stock/csv_text.h"

#include <gtest/gtest.h>

#include "platform/json_text.h"
#include "platform/python_oracle.h"

namespace {

using namespace velkora::stock;
using Rows = std::vector<std::vector<std::string>>;

TEST(CsvDialect, DelimiterAndQuoteFromTheText) {
  const struct {
    std::string text;
    char delimiter, quote;
  } cases[] = {
      {"Kod;Ad;Miktar\r\nK1;Kablo 3x2,5;12,5\r\nK2;Priz;3,5\r\n", ';', '"'},  // decimal commas
      {"Kod\tAd\tMiktar\nK1\tKablo, kırmızı\t4\n", '\t', '"'},
      {"Ad\nKablo\nPriz\n", ',', '"'},                                       // one column: the default
      {"Kod,Ad\nK1,\"Kablo, 3x2,5\"\nK2,\"Priz; topraklı\"\n", ',', '"'},    // a quoted comma
      {"'Kod';'Ad'\n'K1';'a;b'\n", ';', '\''},
      // Apostrophes in names and codes, and fields enclosed in both kinds: double quotes win.
      {"Kod,Ad,Fiyat\n'A1',Anahtar '16,3\n'B2','Duy',4\n\"K3\",x,1\n", ',', '"'},
      {"ID,Kod,Ad\r\nI1,\"'A1'\",\"Anahtar '16\"\r\nI2,\"'B'\",\"'C'\"\r\n", ',', '"'},
      {"Kod;Ad,Soyad;Miktar\nK1;Ali,Veli;3\n", ';', '"'},  // both split every row: the finer split
      {"", ',', '"'},
  };
  for (const auto& c : cases) {
    const CsvDialect d = detect_csv_dialect(c.text);
    EXPECT_EQ(d.delimiter, c.delimiter) << c.text;
    EXPECT_EQ(d.quote, c.quote) << c.text;
  }
  EXPECT_FALSE(sniff_csv_dialect("Ad\nKablo\n").has_value());

}

TEST(CsvRead, FieldsQuotesAndLines) {
  const CsvDialect comma;
  const struct {
    std::string text;
    Rows rows;
  } cases[] = {
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,b\rc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\n\n\r\nc\n", {{"a", "b"}, {"c"}}},                     // blank lines skipped
      {",,\n", {{"", "", ""}}},                                     // delimiters only: empty fields
      {"\"x, \"\"y\"\"\",\"two\nlines\"\n", {{"x, \"y\"", "two\nlines"}}},
      {"ab\"c,d\n", {{"ab\"c", "d"}}},                              // a quote inside a field
      {"\"ab\"c,d\n", {{"abc", "d"}}},                              // text after a closing quote
      {"\"open,end", {{"open,end"}}},                               // an unclosed quote runs to the end
      {"\"\"\n", {{""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_csv(c.text, comma), c.rows) << c.text;
  EXPECT_EQ(parse_csv("'a;b';c\n", {';', '\''}), (Rows{{"a;b", "c"}}));
}

TEST(CsvWrite, QuotesOnlyWhereNeededAndReadsBackAsWritten) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "=SUM(A1)", "", " pad ",
                                           "'A1'", "Anahtar '16"};
  const std::string line = csv_line(fields);
  EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",=SUM(A1),, pad ,\"'A1'\",\"Anahtar '16\"\r\n");
  EXPECT_EQ(parse_csv(line, CsvDialect{}), (Rows{fields}));

  const auto py = velkora::test::run_python(R"(
import csv, io, json, sys
rows = list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode("utf-8"), newline="")))
sys.stdout.write(json.dumps(rows, ensure_ascii=False))
)", line);
  if (!py) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(velkora::platform::json_parse(*py), velkora::platform::json_parse(
                     R"j([["plain", "a,b", "say \"hi\"", "two\r\nlines", "=SUM(A1)", "", " pad ", "'A1'", "Anahtar '16"]])j"));
}

}  // namespace
