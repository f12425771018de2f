/*
 * Checks the JSON writer and reader against Python's json module and against each other. One table
 * of values is dumped here and, as Python expressions, by a script, and the two outputs are
 * compared byte for byte; the same table then goes through the reader and back to text. The other
 * tests pin which texts the reader takes or refuses, where it reports an error, how deep it nests,
 * and that damaged input ends in a value or a JsonParseError.
 */
#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "python_oracle.h"

namespace vp = velkora::platform;
using nlohmann::ordered_json;
using namespace std::string_literals;

namespace {

struct OracleCase {
  // Sent to the script as one line and evaluated there, so it must hold no raw line break; control
  // characters are written as Python escapes with a doubled backslash.
  const char* python;  // the same value as a Python expression
  ordered_json value;
};

// Values on which writers tend to differ: exponent forms, the ends of the integer ranges, empty
// containers at several depths, control characters and non-ASCII keys. 2**53+1 has no exact
// double, so an integer that passed through one would show. The text with \x00 needs the s suffix,
// since a plain literal would end at that byte.
std::vector<OracleCase> oracle_cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"0.1", 0.1},
      {"1e16", 1e16},
      {"1e-05", 1e-05},
      {"1.0", 1.0},
      {"-0.0", -0.0},
      {"2**53+1", 9007199254740993LL},
      {"2**64-1", std::numeric_limits<std::uint64_t>::max()},
      {"-2**63", std::numeric_limits<std::int64_t>::min()},
      {"[float('nan'), float('inf'), -float('inf')]", ordered_json::array({nan, inf, -inf})},
      {"[[], {}, [[]], {'a': {}}, [{}]]",
       ordered_json::array({ordered_json::array(), ordered_json::object(),
                            ordered_json::array({ordered_json::array()}),
                            ordered_json{{"a", ordered_json::object()}},
                            ordered_json::array({ordered_json::object()})})},
      {"'\\x00\\x01\\x1f\\x7f \\b\\f\\n\\r\\t \"q\" \\\\ /'",
       "\x00\x01\x1f\x7f \b\f\n\r\t \"q\" \\ /"s},
      {"{'\u015eeker \u0130\u011fne \u00e7\u00f6\u00fc\u0131': '\u20ba \U0001F600'}",
       ordered_json{{"\u015Eeker \u0130\u011Fne \u00E7\u00F6\u00FC\u0131", "\u20BA \U0001F600"}}},
      {"{'z': 1, 'a': [True, False, None], 'm': {'k': 2.5, 'j': -3}}",
       ordered_json{{"z", 1},
                    {"a", ordered_json::array({true, false, nullptr})},
                    {"m", ordered_json{{"k", 2.5}, {"j", -3}}}}},
      {"[1, 1.0, 123456789.0, 1.5e300, 5e-324, 0.30000000000000004]",
       ordered_json::array({1, 1.0, 123456789.0, 1.5e300, 5e-324, 0.1 + 0.2})},
      {"''", ""},
  };
}

// The writer gives byte for byte what Python's json.dumps gives, in both the indented and the
// one-line form.
TEST(JsonText, WriterMatchesPythonJson) {
  if (!velkora::test::python_available()) GTEST_SKIP() << "python3 missing";
  const auto cases = oracle_cases();
  std::string input;
  for (const auto& c : cases) input += std::string(c.python) + "\n";
  // Writes two results for each input line, indented first, each ended by a zero byte. That byte
  // is a sure separator because JSON text escapes it inside strings, while line breaks occur in
  // the indented form.
  const std::string script = R"(import sys, json
out = sys.stdout.buffer
for line in sys.stdin.buffer.read().decode('utf-8').splitlines():
    v = eval(line)
    out.write(json.dumps(v, indent=2, ensure_ascii=False).encode('utf-8') + b'\x00')
    out.write(json.dumps(v, ensure_ascii=False, separators=(', ', ': ')).encode('utf-8') + b'\x00')
)";
  auto out = velkora::test::run_python(script, input);
  ASSERT_TRUE(out.has_value());
  std::size_t pos = 0;
  // Hands out the results one by one. For the first case, 0.1, the zero byte is found at 3, so the
  // text is bytes 0 to 2 and the next search starts at 4.
  auto next = [&] {
    const std::size_t end = out->find('\0', pos);
    std::string s = out->substr(pos, end - pos);
    pos = end + 1;
    return s;
  };
  for (const auto& c : cases) {
    // Must come before the one-line check, as each call to next() moves on and the script writes
    // in this order.
    EXPECT_EQ(vp::json_dump(c.value, 2), next()) << c.python;
    EXPECT_EQ(vp::json_dump(c.value, -1), next()) << c.python;
  }
}

TEST(JsonText, WriterEdgeForms) {
  const ordered_json arr = ordered_json::array({1, ordered_json::array({2})});
  // Indent 0 still breaks lines, only without leading spaces; the one-line form needs a negative
  // indent.
  EXPECT_EQ(vp::json_dump(arr, 0), "[\n1,\n[\n2\n]\n]");
  EXPECT_EQ(vp::json_dump(arr, 4), "[\n    1,\n    [\n        2\n    ]\n]");
  // With the last argument false, a NaN is refused instead of being written as a literal.
  EXPECT_THROW(vp::json_dump(std::numeric_limits<double>::quiet_NaN(), 2, false),
               std::invalid_argument);
  // Bytes that are not UTF-8 cannot be JSON text; they are written as U+FFFD.
  EXPECT_EQ(vp::json_dump(std::string("a\xFFz")), "\"a\uFFFDz\"");
}

TEST(JsonText, ReaderKeepsTypesOrderAndSpecialNumbers) {
  // Packs the special cases into one text: a byte-order mark, a repeated key, a number too large
  // for a double (1e400), an integer of 30 digits that fits no 64-bit type, a surrogate pair and a
  // lone surrogate.
  const auto v = vp::json_parse(
      "\xEF\xBB\xBF { \"b\": 1, \"a\": 1.0, \"c\": [NaN, Infinity, -Infinity, -0.0, 1e400],"
      " \"big\": 18446744073709551615, \"huge\": 123456789012345678901234567890,"
      " \"s\": \"\\u015e\\ud83d\\ude00\\n\\/\", \"lone\": \"\\ud800x\", \"b\": 2 }");
  ASSERT_TRUE(v.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c", "big", "huge", "s", "lone"}));
  // True for signed and unsigned integers alike, so this only rules out a float.
  EXPECT_TRUE(v["b"].is_number_integer());
  EXPECT_EQ(v["b"].get<int>(), 2);  // last value, first position
  EXPECT_TRUE(v["a"].is_number_float());
  const auto& c = v["c"];
  EXPECT_TRUE(std::isnan(c[0].get<double>()));
  EXPECT_EQ(c[1].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(c[2].get<double>(), -std::numeric_limits<double>::infinity());
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(c[3].get<double>()));
  EXPECT_EQ(c[4].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(v["big"].is_number_unsigned());
  EXPECT_EQ(v["big"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(v["huge"].is_number_float());
  EXPECT_EQ(v["s"].get<std::string>(), "\u015E\U0001F600\n/");
  EXPECT_EQ(v["lone"].get<std::string>(), "\uFFFDx");

  // What the writer writes, the reader reads back to the same text.
  for (const auto& c2 : oracle_cases()) {
    // Texts are compared, not values, since a NaN is never equal to itself.
    const std::string text = vp::json_dump(c2.value, 2);
    EXPECT_EQ(vp::json_dump(vp::json_parse(text), 2), text) << c2.python;
  }

  // Many keys: still one entry per key, in first-seen order.
  std::string many = "{";
  // Each key comes twice: k0 with 0 and then 50, k49 with 49 and then 99. The later value has to
  // win without adding an entry. The last comma is then overwritten by the closing brace.
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i % 50) + "\": " + std::to_string(i) + ",";
  many.back() = '}';
  const auto m = vp::json_parse(many);
  ASSERT_EQ(m.size(), 50u);
  EXPECT_EQ(m.begin().key(), "k0");
  EXPECT_EQ(m["k0"].get<int>(), 50);
  EXPECT_EQ(m["k49"].get<int>(), 99);
}

TEST(JsonText, ReaderRefusesBadText) {
  vp::JsonReadOptions no_nan;
  no_nan.allow_nan_literals = false;
  vp::JsonReadOptions no_bom;
  no_bom.skip_bom = false;
  struct Case {
    std::string text;
    vp::JsonReadOptions opts;
  };
  // Each text breaks one rule of the grammar or of its options. NaN and -Infinity are accepted by
  // default, but -NaN, +Infinity and lower-case nan are not.
  const Case cases[] = {
      {"", {}}, {"  ", {}}, {"[1,]", {}}, {"{\"a\":1,}", {}}, {"[1 2]", {}}, {"01", {}},
      {"1.", {}}, {".5", {}}, {"+1", {}}, {"1e", {}}, {"-", {}}, {"tru", {}}, {"nan", {}},
      {"-NaN", {}}, {"+Infinity", {}}, {"\"abc", {}}, {"\"a\tb\"", {}}, {"\"\\x\"", {}},
      {"\"\\u12g4\"", {}}, {"\"\xFF\"", {}}, {"{1: 2}", {}}, {"{\"a\" 1}", {}}, {"[] []", {}},
      {"NaN", no_nan}, {"[-Infinity]", no_nan}, {"\xEF\xBB\xBF{}", no_bom},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(vp::json_parse(c.text, c.opts), vp::JsonParseError) << c.text;
  }
  try {
    vp::json_parse("[1, 2, x]");
    FAIL();
  } catch (const vp::JsonParseError& e) {
    // Offsets count bytes from 0: the x follows the seven bytes of "[1, 2, ".
    EXPECT_EQ(e.offset(), 7u);
  }
}

TEST(JsonText, DepthLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  vp::JsonReadOptions opts;
  opts.max_depth = 10;
  EXPECT_NO_THROW(vp::json_parse(nested(10), opts));
  EXPECT_THROW(vp::json_parse(nested(11), opts), vp::JsonParseError);
  // Objects count towards the limit like arrays: ten arrays and the object inside them make 11
  // levels.
  EXPECT_THROW(vp::json_parse("[[[[[[[[[[{\"a\":1}]]]]]]]]]]", opts), vp::JsonParseError);
  EXPECT_NO_THROW(vp::json_parse(nested(256)));
  // Far too deep for the default: refused with an error, not a stack overflow.
  EXPECT_THROW(vp::json_parse(std::string(1000000, '[')), vp::JsonParseError);
}

// Cut and damaged texts end in a JsonParseError or a value, never in anything else.
TEST(JsonText, ReaderSurvivesTruncationAndMutation) {
  const std::string doc = vp::json_dump(ordered_json{
      {"items", ordered_json::array({ordered_json{{"ad", "Priz \u015Eebeke"}, {"n", 12}, {"m", 3.75}},
                                     ordered_json{{"ad", "Kablo\n\"NYM\""}, {"n", -1}, {"m", nullptr}}})},
      {"flags", ordered_json::array({true, false, std::numeric_limits<double>::quiet_NaN()})}});
  // Stops short of the full length, so every text tried here is really cut.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    try {
      vp::json_parse(doc.substr(0, n));
    } catch (const vp::JsonParseError&) {
    }
  }
  // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string m = doc;
    // One to four bytes are overwritten. Positions may repeat and a byte may be replaced by
    // itself, so some texts stay valid and the test accepts either outcome.
    const int edits = 1 + round % 4;
    for (int e = 0; e < edits; ++e) m[rng() % m.size()] = static_cast<char>(byte(rng));
    try {
      const auto v = vp::json_parse(m);
      vp::json_dump(v);  // whatever was accepted can be written again
    } catch (const vp::JsonParseError&) {
    }
  }
}

}  // namespace
