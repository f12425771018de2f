// Generated barcodes: milliseconds then four random digits, all digits, at most 18 characters.
#include <gtest/gtest.h>

#include <chrono>

#include "cad_engine/stock/barcode.h"

using velkora::stock::barcode_from;
using velkora::stock::generate_barcode;

// Time and number are joined and cut from the right to 18 characters: 123456789012345 and 5678
// make 19, so the final 8 goes. A negative time counts as 0, which with 7 padded to 0007 gives
// 00007.
TEST(Barcode, MillisecondsThenFourDigits) {
  struct Case {
    std::int64_t ms;
    int random;
    const char* want;
  } cases[] = {
      {1766339556123, 42, "17663395561230042"},
      {1766339556123, 0, "17663395561230000"},
      {1766339556123, 9999, "17663395561239999"},
      {1766339556123, 12345, "17663395561232345"},   // kept to four digits
      {12345678901234, 5678, "123456789012345678"},  // 14-digit clock: cut to 18
      {123456789012345, 5678, "123456789012345567"},
      {-5, 7, "00007"},
  };
  for (const Case& c : cases) EXPECT_EQ(barcode_from(c.ms, c.random), c.want) << c.ms << " " << c.random;
}

TEST(Barcode, GeneratedFromTheClock) {
  using namespace std::chrono;
  const auto now = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
  const std::int64_t before = now();
  const std::string a = generate_barcode();
  const std::int64_t after = now();
  ASSERT_EQ(a.size(), 17u);
  for (char ch : a) EXPECT_TRUE(ch >= '0' && ch <= '9') << a;
  // The clock is read before and after the call, so the embedded time must lie between the two.
  // Seventeen characters less four random digits leave the first 13 as milliseconds.
  const std::int64_t ms = std::stoll(a.substr(0, 13));
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
}
