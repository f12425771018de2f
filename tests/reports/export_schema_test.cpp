// The export contract: the validator's messages in their order, its colour and number rules, and
// the schema document's outline.
#include "cad_engine/reports/export_schema.h"

#include <QUrl>
#include <gtest/gtest.h>

#include "cad_engine/reports/project_package.h"
#include "platform/json_text.h"
#include "reports/payload_fixture.h"

namespace {

using namespace velkora;
using reports::validate_export;
using Json = nlohmann::ordered_json;
using Messages = std::vector<std::string>;

// Json is the ordered variant, so a parsed object keeps its members in the order of the text; the
// key-order checks in SchemaOutline depend on that.
Json parse(const char* text) { return platform::json_parse(text); }

// A payload with the four required keys around the given groups.
Json with_groups(const char* groups) {
  // None of these three fields draws a message, so whatever validate_export reports on the result
  // comes from what a test puts into the groups or adds afterwards.
  Json p = parse(R"({"exported_at": "2025-03-07T14:05:09", "file": "?", "ins_units": "—"})");
  p["groups"] = parse(groups);
  return p;
}

// Passing means an empty message list. The second payload is built from empty input and must still
// carry the four required keys, because a missing one would add an "Eksik alan" line.
TEST(ExportContract, PayloadsBuiltHerePass) {
  EXPECT_EQ(validate_export(test::payload_fixture()), Messages{});
  EXPECT_EQ(validate_export(reports::build_export_payload({}, test::fixed_clock())), Messages{});
  // The validator does not look inside "dxf_meta", whose counts may be -1 (not counted).
  Json p = with_groups("[]");
  p["dxf_meta"] = parse(R"({"layer_count": -1, "block_count": -1})");
  EXPECT_EQ(validate_export(p), Messages{});
}

// A root that is not an object ends the check at once. The last value wraps an object with
// "groups" in an array and is still refused: the validator does not look for a payload inside.
TEST(ExportContract, NonMappingGivesOneMessage) {
  for (const char* v : {"[]", "\"metin\"", "3", "null", "[{\"groups\": []}]"})
    EXPECT_EQ(validate_export(parse(v)), Messages{"Hatalı format: kök eleman bir nesne (dict) olmalı."}) << v;
}

// "groups" is the gate for everything after it. Here "regions", "totals" and "stock_summary" all
// have wrong types, yet none is reported once "groups" is unusable; problems in the fields checked
// before it are still listed.
TEST(ExportContract, MissingGroupsEndsTheCheck) {
  EXPECT_EQ(validate_export(parse(R"({"regions": 5, "totals": [], "stock_summary": 1})")),
            (Messages{"Eksik alan: 'exported_at' (ISO tarih damgası).", "Eksik alan: 'file'.",
                      "Eksik alan: 'ins_units'.", "Eksik alan: 'groups' (liste)."}));
  // A null "groups" counts as missing, while the empty object in the next case is present with the
  // wrong type and gets the other message. Both end the check, so "totals": 1 goes unreported
  // there.
  EXPECT_EQ(validate_export(parse(R"({"exported_at": 1, "file": "?", "ins_units": "m", "groups": null})")),
            (Messages{"Hatalı tip: 'exported_at' string olmalı.", "Eksik alan: 'groups' (liste)."}));
  EXPECT_EQ(validate_export(parse(R"({"exported_at": "t", "file": "?", "ins_units": "m", "groups": {}, "totals": 1})")),
            Messages{"Hatalı tip: 'groups' liste olmalı."});
}

TEST(ExportContract, EveryProblemInOrder) {
  // Faults are mixed with values that must stay silent: null "region_idx" and "product_id" are
  // fine in groups[3], but a null "region_idx" is refused in regions[1]. The index -1 and a null
  // "rect" pass in regions[2].
  Json p = parse(R"({
    "exported_at": 20250307, "ins_units": 3, "dxf_meta": [],
    "groups": [
      5,
      {"kind": 3, "color": "#zzzzzz", "visible": "evet", "count": "2", "segment_count": 1.5,
       "length_dxf_units": "x", "handles": {}, "positions": 3, "region_idx": 1.5, "product_id": "a",
       "product_sku": 1, "unit_price": true},
      {"kind": "text", "name": "T", "color": "#abcdef", "visible": true},
      {"kind": "symbol", "name": "S", "color": "#ABCDEF", "visible": false, "region_idx": null,
       "product_id": null},
      {"kind": "exploded", "name": "E", "color": "#000000", "visible": true}
    ],
    "metraj_calculated": 1,
    "regions": [
      [],
      {"region_idx": null, "name": 7, "apartment_multiplier": 1.0, "items": [], "rect": {}},
      {"region_idx": -1, "name": "Genel", "floor_multiplier": 1, "apartment_multiplier": 1, "rect": null}
    ],
    "totals": [], "totals_cost": 3, "grand_total_cost": "12", "stock_summary": []
  })");
  // The comparison is exact, so order and wording both count. An entry that is not an object costs
  // one message and the check moves on to the next. groups[1] gets no message about a required
  // count, since its kind is not a string and so selects no such rule. The parentheses around
  // Messages keep the macro from splitting the list at its commas.
  EXPECT_EQ(validate_export(p),
            (Messages{
                "Hatalı tip: 'exported_at' string olmalı.",
                "Eksik alan: 'file'.",
                "Hatalı tip: 'ins_units' string olmalı.",
                "Hatalı tip: 'dxf_meta' nesne (dict) olmalı.",
                "groups[0]: nesne (dict) olmalı.",
                "groups[1].kind: hatalı tip, beklenen string.",
                "groups[1]: eksik alan 'name'.",
                "groups[1].visible: hatalı tip, beklenen boolean.",
                "groups[1].color: '#zzzzzz' geçerli bir hex (#RRGGBB) değil.",
                "groups[1].count: integer olmalı.",
                "groups[1].segment_count: integer olmalı.",
                "groups[1].length_dxf_units: sayısal olmalı.",
                "groups[1].handles: liste olmalı.",
                "groups[1].positions: liste olmalı.",
                "groups[1].region_idx: integer veya null olmalı.",
                "groups[1].product_id: integer veya null olmalı.",
                "groups[1].product_sku: string olmalı.",
                "groups[1].unit_price: sayısal olmalı.",
                "groups[2].kind: 'text' geçersiz, izin verilenler: ['cable', 'exploded', 'symbol']",
                "groups[3]: kind=symbol için 'count' alanı zorunlu.",
                "groups[4]: kind=exploded için 'segment_count' alanı zorunlu.",
                "Hatalı tip: 'metraj_calculated' boolean olmalı.",
                "regions[0]: nesne (dict) olmalı.",
                "regions[1].region_idx: hatalı tip, beklenen integer.",
                "regions[1].name: hatalı tip, beklenen string.",
                "regions[1]: eksik alan 'floor_multiplier'.",
                "regions[1].apartment_multiplier: hatalı tip, beklenen integer.",
                "regions[1].items: nesne (dict) olmalı.",
                "regions[1].rect: liste veya null olmalı.",
                "Hatalı tip: 'totals' nesne (dict) olmalı.",
                "Hatalı tip: 'totals_cost' nesne (dict) olmalı.",
                "Hatalı tip: 'grand_total_cost' sayısal olmalı.",
                "Hatalı tip: 'stock_summary' nesne (dict) olmalı.",
            }));
}

TEST(ExportContract, ColoursAndNumberTypes) {
  // The value is a Json rather than a string so that a number and null can be tried too.
  // "#0x1234", "#ff_fff", "#-12345" and "# 12345" all have the right length of seven, so only a
  // test of each character as a hex digit rejects them; a lenient number parser could let them
  // through.
  const struct {
    Json value;
    bool valid;
  } colours[] = {{"#AbCdEf", true}, {"#000000", true}, {"#12345g", false}, {"#0x1234", false},
                 {"#ff_fff", false}, {"#-12345", false}, {"# 12345", false}, {"#12345678", false},
                 {"abcdef", false}, {"", false}, {123456, false}, {nullptr, false}};
  for (const auto& c : colours) EXPECT_EQ(reports::_is_valid_hex_color(c.value), c.valid) << c.value;

  // Types are judged by how the JSON is written: 3.0 is no integer although it is whole, and true
  // is no number at all, while the integer 4 is accepted where any number will do.
  const struct {
    const char* group;
    Messages messages;
  } numbers[] = {
      {R"({"count": true})", {"groups[0].count: integer olmalı."}},
      {R"({"count": 3.0})", {"groups[0].count: integer olmalı."}},
      {R"({"count": 3})", {}},
      {R"({"count": 0, "length_dxf_units": false})", {"groups[0].length_dxf_units: sayısal olmalı."}},
      {R"({"count": 0, "length_dxf_units": 4, "unit_price": 2.5})", {}},
      {R"({"count": 0, "region_idx": null, "product_id": 9})", {}},
  };
  for (const auto& n : numbers) {
    // The base group is valid except that a symbol needs "count", so each row has to supply one or
    // it would also get the message about the missing field.
    Json g = parse(R"({"kind": "symbol", "name": "N", "color": "#AbCdEf", "visible": true})");
    // Kept in a named variable because items() only refers to the object; a temporary parsed
    // inside the loop header could be gone before the first pass.
    const Json extra = parse(n.group);
    for (const auto& [k, v] : extra.items()) g[k] = v;
    // Json::array makes a one-element array explicitly, where plain braces around a single Json
    // may be taken as a copy. The trip through text must also keep 3.0 written as a float, or that
    // row would pass as an integer.
    const std::string groups = platform::json_dump(Json::array({g}));
    EXPECT_EQ(validate_export(with_groups(groups.c_str())), n.messages) << n.group;
  }
}

TEST(ExportContract, SchemaOutline) {
  // The reference is const, so operator[] cannot add a missing key; the keys read below have to
  // exist in the schema.
  const Json& s = reports::EXPORT_SCHEMA;
  std::vector<std::string> keys;
  // The cast to void only keeps the compiler from warning about the unused half of the binding.
  for (const auto& [k, v] : s.items()) keys.push_back(k), (void)v;
  EXPECT_EQ(keys, (std::vector<std::string>{"$schema", "$id", "title", "description", "type", "required",
                                            "properties", "$defs"}));
  EXPECT_EQ(s["$schema"], "https://json-schema.org/draft/2020-12/schema");
  // Only the path of the identifier is pinned, after checking that the whole parses as a URL.
  const QUrl id(QString::fromStdString(s["$id"].get<std::string>()));
  EXPECT_TRUE(id.isValid());
  EXPECT_EQ(id.path(), "/schemas/dorvantix-export.json");
  EXPECT_EQ(s["title"], "Velkora Export");
  // The description repeats the export version as text, so a new version number has to be changed
  // there as well as in EXPORT_SCHEMA_VERSION.
  EXPECT_NE(s["description"].get<std::string>().find("3.0"), std::string::npos);
  EXPECT_EQ(s["required"], parse(R"(["exported_at", "file", "ins_units", "groups"])"));
  // The export and the project package carry versions of their own; both stand in one file.
  EXPECT_EQ(reports::EXPORT_SCHEMA_VERSION, "3.0");
  EXPECT_EQ(reports::PACKAGE_SCHEMA_VERSION, "1.0");
  std::vector<std::string> props;
  for (const auto& [k, v] : s["properties"].items()) props.push_back(k), (void)v;
  // The properties stand in the same order in which the validator reports problems in
  // EveryProblemInOrder, from "exported_at" to "stock_summary".
  EXPECT_EQ(props, (std::vector<std::string>{"exported_at", "file", "ins_units", "dxf_meta", "groups",
                                             "metraj_calculated", "regions", "totals", "totals_cost",
                                             "grand_total_cost", "stock_summary"}));
  // Without this keyword JSON Schema lets an object carry members that are not listed, so groups
  // may hold extra fields.
  EXPECT_FALSE(s["$defs"]["group"].contains("additionalProperties"));
  EXPECT_EQ(s["$defs"]["regionMetraj"]["required"],
            parse(R"(["region_idx", "name", "floor_multiplier", "apartment_multiplier", "items"])"));
}

}  // namespace
