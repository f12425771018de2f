/*
 * Checks the saved project record in both directions: from window inputs through build_state and
 * to_dict to JSON text, and from parsed JSON back through state_from_dict. Building is strict and
 * throws on values of the wrong shape, while apply_defaults and state_from_dict repair much of
 * what they are given and throw ProjectStateError for the rest. The expected values fix key order,
 * number types and default values, so a change to the record's layout shows up here as a failed
 * comparison. The tests share only the two helpers below and can run in any order.
 */
#include "cad_engine/reports/project_state.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/json_text.h"

namespace vr = velkora::reports;
using nlohmann::ordered_json;
using velkora::platform::json_dump;
using velkora::platform::json_parse;

namespace {

// Whole seconds since the epoch, the unit of created_at, so that a clock reading before and one
// after a build can bracket the stamp.
std::int64_t now_s() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// What a window with two groups, one region and a calculation hands over for a save.
vr::StateInputs full_inputs() {
  vr::StateInputs in;
  in.dxf_path = std::filesystem::path("/proje/Kat planı.dxf");
  in.dxf_hash = "ab";
  in.dxf_units = "m";
  in.view = ordered_json{{"pan_x", 1.5}, {"pan_y", -2.0}, {"zoom", 3.0}};
  // A nested brace list becomes an object only when its entries are all pairs led by a string;
  // otherwise it becomes an array. So handles and points come out as arrays and each group as an
  // object. The two groups carry different keys on purpose, and region_idx is null in one and 0 in
  // the other, which must stay distinct.
  in.selection_groups = ordered_json::array(
      {{{"name", "Priz"}, {"color", "#80ff0000"}, {"handles", {"1A", "2B"}},
        {"points", {{0.1, 0.2}, {0.3, 0.4}}}, {"visible", true}, {"block_name", "PRIZ"},
        {"region_idx", nullptr}},
       {{"kind", "cable"}, {"name", "Kablo · E-KABLO · (255,0,0)"}, {"color", "#ffff0000"},
        {"seg_idx", {3, 4, 5}}, {"length_raw", 12.5}, {"length_m", 0.125}, {"visible", false},
        // A value the writer has no JSON for: bytes become their text.
        {"note", ordered_json::binary({'o', 'k'})}, {"region_idx", 0}}});
  in.region_defs = ordered_json::array({{{"name", "Zemin Kat"},
                                         {"rect", {0.0, 0.0, 0.5, 0.5}},
                                         {"floor_multiplier", 2},
                                         {"apartment_multiplier", 1}}});
  // box_picks and cable_picks are left unset, and the expected text shows them as empty arrays
  // rather than missing keys.
  in.magnetic_picks = ordered_json::array({{{"handle", "1A"}}});
  in.calculated_results = ordered_json{
      {"regions", {{{"region_idx", 0}, {"name", "Zemin Kat"}, {"items", ordered_json::object()}}}},
      {"totals", {{"Priz", {{"kind", "symbol"}, {"unit", "adet"}, {"total", 4}}}}}};
  in.stock_summary = ordered_json{{"lines", 1}};
  in.ui = ordered_json{{"general_floor_mult", 1}, {"general_apartment_mult", 1}, {"region_active_idx", 0}};
  in.notes = "not: ğüş";
  in.app_version = "qirana-cad-engine";
  return in;
}

TEST(ProjectState, FullRecordHasItsKeysInOrderAndSurvivesTheRoundTrip) {
  // build_state stamps the record from the clock, so the stamp can only be checked as a range. It
  // is then overwritten with a constant, because the text comparison below needs a fixed value.
  const std::int64_t before = now_s();
  vr::ProjectState st = vr::build_state(full_inputs());
  EXPECT_GE(st.created_at, before);
  EXPECT_LE(st.created_at, now_s());
  st.created_at = 1766000000;

  // One line of text in the exact key order of the record. Floats keep their fraction (-2.0, 3.0)
  // and integers do not gain one. The cable line uses the raw string delimiter x because its name
  // ends in a parenthesis followed by a quote, which would close a plain raw string early.
  const std::string expected =
      R"({"schema_version": "1.0", "created_at": 1766000000, "app_version": "qirana-cad-engine", )"
      R"("dxf": {"path": "/proje/Kat planı.dxf", "sha256": "ab", "units": "m"}, )"
      R"("view": {"pan_x": 1.5, "pan_y": -2.0, "zoom": 3.0}, )"
      R"("selection_groups": [{"name": "Priz", "color": "#80ff0000", "handles": ["1A", "2B"], )"
      R"("points": [[0.1, 0.2], [0.3, 0.4]], "visible": true, "block_name": "PRIZ", "region_idx": null}, )"
      R"x({"kind": "cable", "name": "Kablo · E-KABLO · (255,0,0)", "color": "#ffff0000", )x"
      R"("seg_idx": [3, 4, 5], "length_raw": 12.5, "length_m": 0.125, "visible": false, "note": "ok", )"
      R"("region_idx": 0}], )"
      R"("region_defs": [{"name": "Zemin Kat", "rect": [0.0, 0.0, 0.5, 0.5], "floor_multiplier": 2, )"
      R"("apartment_multiplier": 1}], )"
      R"("magnetic_picks": [{"handle": "1A"}], "box_picks": [], "cable_picks": [], )"
      R"("calculated_results": {"regions": [{"region_idx": 0, "name": "Zemin Kat", "items": {}}], )"
      R"("totals": {"Priz": {"kind": "symbol", "unit": "adet", "total": 4}}}, )"
      R"("stock_summary": {"lines": 1}, )"
      R"("ui": {"general_floor_mult": 1, "general_apartment_mult": 1, "region_active_idx": 0}, )"
      R"("notes": "not: ğüş"})";
  const std::string text = json_dump(st.to_dict(), -1);
  EXPECT_EQ(text, expected);

  EXPECT_EQ(st.dxf_path(), "/proje/Kat planı.dxf");
  EXPECT_EQ(st.dxf_hash(), "ab");
  EXPECT_FALSE(st.is_lite());
  EXPECT_TRUE(st.has_calculated_results());

  // Written and read back: the same record, key for key and type for type.
  const vr::ProjectState back = vr::state_from_dict(json_parse(json_dump(st.to_dict(), 2)));
  EXPECT_EQ(json_dump(back.to_dict(), -1), expected);
}

TEST(ProjectState, EmptyBuildAndEmptyReadGiveTheDefaults) {
  const vr::ProjectState st = vr::build_state();
  // Even with no drawing, dxf holds its three keys with empty text, so readers need not test for
  // them.
  EXPECT_EQ(st.dxf, (ordered_json{{"path", ""}, {"sha256", ""}, {"units", ""}}));
  EXPECT_TRUE(st.is_lite());
  EXPECT_FALSE(st.has_calculated_results());
  EXPECT_TRUE(st.calculated_results.is_null());
  EXPECT_TRUE(st.stock_summary.is_null());
  EXPECT_EQ(st.view, ordered_json::object());
  EXPECT_EQ(st.ui, ordered_json::object());
  EXPECT_EQ(st.selection_groups, ordered_json::array());

  const vr::ProjectState read = vr::state_from_dict(ordered_json::object());
  vr::ProjectState defaults;
  // Reading an empty object must equal a default-constructed record. created_at stays 0 here,
  // since reading, unlike build_state, does not take the time from the clock.
  EXPECT_EQ(read.to_dict(), defaults.to_dict());
  EXPECT_EQ(read.schema_version, "1.0");
  EXPECT_EQ(read.created_at, 0);

  // An empty calculation is no calculation; a calculation without regions is kept but counts as none.
  vr::StateInputs in;
  in.calculated_results = ordered_json::object();
  in.stock_summary = ordered_json::object();
  EXPECT_TRUE(vr::build_state(in).calculated_results.is_null());
  EXPECT_TRUE(vr::build_state(in).stock_summary.is_null());
  in.calculated_results = ordered_json{{"regions", ordered_json::array()}, {"totals", ordered_json::object()}};
  const vr::ProjectState empty_regions = vr::build_state(in);
  EXPECT_EQ(empty_regions.calculated_results, *in.calculated_results);
  EXPECT_FALSE(empty_regions.has_calculated_results());
}

TEST(ProjectState, BuildRefusesWhatIsNotARecord) {
  vr::StateInputs in;
  in.view = ordered_json::array({1, 2});
  EXPECT_THROW(vr::build_state(in), std::invalid_argument);
  in = {};
  // The first entry is valid and the second is a number: one bad entry refuses the whole build.
  in.selection_groups = ordered_json::array({{{"name", "a"}}, 5});
  EXPECT_THROW(vr::build_state(in), std::invalid_argument);
  in = {};
  // A single object where a list of objects is expected is refused, not wrapped in a list.
  in.region_defs = ordered_json{{"name", "a"}};
  EXPECT_THROW(vr::build_state(in), std::invalid_argument);
}

TEST(ProjectState, NormalizeValueGivesJsonForCommonValues) {
  EXPECT_EQ(vr::normalize_value(std::set<int>{7}), ordered_json::array({7}));
  // The element type decides the number type: 1 stored in a vector of double is written as 1.0.
  const auto two_by_two = vr::normalize_value(std::vector<std::vector<double>>{{1, 2}, {3, 4}});
  EXPECT_EQ(json_dump(two_by_two, -1), "[[1.0, 2.0], [3.0, 4.0]]");
  EXPECT_EQ(vr::normalize_value(std::array<std::int64_t, 2>{5, -6}), ordered_json::array({5, -6}));
  EXPECT_EQ(vr::normalize_value(std::filesystem::path("/a/b.dxf")), "/a/b.dxf");
  // 0xFC cannot occur in UTF-8, so the whole value becomes null instead of partly decoded text.
  const std::vector<std::byte> latin1{std::byte{'k'}, std::byte{0xFC}};  // not UTF-8
  EXPECT_TRUE(vr::normalize_value(latin1).is_null());
  const std::vector<std::byte> utf8{std::byte{0xC3}, std::byte{0xBC}};
  EXPECT_EQ(vr::normalize_value(utf8), "ü");
  // Integer keys become strings, in the map's own numeric order: -2 comes before 1 although it was
  // inserted second.
  EXPECT_EQ(json_dump(vr::normalize_value(std::map<int, std::string>{{1, "a"}, {-2, "b"}}), -1),
            R"({"-2": "b", "1": "a"})");
  EXPECT_EQ(vr::normalize_value(std::make_tuple(1, std::string("x"), true)), ordered_json::array({1, "x", true}));
  EXPECT_TRUE(vr::normalize_value(std::optional<int>{}).is_null());
  // NaN is unequal to itself, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(vr::normalize_value(std::numeric_limits<double>::quiet_NaN()).get<double>()));

  // Inside a JSON tree: bytes become text or null, everything else stays.
  const ordered_json tree = {{"b", ordered_json::binary({0xFF})}, {"l", {1, ordered_json::binary({'h', 'i'})}},
                             {"f", std::numeric_limits<double>::infinity()}};
  // Infinity is not standard JSON, but json_dump writes it as a bare word instead of replacing it
  // with null.
  EXPECT_EQ(json_dump(vr::normalize_value(tree), -1), R"({"b": null, "l": [1, "hi"], "f": Infinity})");
}

TEST(ProjectState, ApplyDefaultsCompletesAndKeepsUnknownKeys) {
  // Containers of the wrong shape are replaced by empty ones: the array given for view and the
  // text for ui become {}, the object for region_defs becomes []. The partial dxf is filled in key
  // by key, so its path survives.
  const ordered_json out = vr::apply_defaults(
      {{"dxf", {{"path", "a.dxf"}}}, {"view", ordered_json::array({1})}, {"region_defs", {{"x", 1}}},
       {"ui", "text"}, {"extra", 5}, {"notes", 7}});
  EXPECT_EQ(out["dxf"], (ordered_json{{"path", "a.dxf"}, {"sha256", ""}, {"units", ""}}));
  EXPECT_EQ(out["view"], ordered_json::object());
  EXPECT_EQ(out["ui"], ordered_json::object());
  EXPECT_EQ(out["region_defs"], ordered_json::array());
  EXPECT_EQ(out["extra"], 5);
  EXPECT_EQ(out["notes"], 7);  // left as it is; only the record reading turns it into text
  // Known keys in record order, unknown ones after them.
  std::vector<std::string> keys;
  // In the input extra stands before notes, so finding it last proves that the result is
  // reordered.
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "created_at", "app_version", "dxf", "view",
                                            "selection_groups", "region_defs", "magnetic_picks",
                                            "box_picks", "cable_picks", "calculated_results",
                                            "stock_summary", "ui", "notes", "extra"}));
  // A null dxf is treated like a missing one.
  EXPECT_EQ(vr::apply_defaults({{"dxf", nullptr}})["dxf"],
            (ordered_json{{"path", ""}, {"sha256", ""}, {"units", ""}}));
  EXPECT_THROW(vr::apply_defaults(ordered_json::array()), vr::ProjectStateError);
}

TEST(ProjectState, ReadingConvertsLooseValues) {
  struct Case {
    ordered_json created_at;
    std::int64_t expected;
  };
  // Text is trimmed before it is parsed, and fractions are cut toward zero: -12.9 gives -12, not
  // -13. Null and empty text count as 0.
  for (const Case& c : {Case{"1766000000", 1766000000}, Case{" -42 ", -42}, Case{12.9, 12}, Case{-12.9, -12},
                        Case{true, 1}, Case{nullptr, 0}, Case{"", 0}, Case{0, 0}}) {
    EXPECT_EQ(vr::state_from_dict({{"created_at", c.created_at}}).created_at, c.expected) << c.created_at;
  }
  // The text "12.5" is refused although the number 12.9 is accepted above. NaN has no integer
  // value, and 1e300 lies far beyond the 64-bit limit of about 9.2e18.
  for (const ordered_json& bad : {ordered_json("abc"), ordered_json("12.5"), ordered_json::array({1}),
                                  ordered_json(std::numeric_limits<double>::quiet_NaN()), ordered_json(1e300)}) {
    try {
      vr::state_from_dict({{"created_at", bad}});
      ADD_FAILURE() << bad;
    } catch (const vr::ProjectStateError& e) {
      // rfind with position 0 can only match at the start, so this is a prefix test; the detail
      // after the prefix is left open.
      EXPECT_EQ(std::string(e.what()).rfind("state payload tip hatası: ", 0), 0u) << e.what();
    }
  }
  try {
    vr::state_from_dict(ordered_json::array({1}));
    ADD_FAILURE();
  } catch (const vr::ProjectStateError& e) {
    EXPECT_STREQ(e.what(), "state payload bir Mapping olmalı.");
  }

  // Empty, null or false values fall back to the default or to empty text, while other scalars
  // turn into text, as 5 becomes "5". An array for calculated_results is dropped to null.
  const vr::ProjectState st = vr::state_from_dict(
      {{"schema_version", ""}, {"app_version", 5}, {"notes", nullptr}, {"calculated_results", {1, 2}},
       {"stock_summary", {{"a", 1}}}, {"dxf", {{"path", false}, {"sha256", 12}}}, {"extra", 1}});
  EXPECT_EQ(st.schema_version, "1.0");
  EXPECT_EQ(st.app_version, "5");
  EXPECT_EQ(st.notes, "");
  EXPECT_TRUE(st.calculated_results.is_null());
  EXPECT_EQ(st.stock_summary, (ordered_json{{"a", 1}}));
  EXPECT_EQ(st.dxf_path(), "");
  // A hash is present here, yet the record is lite because its path is empty.
  EXPECT_TRUE(st.is_lite());
  EXPECT_EQ(st.dxf_hash(), "12");
  // The record has no place for unknown keys, so extra is lost here, whereas apply_defaults keeps
  // it.
  EXPECT_FALSE(st.to_dict().contains("extra"));
}

}  // namespace
