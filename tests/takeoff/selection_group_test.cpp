// The selection group record: its saved form (key order, colour and index forms), reading it
// back, and the round trip of records that carry keys and values the program never writes.
#include "cad_engine/takeoff/selection_group.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/json_text.h"

using namespace velkora::takeoff;
using nlohmann::ordered_json;

namespace {

std::vector<std::string> keys_of(const ordered_json& o) {
  std::vector<std::string> k;
  for (const auto& [key, value] : o.items()) k.push_back(key);
  return k;
}

}  // namespace

TEST(Rgba, TextForms) {
  struct Case {
    const char* text;
    std::optional<Rgba> colour;
  };
  const Case cases[] = {
      {"#80ff0000", Rgba{255, 0, 0, 128}},  // alpha first, as the project state writes it
      {"#AABBCC", Rgba{0xaa, 0xbb, 0xcc, 255}},
      {"#abc", Rgba{0xaa, 0xbb, 0xcc, 255}},
      {"  #102030 ", Rgba{0x10, 0x20, 0x30, 255}},
      {"#12345", std::nullopt},
      {"#12345g", std::nullopt},
      {"red", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Rgba::from_text(c.text), c.colour);
  }
  EXPECT_EQ((Rgba{0x0a, 0xb0, 0xff, 0x80}).to_argb_text(), "#800ab0ff");
  EXPECT_EQ((Rgba{0x0a, 0xb0, 0xff, 0x80}).to_rgb_text(), "#0ab0ff");
  EXPECT_EQ(_MAGIC_HIGHLIGHT_PALETTE[0].to_argb_text(), "#ffef4444");
  EXPECT_EQ(_MAGIC_HIGHLIGHT_PALETTE[23].to_argb_text(), "#ff9333ea");
}

// The tools fill the typed fields in any order; the saved form lists each form's keys in the
// order a project state carries them.
TEST(SelectionGroup, SavedKeyOrderOfTheFourForms) {
  SelectionGroup symbol;
  symbol.region_idx = RegionIndex{};
  symbol.block_name = "PRIZ";
  symbol.visible = true;
  symbol.points = std::vector<GroupPoint>{{1.5, -2.0}};
  symbol.handles = std::vector<std::string>{"1A"};
  symbol.color = Rgba{1, 2, 3, 255};
  symbol.name = "Priz";

  SelectionGroup bundle;
  bundle.bundle_name = "Kablo";
  bundle.cable_line_bundle = true;
  bundle.region_idx = RegionIndex{2};
  bundle.visible = true;
  bundle.length_m = 2.5;
  bundle.length_raw = 2500.0;
  bundle.seg_idx = std::vector<std::int64_t>{7};
  bundle.color = Rgba{};
  bundle.name = "Kablo · 1 çizgi";
  bundle.kind = "cable";

  SelectionGroup loose;
  loose.component_count = 3;
  loose.region_idx = RegionIndex{};
  loose.visible = false;
  loose.seg_idx = std::vector<std::int64_t>{1, 2};
  loose.color = Rgba{};
  loose.name = "L";
  loose.kind = "exploded";

  using K = std::vector<std::string>;
  EXPECT_EQ(keys_of(symbol.to_record()), (K{"name", "color", "handles", "points", "visible", "block_name", "region_idx"}));
  EXPECT_EQ(keys_of(bundle.to_record()), (K{"kind", "name", "color", "seg_idx", "length_raw", "length_m", "visible",
                                           "region_idx", "cable_line_bundle", "bundle_name"}));
  EXPECT_EQ(keys_of(loose.to_record()), (K{"kind", "name", "color", "seg_idx", "visible", "region_idx", "component_count"}));

  // Value forms: colour text, points as [x, y] lists, a whole-drawing region as null, indices as
  // integers and lengths as floats.
  EXPECT_EQ(velkora::platform::json_dump(symbol.to_record(), -1),
            R"({"name": "Priz", "color": "#ff010203", "handles": ["1A"], "points": [[1.5, -2.0]], )"
            R"("visible": true, "block_name": "PRIZ", "region_idx": null})");
  EXPECT_EQ(velkora::platform::json_dump(bundle.to_record(), -1),
            R"({"kind": "cable", "name": "Kablo · 1 çizgi", "color": "#ffffffff", "seg_idx": [7], )"
            R"("length_raw": 2500.0, "length_m": 2.5, "visible": true, "region_idx": 2, )"
            R"("cable_line_bundle": true, "bundle_name": "Kablo"})");
}

// A record from a package keeps every key in its place, also keys the program does not know and
// values of another form than the typed field takes; only colour texts change when they name no
// colour (opaque white).
TEST(SelectionGroup, ForeignRecordSurvivesTheRoundTripKeyForKey) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 3;
  ordered_json rec = velkora::platform::json_parse(
      R"({"product_id": "P-9", "kind": "cable", "name": "K", "color": "#80ff0000", "note": {"a": [1, 2]},)"
      R"( "seg_idx": [3, )" + std::to_string(big) + R"(], "length_raw": 12, "length_m": 0.12,)"
      R"( "visible": "yes", "region_idx": 1, "points": [[0, 1], "x"], "bundle_name": null})");
  const SelectionGroup g = SelectionGroup::from_record(rec);
  ASSERT_TRUE(g.color);
  EXPECT_EQ(*g.color, (Rgba{255, 0, 0, 128}));
  ASSERT_TRUE(g.seg_idx);
  EXPECT_EQ(g.seg_idx->back(), big);
  EXPECT_EQ(g.region(), RegionIndex{1});
  // Values of another form stay as read and the typed field stays empty.
  EXPECT_FALSE(g.visible);
  EXPECT_TRUE(g.is_visible());  // "yes" reads as a set flag
  EXPECT_FALSE(g.points);
  EXPECT_FALSE(g.bundle_name);
  EXPECT_EQ(g.extra()["product_id"], "P-9");

  const ordered_json back = g.to_record();
  EXPECT_EQ(keys_of(back), keys_of(rec));
  // Everything but the integer length, which the record holds as a float, comes back as read.
  rec["length_raw"] = 12.0;
  EXPECT_EQ(velkora::platform::json_dump(back, -1), velkora::platform::json_dump(rec, -1));

  // A record read back and then changed: keys set afterwards follow the keys read.
  SelectionGroup changed = SelectionGroup::from_record(velkora::platform::json_parse(
      R"({"name": "S", "zz": 1, "color": "mavi", "visible": false})"));
  EXPECT_EQ(changed.color, kOpaqueWhite);
  changed.visible = true;
  changed.handles = std::vector<std::string>{"A"};
  changed.name.reset();
  EXPECT_TRUE(changed.set_extra("yy", 2));
  EXPECT_FALSE(changed.set_extra("seg_idx", 2));  // typed keys go through their fields
  EXPECT_EQ(velkora::platform::json_dump(changed.to_record(), -1),
            R"({"zz": 1, "color": "#ffffffff", "visible": true, "handles": ["A"], "yy": 2})");

  EXPECT_EQ(SelectionGroup::from_record(ordered_json::array()), SelectionGroup{});
}
