// The parallel JSON reader gives exactly what the sequential one gives: the same tree (types, key
// order, repeated keys) and, for damaged text, the same error at the same position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/json_text.h"

namespace vp = velkora::platform;
using nlohmann::ordered_json;

namespace {

// Every slice boundary a few bytes apart: small texts are cut as large ones are.
vp::JsonSplit fine_split(unsigned threads) {
  vp::JsonSplit s;
  s.min_text_bytes = 0;
  s.min_slice_bytes = 1;
  s.max_threads = threads;
  return s;
}

// The value's text with its number types spelled out, so that an integer read as a float (or
// signed as unsigned) shows as a difference.
std::string typed_dump(const ordered_json& v) {
  std::string out;
  switch (v.type()) {
    case ordered_json::value_t::array:
      out += "[";
      for (const auto& item : v) out += typed_dump(item) + ",";
      return out + "]";
    case ordered_json::value_t::object:
      out += "{";
      for (const auto& [k, item] : v.items()) out += vp::json_dump(k) + ":" + typed_dump(item) + ",";
      return out + "}";
    case ordered_json::value_t::number_integer: return "i" + vp::json_dump(v);
    case ordered_json::value_t::number_unsigned: return "u" + vp::json_dump(v);
    case ordered_json::value_t::number_float: return "f" + vp::json_dump(v);
    default: return vp::json_dump(v);
  }
}

// Both readers on `text`: the same value, or the same error text and position.
void expect_same_outcome(const std::string& text, const vp::JsonReadOptions& opts,
                         const vp::JsonSplit& split, const std::string& what) {
  std::string want, got;
  try {
    want = typed_dump(vp::json_parse(text, opts));
  } catch (const vp::JsonParseError& e) {
    want = std::string("error ") + e.what() + " @" + std::to_string(e.offset());
  }
  try {
    got = typed_dump(vp::json_parse_parallel(text, opts, split));
  } catch (const vp::JsonParseError& e) {
    got = std::string("error ") + e.what() + " @" + std::to_string(e.offset());
  }
  EXPECT_EQ(got, want) << what;
}

// Items that trip a boundary guess: strings holding ", " and escaped quotes, strings that end in
// ", ", nested objects whose keys look like top-level ones, every number form, non-ASCII text.
ordered_json tricky_item(std::size_t i) {
  switch (i % 8) {
    case 0: return "E-PRİZ " + std::to_string(i);
    case 1: return "say \"a\", \"b\", " + std::to_string(i);
    case 2: return ordered_json{{"handle", std::to_string(i)}, {"x", 1.5 * static_cast<double>(i)}, {"y", -2}};
    case 3: return ordered_json::array({ordered_json::array({1, 2}), i, 0.25, ordered_json::array()});
    case 4: return ordered_json{{"in", ordered_json{{"deep", ordered_json::array({"x, ", "}, {"})}}}};
    case 5: return ordered_json::array({nullptr, true, false, 18446744073709551615ull, -9223372036854775807ll});
    case 6: return "şğüçöı \u20ba \U0001F600 tab\t nl\n \\";
    default: return 1e300;
  }
}

TEST(JsonParallel, LargeTextsGiveTheSequentialTree) {
  ordered_json list = ordered_json::array();
  ordered_json object = ordered_json::object();
  for (std::size_t i = 0; i < 3000; ++i) {
    list.push_back(tricky_item(i));
    object["k" + std::to_string(i) + (i % 5 ? "" : ", \"k\": ")] = tricky_item(i);
  }
  for (const ordered_json* doc : {&list, &object}) {
    for (int indent : {-1, 2}) {
      const std::string text = vp::json_dump(*doc, indent);
      for (unsigned threads : {2u, 3u, 8u, 31u}) {
        expect_same_outcome(text, {}, fine_split(threads),
                            "indent " + std::to_string(indent) + ", " + std::to_string(threads) + " threads");
      }
    }
  }
  // The default split on a text above its threshold, with a byte-order mark and white space around.
  ordered_json big = ordered_json::array();
  while (big.size() < 140000) big.push_back(tricky_item(big.size()));
  const std::string text = "\xEF\xBB\xBF \n" + vp::json_dump(big, -1) + " \n";
  ASSERT_GT(text.size(), std::size_t{4} << 20);
  expect_same_outcome(text, {}, {}, "default split");
}

TEST(JsonParallel, RepeatedKeysKeepTheirFirstPlaceAndLastValueAcrossSlices) {
  // Each key comes three times, far apart, so its occurrences fall into different slices.
  std::string text = "{";
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 400; ++k) {
      if (round || k) text += ", ";
      text += "\"key" + std::to_string((k * 7 + round) % 400) + "\": [" + std::to_string(round) + ", " +
              std::to_string(k) + "]";
    }
  }
  text += ", \"only\": {\"a\": 1, \"a\": 2}}";
  for (unsigned threads : {2u, 5u, 16u}) expect_same_outcome(text, {}, fine_split(threads), "repeated keys");
  const ordered_json v = vp::json_parse_parallel(text, {}, fine_split(7));
  ASSERT_EQ(v.size(), 401u);
  EXPECT_EQ(v.begin().key(), "key0");
  EXPECT_EQ(v["key0"], ordered_json::parse("[2, 114]"));
  EXPECT_EQ(v["only"], ordered_json::parse(R"({"a": 2})"));
}

// Cut and damaged texts: the parallel reader fails exactly where and how the sequential one
// does, under the reader options too.
TEST(JsonParallel, DamagedTextsGiveTheSequentialError) {
  const std::string list = vp::json_dump(ordered_json::array(
      {"a, ", ordered_json{{"k", "v"}, {"n", ordered_json::array({1, 2.5})}}, "ş\"q\"", -0.0, nullptr,
       ordered_json::array({ordered_json::array({3})}), "z", 7}));
  const std::string object = R"({"h1": [[1, 2], 0.5], "h2": {"a": "b, \"c\": d"}, "h1": [3], "h3": NaN})";
  vp::JsonReadOptions strict;
  strict.allow_nan_literals = false;
  strict.skip_bom = false;
  strict.max_depth = 2;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  const char specials[] = {',', '"', '\\', '[', ']', '{', '}', ':', ' ', '1', 'x', '\x01'};
  for (const std::string& doc : {list, object, "\xEF\xBB\xBF" + list}) {
    for (const vp::JsonReadOptions& opts : {vp::JsonReadOptions{}, strict}) {
      for (std::size_t n = 0; n <= doc.size(); ++n) {
        expect_same_outcome(doc.substr(0, n), opts, fine_split(4), "cut at " + std::to_string(n));
      }
      for (int round = 0; round < 600; ++round) {
        std::string m = doc;
        const std::size_t at = rng() % m.size();
        m[at] = round % 2 ? specials[rng() % sizeof specials] : static_cast<char>(byte(rng));
        if (round % 3 == 0) m.insert(m.begin() + static_cast<std::ptrdiff_t>(rng() % m.size()), specials[rng() % sizeof specials]);
        expect_same_outcome(m, opts, fine_split(2 + round % 6), m);
      }
    }
  }
}

}  // namespace
