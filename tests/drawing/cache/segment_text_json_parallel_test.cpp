// The column readers cut a large list between threads and still give exactly what one reader
// going through the whole text gives: the same table in order of first occurrence, the same ids,
// and for damaged text the general parser's error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cad_engine/drawing/cache/segment_text_json.h"
#include "platform/json_text.h"

namespace velkora {
namespace {

using nlohmann::ordered_json;
using platform::JsonParseError;

platform::JsonSplit fine_split(unsigned threads) {
  platform::JsonSplit s;
  s.min_text_bytes = 0;
  s.min_slice_bytes = 1;
  s.max_threads = threads;
  return s;
}

// The column or the error, as text, for comparing two readers.
std::string describe(const StringColumnPtr& col) {
  if (!col) return "null";
  std::string out = "table:";
  for (const auto& t : col->table) out += platform::json_dump(ordered_json(t), -1) + ",";
  out += " ids:";
  for (auto id : col->ids) out += std::to_string(id) + ",";
  return out;
}

template <typename Read>
std::string outcome(Read read) {
  try {
    return read();
  } catch (const JsonParseError& e) {
    return std::string("error ") + e.what() + " @" + std::to_string(e.offset());
  }
}

std::string general_list(const std::string& text) {
  return outcome([&] { return describe(string_column_from_json_list(platform::json_parse(text))); });
}

std::string general_tags(const std::string& text) {
  return outcome([&] {
    const ordered_json doc = platform::json_parse(text);
    if (!doc.is_object()) return std::string("null | null");
    const auto h = doc.find("handles");
    const auto b = doc.find("blocks");
    return describe(h != doc.end() ? string_column_from_json_list(*h) : nullptr) + " | " +
           describe(b != doc.end() ? string_column_from_json_list(*b) : nullptr);
  });
}

std::string sliced_list(const std::string& text, const platform::JsonSplit& split) {
  return outcome([&] { return describe(read_string_column_json(text, json_item_text, split)); });
}

std::string sliced_tags(const std::string& text, const platform::JsonSplit& split) {
  return outcome([&] {
    const SegmentTags t = read_segment_tags_json(text, json_item_text, split);
    return describe(t.handles) + " | " + describe(t.blocks);
  });
}

// Rows in runs, as segments come, with texts that trip a boundary guess (", " inside, a text
// ending in ", ", escaped quotes), non-ASCII text, escapes and texts first seen late in the list.
std::vector<std::string> rows(std::size_t n, unsigned seed) {
  const std::vector<std::string> pool = {
      "", "E-PRİZ", "a, ", "\", \"", "say \"x\", \"y\"", "şğüçöı ₺ 😀", "tab\tnl\n", "back\\", "a,",
      "blocks", "handles\": [", "\\u0041"};
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  while (out.size() < n) {
    const std::size_t pick = rng() % (pool.size() + 40);
    const std::string text = pick < pool.size() ? pool[pick] : "H" + std::to_string(pick + out.size() / 50);
    for (std::size_t run = 1 + rng() % 9; run && out.size() < n; --run) out.push_back(text);
  }
  return out;
}

std::string list_text(const std::vector<std::string>& r, int indent = -1) {
  ordered_json list = ordered_json::array();
  for (const auto& t : r) list.push_back(t);
  return platform::json_dump(list, indent);
}

TEST(SegmentTextJsonParallel, SlicedListsAndTagsMatchOneReader) {
  const auto a = rows(4000, 1), b = rows(4000, 2);
  for (int indent : {-1, 2}) {
    const std::string list = list_text(a, indent);
    const std::string tags = "{\"handles\": " + list_text(a, indent) + ", \"blocks\": " + list_text(b, indent) + "}";
    const std::string swapped = "{ \"blocks\" : " + list_text(b, indent) + " ,\n\"handles\":" + list_text(a, indent) + " }";
    const std::string one = "{\"blocks\": " + list_text(b, indent) + "}";
    // Nearly every guessed start falls inside a text here and has to be read again.
    std::vector<std::string> misleading(3000, "x, ");
    for (std::size_t i = 0; i < misleading.size(); i += 97) misleading[i] = "y" + std::to_string(i);
    const std::string misleading_list = list_text(misleading, indent);
    const std::string want_list = general_list(list);
    ASSERT_EQ(want_list.rfind("table:", 0), 0u);
    for (unsigned threads : {2u, 3u, 8u, 29u}) {
      EXPECT_EQ(sliced_list(list, fine_split(threads)), want_list) << threads;
      EXPECT_EQ(sliced_list(misleading_list, fine_split(threads)), general_list(misleading_list)) << threads;
      for (const std::string* t : {&tags, &swapped, &one}) {
        EXPECT_EQ(sliced_tags(*t, fine_split(threads)), general_tags(*t)) << threads << " " << t->substr(0, 20);
      }
    }
  }
  // The default split on a text above its threshold.
  const std::string big = list_text(rows(700000, 3));
  ASSERT_GT(big.size(), std::size_t{4} << 20);
  EXPECT_EQ(sliced_list(big, {}), general_list(big));
  const std::string big_tags = "{\"handles\": " + big + ", \"blocks\": " + list_text(rows(700000, 4)) + "}";
  EXPECT_EQ(sliced_tags(big_tags, {}), general_tags(big_tags));
}

// Slices that end at different widths (one text, hundreds, tens of thousands) merge into one
// column wide enough for all of them, reading and writing as one reader and writer would.
TEST(SegmentTextJsonParallel, SlicesOfDifferentWidthsMerge) {
  std::vector<std::string> r(20000, "first");
  for (int i = 0; i < 20000; ++i) r.push_back("B" + std::to_string(i % 400));
  for (int i = 0; i < 70000; ++i) r.push_back("H" + std::to_string(i));
  for (int i = 0; i < 5000; ++i) r.push_back("first");
  const std::string text = list_text(r);
  const std::string want = general_list(text);
  for (unsigned threads : {2u, 5u, 8u}) {
    const StringColumnPtr col = read_string_column_json(text, json_item_text, fine_split(threads));
    ASSERT_TRUE(col) << threads;
    EXPECT_EQ(describe(col), want) << threads;
    EXPECT_EQ(string_column_json(*col), text) << threads;
  }
}

// Every cut and many damaged forms of small texts, cut into slices a few bytes long: the same
// value as the general path, or its error at the same position.
TEST(SegmentTextJsonParallel, DamagedTextsGiveTheGeneralParsersOutcome) {
  const std::string list = list_text({"a", "a, ", "ş\"q\"", "", "b", "b", "\\"});
  const std::string tags = "{\"handles\": " + list + ", \"blocks\": [\"x\", \"y, \", \"x\", 1, null, \"z\", \"z\"]}";
  std::mt19937 rng(9);
  const char specials[] = {',', '"', '\\', '[', ']', '{', '}', ':', ' ', '1', 'n', '\x01', '\xff'};
  for (const std::string& doc : {list, tags}) {
    for (std::size_t n = 0; n <= doc.size(); ++n) {
      const std::string cut = doc.substr(0, n);
      EXPECT_EQ(sliced_list(cut, fine_split(4)), general_list(cut)) << cut;
      EXPECT_EQ(sliced_tags(cut, fine_split(4)), general_tags(cut)) << cut;
    }
    for (int round = 0; round < 800; ++round) {
      std::string m = doc;
      m[rng() % m.size()] = specials[rng() % sizeof specials];
      if (round % 2) m.insert(m.begin() + static_cast<std::ptrdiff_t>(rng() % m.size()), specials[rng() % sizeof specials]);
      const auto split = fine_split(2 + round % 5);
      EXPECT_EQ(sliced_list(m, split), general_list(m)) << m;
      EXPECT_EQ(sliced_tags(m, split), general_tags(m)) << m;
    }
  }
}

}  // namespace
}  // namespace velkora
