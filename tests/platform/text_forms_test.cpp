/*
 * Checks how numbers are written as text, rounded and read back, first against tables of inputs
 * and expected results, then against Python. The tables pin the edge cases: exact ties, signed
 * zero, NaN, infinities and the limits of 64-bit integers. The last test writes thousands of
 * doubles as text, lets a Python script format and round them, and compares the answers line by
 * line; it is skipped when python3 is missing.
 */
#include "platform/text_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "python_oracle.h"

namespace vp = velkora::platform;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct FixedCase {
  double v;
  int decimals;
  const char* text;
};

TEST(TextForms, FixedRoundsTheExactBinaryValueWithTiesToEven) {
  // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0.12 and
  // 0.38. 2.675 is stored slightly below its decimal form and so gives 2.67 without being a tie. A
  // negative number of decimals acts like 0, as 7.25 with -1 shows.
  const FixedCase cases[] = {
      {0.125, 2, "0.12"},  {0.375, 2, "0.38"},     {2.5, 0, "2"},      {3.5, 0, "4"},
      {-2.5, 0, "-2"},     {2.675, 2, "2.67"},     {1.005, 2, "1.00"}, {0.5, 0, "0"},
      {-0.0, 2, "-0.00"},  {1e21, 1, "1000000000000000000000.0"},   {123.456, 0, "123"},
      {1.0, 3, "1.000"},   {kNaN, 2, "nan"},       {-kInf, 2, "-inf"}, {7.25, -1, "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(vp::format_fixed(c.v, c.decimals), c.text) << c.v;
}

TEST(TextForms, GeneralAndShortestForms) {
  // Six significant digits by default, without trailing zeros. The exponent form starts below
  // 0.0001 and once the exponent reaches the number of digits, so 123456 stays plain and 1234567
  // does not.
  const std::pair<double, const char*> g6[] = {
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {123456.0, "123456"}, {1234567.0, "1.23457e+06"},
      {100.0, "100"},     {-0.0, "-0"},       {kNaN, "nan"},        {kInf, "inf"}};
  for (const auto& [v, t] : g6) EXPECT_EQ(vp::format_g(v), t) << v;
  EXPECT_EQ(vp::format_g(1234.5, 3), "1.23e+03");
  EXPECT_EQ(vp::format_g(0.012345, 3), "0.0123");
  EXPECT_EQ(vp::format_g(2.5, 1), "2");

  // The fewest digits that read back to the same double, with ".0" kept on whole numbers.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself is already
  // ...992.
  const std::pair<double, const char*> shortest[] = {
      {0.1, "0.1"},      {1.0, "1.0"},     {-0.0, "-0.0"},   {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},        {1e-05, "1e-05"}, {0.0001, "0.0001"},
      {1.5e300, "1.5e+300"},               {123.456, "123.456"},
      {9007199254740993.0, "9007199254740992.0"},            {5e-324, "5e-324"},
      {kNaN, "nan"},     {-kInf, "-inf"}};
  for (const auto& [v, t] : shortest) EXPECT_EQ(vp::format_shortest(v), t) << t;
}

TEST(TextForms, GroupingTurkishAndMoney) {
  EXPECT_EQ(vp::group_thousands("1234567.891"), "1,234,567.891");
  EXPECT_EQ(vp::group_thousands("-1000"), "-1,000");
  EXPECT_EQ(vp::group_thousands("999.5"), "999.5");
  EXPECT_EQ(vp::group_thousands("nan"), "nan");
  EXPECT_EQ(vp::group_thousands("1234567", '.'), "1.234.567");

  EXPECT_EQ(vp::format_int_grouped(1234567), "1,234,567");
  EXPECT_EQ(vp::format_int_grouped(-1000), "-1,000");
  EXPECT_EQ(vp::format_int_grouped(0), "0");
  EXPECT_EQ(vp::format_int(-42), "-42");
  EXPECT_EQ(vp::format_uint(18446744073709551615ULL), "18446744073709551615");
  // The magnitude of the smallest value does not fit into int64, so simply negating it before
  // writing the digits would overflow.
  EXPECT_EQ(vp::format_int_grouped(std::numeric_limits<std::int64_t>::min()),
            "-9,223,372,036,854,775,808");

  EXPECT_EQ(vp::format_tr(1234.5), "1.234,50");
  EXPECT_EQ(vp::format_tr(0), "0,00");
  EXPECT_EQ(vp::format_tr(-1234.5), "-1.234,50");
  EXPECT_EQ(vp::format_tr(1234567.891, 1), "1.234.567,9");
  EXPECT_EQ(vp::format_tr(1234.5, 0), "1.234");  // 1234.5 -> 1234, tie to even
  EXPECT_EQ(vp::format_tr(0.125), "0,12");
  EXPECT_EQ(vp::format_int_tr(1234567), "1.234.567");
  EXPECT_EQ(vp::format_int_tr(-1200), "-1.200");
  EXPECT_EQ(vp::format_int_tr(999), "999");
  EXPECT_EQ(vp::format_money_tl(1234.5), "1.234,50 TL");
  EXPECT_EQ(vp::format_money_lira(1234.5), "1234.50 \u20BA");
  EXPECT_EQ(vp::format_money_lira(12345.6, true), "12,345.60 \u20BA");
  EXPECT_EQ(vp::format_money_lira(0.125, true), "0.12 \u20BA");
}

TEST(TextForms, Rounding) {
  const std::pair<double, double> even[] = {{0.5, 0.0},  {1.5, 2.0},   {2.5, 2.0},  {-2.5, -2.0},
                                            {2.4, 2.0},  {2.6, 3.0},   {-0.5, -0.0}, {1e300, 1e300}};
  for (const auto& [x, r] : even) {
    EXPECT_EQ(vp::round_half_even(x), r) << x;
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign; -0.5 must round to -0.0.
    EXPECT_EQ(std::signbit(vp::round_half_even(x)), std::signbit(r)) << x;
  }
  struct RoundCase {
    double x;
    int n;
    double r;
  };
  // Negative n rounds to tens, hundreds and so on: 15 is 1.5 tens and goes to 20, while 25 is 2.5
  // tens and also goes to 20. The last row must come back unchanged, although 10^400, or the
  // largest double times 100, is beyond the range of a double.
  const RoundCase cases[] = {{2.675, 2, 2.67}, {0.125, 2, 0.12}, {0.375, 2, 0.38}, {1.5, 0, 2.0},
                             {15.0, -1, 20.0}, {25.0, -1, 20.0}, {-25.0, -1, -20.0},
                             {1234.5678, -2, 1200.0},            {51.0, -2, 100.0},
                             {50.0, -2, 0.0},  {49.0, -3, 0.0},  {0.1 + 0.2, 1, 0.3},
                             {1e-320, 400, 1e-320},              {1.7976931348623157e308, 2, 1.7976931348623157e308}};
  for (const auto& c : cases) EXPECT_EQ(vp::round_to(c.x, c.n), c.r) << c.x << " " << c.n;
  EXPECT_TRUE(std::signbit(vp::round_to(-0.4, 0)));
  EXPECT_TRUE(std::isnan(vp::round_to(kNaN, 2)));
}

TEST(TextForms, ParseNumbers) {
  // Outer white space, a sign and single underscores between digits are accepted. A number too
  // large becomes infinity and one too small becomes 0; neither counts as a failure.
  const std::pair<const char*, double> good[] = {
      {"1.5", 1.5},       {"  -2e3 ", -2000.0}, {"+.5", 0.5},    {"5.", 5.0},
      {"1_000.25", 1000.25}, {"1E-2", 0.01},    {"\t0\n", 0.0},  {"1e400", kInf},
      {"-1e400", -kInf},  {"1e-400", 0.0},      {"INF", kInf},   {"-Infinity", -kInf},
      {"0.1", 0.1},       {"007", 7.0}};
  for (const auto& [s, v] : good) {
    auto r = vp::parse_double(s);
    ASSERT_TRUE(r.has_value()) << s;
    EXPECT_EQ(*r, v) << s;
  }
  auto nan = vp::parse_double(" nan ");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  const char* bad[] = {"", "  ", "1,5", "1.2.3", "abc", "--1", "+-1", "1e", "e5", ".", "1_",
                       "_1", "1__0", "0x10", "nan(1)", "1.5x", "in", "1 2"};
  for (const char* s : bad) EXPECT_FALSE(vp::parse_double(s).has_value()) << s;

  // Both ends of the int64 range are read exactly, and one step beyond either end is refused below
  // rather than wrapped or clamped.
  const std::pair<const char*, std::int64_t> ints[] = {
      {"42", 42}, {" -7 ", -7}, {"+0", 0}, {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}};
  for (const auto& [s, v] : ints) {
    auto r = vp::parse_int(s);
    ASSERT_TRUE(r.has_value()) << s;
    EXPECT_EQ(*r, v) << s;
  }
  const char* bad_ints[] = {"", "1.0", "1e3", "9223372036854775808", "-9223372036854775809",
                            "- 1", "12a", "+", "0x1"};
  for (const char* s : bad_ints) EXPECT_FALSE(vp::parse_int(s).has_value()) << s;
}

// What a user types into a quantity or price field, and what the field shows back: a comma is
// always the decimal mark, a dot too unless the text groups thousands with dots.
TEST(TextForms, UserDecimalsTakeCommaAndDotAsDecimalMark) {
  // A single dot without a comma is a decimal mark, so "1.234" is 1.234, but two dots can only
  // group: "1.234.567" is 1234567. Plain, no-break and narrow no-break spaces may group too. Those
  // literals are split in two because a hex escape would otherwise take in the digits after it.
  const std::pair<const char*, double> good[] = {
      {"12,5", 12.5},          {"12.5", 12.5},       {" 12,50 ", 12.5},      {"-3,25", -3.25},
      {",5", 0.5},             {"7,", 7.0},          {"1.234,50", 1234.5},   {"1.234.567,89", 1234567.89},
      {"1.234.567", 1234567.0}, {"1.234", 1.234},    {"1 234,5", 1234.5},    {"1\xC2\xA0" "234,5", 1234.5},
      {"1\xE2\x80\xAF" "234,5", 1234.5}, {"0", 0.0},   {"+8", 8.0}};
  for (const auto& [s, v] : good) {
    const auto r = vp::parse_user_decimal(s);
    ASSERT_TRUE(r.has_value()) << s;
    EXPECT_EQ(*r, v) << s;
  }
  // Never a comma between thousands; dots between thousands only in threes.
  const char* bad[] = {"", ",", "-", "1,234.5", "1,234,567", "12,5,0", "1.23,5", "12.34.5", "1..5",
                       "abc", "12,5x", "1e3", "nan", "--1"};
  for (const char* s : bad) EXPECT_FALSE(vp::parse_user_decimal(s).has_value()) << s;
  // What the fields show reads back to the value shown.
  for (double v : {0.0, 0.01, 12.5, 1234.5, 1234567.89, 999999999999.99}) {
    // An empty optional equals no number, so a text that fails to parse fails here as well.
    EXPECT_EQ(vp::parse_user_decimal(vp::format_tr(v, 2)), vp::round_to(v, 2)) << v;
  }

  // Whole numbers have no decimal mark, so a dot followed by three digits groups here: "2.500" is
  // 2500, whereas parse_user_decimal reads "1.234" as a fraction.
  const std::pair<const char*, std::int64_t> ints[] = {
      {"2500", 2500}, {"2.500", 2500}, {"2 500", 2500}, {"1.234.567", 1234567}, {"-12", -12}};
  for (const auto& [s, v] : ints) {
    const auto r = vp::parse_user_int(s);
    ASSERT_TRUE(r.has_value()) << s;
    EXPECT_EQ(*r, v) << s;
  }
  for (const char* s : {"", "2,500", "2.5", "25.00", "12a", "."}) EXPECT_FALSE(vp::parse_user_int(s).has_value()) << s;
}

// Python's %-formatting, repr and round over many random doubles: the same text and values.
TEST(TextForms, AgreesWithPythonOnRandomDoubles) {
  if (!velkora::test::python_available()) GTEST_SKIP() << "python3 missing";
  // The fixed seed gives the same values on each run, so a mismatch can be repeated.
  std::mt19937_64 rng(20261221);
  std::vector<double> values;
  for (int i = 0; i < 1500; ++i) {
    // Random bits reach all sizes of double, from subnormal to huge. Patterns that are NaN or
    // infinite are dropped.
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
  }
  // Values of the size a takeoff deals with, and exact binary ties.
  std::uniform_real_distribution<double> metres(-1e6, 1e6);
  for (int i = 0; i < 1500; ++i) values.push_back(metres(rng));
  // Eighths are exact in binary, so they give real ties: 0.125 at two decimals, 0.5 at none.
  for (int i = -2000; i <= 2000; ++i) values.push_back(i / 8.0);

  std::string input;
  // Python sees only this text, so the comparison also depends on format_shortest reading back to
  // the same double.
  for (double d : values) input += vp::format_shortest(d) + "\n";
  const std::string script = R"(import sys
for line in sys.stdin:
    x = float(line)
    print(repr(x), '%.2f' % x, '%.0f' % x, '%g' % x, '%.3g' % x, repr(round(x, 2)), repr(round(x, -1)), sep='|')
)";
  auto out = velkora::test::run_python(script, input);
  ASSERT_TRUE(out.has_value());
  std::size_t pos = 0;
  for (double d : values) {
    const std::size_t nl = out->find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    const std::string line = out->substr(pos, nl - pos);
    pos = nl + 1;
    // The fields must stand in the order of the script's print call: shortest, two decimals, none,
    // six digits, three digits, then rounded to 2 and to -1.
    const std::string mine = vp::format_shortest(d) + "|" + vp::format_fixed(d, 2) + "|" +
                             vp::format_fixed(d, 0) + "|" + vp::format_g(d) + "|" +
                             vp::format_g(d, 3) + "|" + vp::format_shortest(vp::round_to(d, 2)) +
                             "|" + vp::format_shortest(vp::round_to(d, -1));
    ASSERT_EQ(mine, line);
  }
}

}  // namespace
