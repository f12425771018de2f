// The symbol palette file: recording, lookup order, the 500-entry limit, reading files that are
// not a palette, writing it back whole, and the fingerprint key that must stay the same across
// runs and builds.
#include "cad_engine/takeoff/symbol_palette.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"
#include "support/temp_dir.h"

using namespace velkora;
using namespace velkora::takeoff;
using nlohmann::ordered_json;
using velkora::test::TempDir;

namespace {

// A clock that reads out the stamps it is given, then keeps the last one.
struct FakeClock {
  std::vector<std::string> stamps;
  std::size_t next = 0;
  PaletteClock fn() {
    return [this] { return stamps.at(std::min(next++, stamps.size() - 1)); };
  }
};

const ordered_json kPrizShape = ordered_json::parse(R"([[4, 1, 0, 0, 0, 0, 0], 1.0, [0.25], [0.5, 0.5, 0.70711], [], [0.0, 0.25, 0.5]])");

std::string key_of(const char* json_text) { return fingerprint_key(ordered_json::parse(json_text)); }

}  // namespace

TEST(SymbolPalette, RecordingCreatesThenUpdatesAnEntry) {
  FakeClock clock{{"2024-05-01T10:00:00", "2024-05-02T11:30:00"}};
  Palette p = empty_palette();
  record_assignment(p, " 123 ", " PRIZ ", "Priz", "#ff0000", _DEFAULT_MAX_ENTRIES, clock.fn());
  ASSERT_EQ(p["entries"].size(), 1u);
  EXPECT_EQ(platform::json_dump(p["entries"][0], -1),
            R"({"fingerprint": "123", "block_name": "PRIZ", "name": "Priz", "color": "#ff0000", )"
            R"("created_at": "2024-05-01T10:00:00", "last_used": "2024-05-01T10:00:00", "use_count": 1})");

  // The same shape again, this time without a block name: the entry is updated, its name kept.
  record_assignment(p, "123", std::nullopt, "Priz Ikili", "#00ff00", _DEFAULT_MAX_ENTRIES, clock.fn());
  ASSERT_EQ(p["entries"].size(), 1u);
  const ordered_json& e = p["entries"][0];
  EXPECT_EQ(e["block_name"], "PRIZ");
  EXPECT_EQ(e["name"], "Priz Ikili");
  EXPECT_EQ(e["color"], "#00ff00");
  EXPECT_EQ(e["created_at"], "2024-05-01T10:00:00");
  EXPECT_EQ(e["last_used"], "2024-05-02T11:30:00");
  EXPECT_EQ(e["use_count"], 2);
}

TEST(SymbolPalette, WhichEntryARecordingUpdates) {
  Palette p = empty_palette();
  record_assignment(p, "111", "PRIZ", "Priz", "#111111");
  // A new shape under a known block name is an entry of its own.
  record_assignment(p, "222", "PRIZ", "Priz B", "#222222");
  ASSERT_EQ(p["entries"].size(), 2u);
  // Without a fingerprint only an entry of that name without a fingerprint is updated.
  record_assignment(p, "", "PRIZ", "Priz C", "#333333");
  ASSERT_EQ(p["entries"].size(), 3u);
  record_assignment(p, std::nullopt, "PRIZ", "Priz D", "#444444");
  ASSERT_EQ(p["entries"].size(), 3u);
  EXPECT_EQ(p["entries"][2]["name"], "Priz D");
  EXPECT_EQ(p["entries"][2]["use_count"], 2);
  // Neither shape nor name: nothing to remember.
  record_assignment(p, "  ", " ", "X", "#555555");
  EXPECT_EQ(p["entries"].size(), 3u);
  // Entries that are not objects are passed over; a palette that is no object starts anew.
  Palette odd = ordered_json::parse(R"({"version": 1, "entries": [7, "x"]})");
  record_assignment(odd, "9", "LAMBA", "Lamba", "#abcdef");
  EXPECT_EQ(odd["entries"].size(), 3u);
  Palette not_object = ordered_json::array();
  record_assignment(not_object, "9", "LAMBA", "Lamba", "#abcdef");
  EXPECT_EQ(not_object["version"], 1);
  EXPECT_EQ(not_object["entries"].size(), 1u);
}

TEST(SymbolPalette, LookupByShapeThenByBlockName) {
  Palette p = empty_palette();
  record_assignment(p, "", "ANAHTAR", "Anahtar (ad)", "#010101");
  record_assignment(p, "777", "ANAHTAR", "Anahtar (şekil)", "#020202");
  record_assignment(p, "888", "PRIZ", "Priz", "#030303");
  const std::string before = platform::json_dump(p);

  struct Case {
    std::optional<std::string_view> fp, block;
    const char* name;  // nullptr: nothing found
  };
  const Case cases[] = {
      {"888", "ANAHTAR", "Priz"},                 // the shape wins over the name
      {" 777 ", std::nullopt, "Anahtar (şekil)"},
      {"999", "ANAHTAR", "Anahtar (ad)"},         // unknown shape: first entry of the name
      {"999", " PRIZ ", "Priz"},                  // ... with or without a fingerprint of its own
      {std::nullopt, "LAMBA", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "none");
    const auto hit = lookup_assignment(p, c.fp, c.block);
    if (!c.name) {
      EXPECT_FALSE(hit);
    } else {
      ASSERT_TRUE(hit);
      EXPECT_EQ((*hit)["name"], c.name);
    }
  }
  EXPECT_EQ(platform::json_dump(p), before);  // lookups count nothing
}

TEST(SymbolPalette, TheLimitDropsTheOldestAndKeepsTheNewest) {
  Palette p = empty_palette();
  for (int i = 0; i < 500; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-01-01T%02d:%02d:%02d", i / 3600, (i / 60) % 60, i % 60);
    record_assignment(p, std::to_string(i), "B" + std::to_string(i), "n", "#000000", 500,
                      [s = std::string(stamp)] { return s; });
  }
  record_assignment(p, "500", "B500", "newest", "#000000", 500, [] { return std::string("2024-01-02T00:00:00"); });
  ASSERT_EQ(p["entries"].size(), 500u);
  EXPECT_FALSE(lookup_assignment(p, "0", std::nullopt));  // the oldest went
  EXPECT_TRUE(lookup_assignment(p, "1", std::nullopt));
  EXPECT_EQ(p["entries"][0]["name"], "newest");

  // Every stamp within one second: the entry just recorded stays, the first of the rest goes.
  Palette tie = empty_palette();
  const PaletteClock same = [] { return std::string("2024-01-01T00:00:00"); };
  for (int i = 0; i <= 3; ++i) record_assignment(tie, std::to_string(i), "B", "n", "#000000", 3, same);
  ASSERT_EQ(tie["entries"].size(), 3u);
  EXPECT_TRUE(lookup_assignment(tie, "3", std::nullopt));
  EXPECT_TRUE(lookup_assignment(tie, "0", std::nullopt));
  EXPECT_FALSE(lookup_assignment(tie, "2", std::nullopt));

  // No limit, or one not reached, leaves the list as it is.
  Palette few = empty_palette();
  for (int i = 0; i < 3; ++i) record_assignment(few, std::to_string(i), "B", "n", "#000000", 0, same);
  EXPECT_EQ(few["entries"].size(), 3u);
  EXPECT_EQ(few["entries"][0]["fingerprint"], "0");
}

TEST(SymbolPalette, FilesThatAreNotAPaletteReadAsEmpty) {
  TempDir dir;
  const auto path = dir / "palette.json";
  const char* bodies[] = {
      R"({"version": 2, "entries": [{"fingerprint": "1"}]})",
      R"({"entries": [{"fingerprint": "1"}]})",
      R"([1, 2])",
      "not json {",
      "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    test::write_file(path, body);
    EXPECT_EQ(platform::json_dump(load_palette(path), -1), R"({"version": 1, "entries": []})");
  }
  EXPECT_EQ(load_palette(dir / "missing.json"), empty_palette());
  test::write_file(path, R"({"version": 1, "entries": {"a": 1}, "owner": "x"})");
  EXPECT_EQ(platform::json_dump(load_palette(path), -1), R"({"version": 1, "entries": [], "owner": "x"})");
}

TEST(SymbolPalette, SavingKeepsForeignKeysAndWritesWholeFiles) {
  TempDir dir;
  const auto path = dir / "sub" / "deeper" / "palette.json";
  test::write_file(path, R"({"note": "kept", "version": 1.0, "entries": []})");
  Palette p = load_palette(path);
  record_assignment(p, "42", "PRİZ", "Priz çift", "#00aa00");
  ASSERT_TRUE(save_palette(p, path));
  const ordered_json back = platform::json_parse(test::read_file(path));
  EXPECT_EQ(back["note"], "kept");
  EXPECT_EQ(back["entries"][0]["block_name"], "PRİZ");
  // Indented by two, non-ASCII as it is.
  EXPECT_NE(test::read_file(path).find("\n  \"entries\": [\n    {\n      \"fingerprint\": \"42\""), std::string::npos);
  EXPECT_NE(test::read_file(path).find("Priz çift"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

  // A file of another version is replaced, but its text is kept beside it first.
  const auto foreign = dir / "foreign.json";
  test::write_file(foreign, R"({"version": 2, "entries": ["theirs"]})");
  ASSERT_TRUE(save_palette(empty_palette(), foreign));
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("foreign.json.bad-", 0) == 0) {
      ++copies;
      EXPECT_EQ(test::read_file(e.path()), R"({"version": 2, "entries": ["theirs"]})");
    }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(load_palette(foreign), empty_palette());
}

// The palette's temporary file is named ".qirana_palette_<random>.tmp" whatever the target is
// called; one left by a killed save goes with the next save.
TEST(SymbolPalette, TemporaryFilesCarryThePalettesNameAndLeftoversGo) {
  TempDir dir;
  const auto path = dir / "palette.json";
  const auto leftover = dir / ".qirana_palette_abcdefgh1234.tmp";
  const auto foreign = dir / ".palette.json.abcdefgh1234.tmp";
  test::write_file(leftover, "{\"version\": 1");
  test::write_file(foreign, "kept");
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(leftover, long_ago);
  std::filesystem::last_write_time(foreign, long_ago);
  ASSERT_TRUE(save_palette(empty_palette(), path));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(foreign)) << "not a name the palette uses";
  EXPECT_EQ(load_palette(path), empty_palette());
}

TEST(SymbolPalette, AnUnwritablePlaceGivesFalse) {
  TempDir dir;
  test::write_file(dir / "a_file", "x");
  bool ok = true;
  EXPECT_NO_THROW(ok = save_palette(empty_palette(), dir / "a_file" / "palette.json"));
  EXPECT_FALSE(ok);
  std::filesystem::create_directories(dir / "a_folder.json");
  EXPECT_FALSE(save_palette(empty_palette(), dir / "a_folder.json"));
  EXPECT_FALSE(save_palette(ordered_json::array(), dir / "p.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "p.json"));
}

TEST(SymbolPalette, PathFromTheEnvironmentOrTheHomeFolder) {
  const auto saved_path = platform::env_get(kPalettePathVariable);
  const auto saved_home = platform::env_get("HOME");
  platform::env_set("HOME", "/home/someone");
  platform::env_set(kPalettePathVariable, "");
  EXPECT_EQ(default_palette_path(), std::filesystem::path("/home/someone/.qirana_palette.json"));
  platform::env_set(kPalettePathVariable, "/data/p.json");
  EXPECT_EQ(default_palette_path(), std::filesystem::path("/data/p.json"));
  if (saved_path) platform::env_set(kPalettePathVariable, *saved_path); else platform::env_unset(kPalettePathVariable);
  if (saved_home) platform::env_set("HOME", *saved_home); else platform::env_unset("HOME");
}

// The key is stored in users' palette files: a change of the hash would make every remembered
// shape fall back to its block name. These values are frozen.
TEST(FingerprintKey, GoldenValues) {
  EXPECT_EQ(fingerprint_key(kPrizShape), "6055609044209441421");
  EXPECT_EQ(key_of("[[0,0,0,0,0,0,0],1.0,[],[],[],[]]"), "-1300428034442374481");
}

TEST(FingerprintKey, EqualValuesEqualKeys) {
  const std::string base = key_of("[[2,0,0,0,0,0,0],1.5,[],[0.5,0.5],[],[0.0,0.5]]");
  ASSERT_FALSE(base.empty());
  // Whole numbers as fractions, negative zero, and a five-part form without angles.
  EXPECT_EQ(key_of("[[2.0,0,0,0,0,0,0],1.5,[],[0.5,0.5],[],[-0.0,0.5]]"), base);
  EXPECT_EQ(key_of("[[2,0,0,0,0,0,0],1.5,[],[0.5,0.5],[]]"), key_of("[[2,0,0,0,0,0,0],1.5,[],[0.5,0.5],[],[]]"));
  // Any other value, or a value moved from one list into the next, is another shape.
  for (const char* other : {"[[2,0,0,0,0,0,1],1.5,[],[0.5,0.5],[],[0.0,0.5]]",
                            "[[2,0,0,0,0,0,0],1.5001,[],[0.5,0.5],[],[0.0,0.5]]",
                            "[[2,0,0,0,0,0,0],1.5,[0.5],[0.5],[],[0.0,0.5]]",
                            "[[2,0,0,0,0,0,0],1.5,[],[0.5,0.5,0.0],[],[0.5]]"})
    EXPECT_NE(key_of(other), base) << other;
  for (const char* not_one : {"{}", "[]", "[[1],1.0,[]]", "[\"a\",1.0,[],[],[],[]]", "null"})
    EXPECT_EQ(key_of(not_one), "") << not_one;
}
