#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace vp = velkora::platform;

namespace {

TEST(Unicode, CaseFoldingIsFullAndLanguageNeutral) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC", "abc"},
      {"I", "i"},                                  // not the Turkish dotless ı
      {"\u0130", "i\u0307"},                       // İ -> i + combining dot
      {"\u0131", "\u0131"},                        // ı has no fold of its own
      {"stra\u00DFe", "strasse"},                  // ß folds to two letters
      {"\u015E\u0130\u015ESE", "\u015Fi\u0307\u015Fse"},  // ŞİŞE
      {"\u00C7ELİK", "\u00E7eli\u0307k"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vp::casefold(in), out) << in;
  // Keys written in either case meet after folding.
  EXPECT_EQ(vp::casefold("KABLO Ç"), vp::casefold("kablo ç"));
  EXPECT_EQ(vp::casefold("a\xFF" "B"), "a\uFFFD" "b");
}

TEST(Unicode, ValidationAndRepair) {
  struct Case {
    std::string in;
    bool valid;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\u011Fi\u015F \u20BA \U0001F600", true, "\u011Fi\u015F \u20BA \U0001F600"},
      {"a\x80z", false, "a\uFFFDz"},                 // stray continuation byte
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},           // overlong '/'
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"}, // surrogate D800
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", false, "\uFFFD"},                 // truncated € at the end
      {"\xE2\x82z", false, "\uFFFDz"},               // truncated € before text
      {"\xF0\x9F\x98", false, "\uFFFD"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vp::is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(vp::sanitize_utf8(c.in), c.repaired) << c.in;
    EXPECT_TRUE(vp::is_valid_utf8(vp::sanitize_utf8(c.in)));
  }
}

TEST(Unicode, CountsAndCutsByCodePoint) {
  const std::string s = "\u00C7ay \u20BA\U0001F600!";  // Ç a y space ₺ 😀 !
  EXPECT_EQ(vp::count_code_points(s), 7u);
  const std::pair<std::size_t, std::string> cuts[] = {
      {0, ""}, {1, "\u00C7"}, {5, "\u00C7ay \u20BA"}, {6, "\u00C7ay \u20BA\U0001F600"}, {99, s}};
  for (const auto& [n, out] : cuts) {
    EXPECT_EQ(vp::cut_code_points(s, n), out) << n;
    EXPECT_TRUE(vp::is_valid_utf8(vp::cut_code_points(s, n)));
  }
  // A damaged sequence counts as one and is never split either.
  EXPECT_EQ(vp::count_code_points("a\xE2\x82z"), 3u);
  EXPECT_EQ(vp::cut_code_points("a\xE2\x82z", 2), "a\xE2\x82");
  // Cuts by a byte budget stop before a sequence that does not fit whole.
  const std::pair<std::size_t, std::size_t> byte_cuts[] = {{0, 0}, {1, 0}, {2, 2}, {6, 5}, {8, 8}, {9, 8}, {12, 12}, {99, 13}};
  for (const auto& [budget, kept] : byte_cuts) EXPECT_EQ(vp::utf8_cut_bytes(s, budget), kept) << budget;
}

}  // namespace
