// The window's symbol palette: a symbol group's colour change recorded under its block's shape
// and name, what a symbol commit is told for a block, and a palette file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/home_env.h"
#include "app/takeoff/palette_lookup.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/window_palette.h"
#include "app/takeoff_window.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "support/temp_dir.h"

using namespace velkora;
using namespace velkora::app;
using nlohmann::ordered_json;
using takeoff::Rgba;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

const ordered_json kRound = ordered_json::parse("[[0,1,0,0,0,0,0],1.0,[0.35355],[],[],[]]");
const ordered_json kSquare = ordered_json::parse("[[4,0,0,0,0,0,0],1.0,[],[0.5,0.5,0.5,0.5],[],[0.0,0.0,0.5,0.5]]");

struct PaletteWindow : TakeoffWindow {
  test::TempDir dir;
  std::filesystem::path file = dir / "palette.json";

  PaletteWindow() {
    platform::env_set(takeoff::kPalettePathVariable, file.string());
    // Two blocks in the scene: "PRIZ" (round) and "ANAHTAR" (square).
    scene()._insert_refs = std::make_shared<const std::vector<InsertRef>>(
        std::vector<InsertRef>{{"H1", " PRIZ ", 0, 0}, {"H2", "ANAHTAR", 1, 1}, {"H3", "ANAHTAR", 2, 2}});
    scene()._fp_by_handle = {{"H1", std::make_shared<const ordered_json>(kRound)},
                             {"H3", std::make_shared<const ordered_json>(kSquare)}};
  }
  ~PaletteWindow() { platform::env_unset(takeoff::kPalettePathVariable); }

  GroupId add_symbol(const std::string& block, const std::string& name) {
    SelectionGroup g;
    g.name = name;
    g.color = Rgba{1, 2, 3, 255};
    g.handles = std::vector<std::string>{"X" + name};
    g.points = std::vector<takeoff::GroupPoint>{{0.0, 0.0}};
    g.visible = true;
    g.block_name = block;
    return win->selection_groups()._append_group(std::move(g), {});
  }
  void recolour(GroupId id, const QColor& c) {
    prompts->colors.push_back(c);
    win->selection_groups()._change_group_color(id);
  }
  ordered_json stored() { return platform::json_parse(test::read_file(file)); }
};

}  // namespace

TEST(WindowPalette, ColourChangesAreRecordedForSymbolGroupsOnly) {
  PaletteWindow f;
  const GroupId priz = f.add_symbol("PRIZ", "Priz (salon)");
  EXPECT_FALSE(std::filesystem::exists(f.file));  // nothing is written by a commit
  f.recolour(priz, QColor("#12AB34"));
  ordered_json p = f.stored();
  ASSERT_EQ(p["entries"].size(), 1u);
  const ordered_json& e = p["entries"][0];
  EXPECT_EQ(e["fingerprint"], takeoff::fingerprint_key(kRound));
  EXPECT_EQ(e["block_name"], "PRIZ");
  EXPECT_EQ(e["name"], "Priz (salon)");
  EXPECT_EQ(e["color"], "#12ab34");
  EXPECT_EQ(e["use_count"], 1);
  EXPECT_EQ(e["created_at"], e["last_used"]);

  f.recolour(priz, QColor("#000000"));
  p = f.stored();
  ASSERT_EQ(p["entries"].size(), 1u);
  EXPECT_EQ(p["entries"][0]["use_count"], 2);
  EXPECT_EQ(p["entries"][0]["color"], "#000000");

  // A cable group, and a cancelled colour dialog, record nothing.
  SelectionGroup cable;
  cable.kind = "cable";
  cable.name = "Kablo · A";
  cable.color = Rgba{9, 9, 9, 255};
  cable.seg_idx = std::vector<std::int64_t>{0};
  const GroupId k = f.win->selection_groups()._append_group(std::move(cable), {});
  f.recolour(k, QColor("#ff0000"));
  f.win->selection_groups()._change_group_color(priz);
  EXPECT_EQ(f.stored(), p);
  // A block without a fingerprint in the scene is recorded by its name alone.
  f.recolour(f.add_symbol("LAMBA", ""), QColor("#0000ff"));
  EXPECT_EQ(f.stored()["entries"][1]["fingerprint"], "");
  EXPECT_EQ(f.stored()["entries"][1]["name"], "LAMBA");
}

TEST(WindowPalette, WhatASymbolCommitIsTold) {
  PaletteWindow f;
  test::write_file(f.file, R"({"version": 1, "entries": [
    {"fingerprint": ")" + takeoff::fingerprint_key(kRound) + R"(", "block_name": "PRIZ", "name": "Priz", "color": "#ff0000"},
    {"fingerprint": "", "block_name": "ANAHTAR", "name": "Anahtar", "color": "not a colour"}]})");
  PaletteLookup& lookup = f.win->palette();

  // The remembered shape under another block name; the scene's fingerprint of a block found by
  // name, trimmed; a fingerprint handed in; a remembered name with an unreadable colour.
  struct Case {
    const char* block;
    ordered_json fp;
    std::optional<Rgba> colour;
    const char* name;  // nullptr: nothing remembered
  };
  const Case cases[] = {
      {"PRIZ_ESKI", kRound, Rgba{255, 0, 0, 255}, "Priz"},
      {"PRIZ", nullptr, Rgba{255, 0, 0, 255}, "Priz"},
      {"ANAHTAR", nullptr, std::nullopt, "Anahtar"},
      {"ANAHTAR", kSquare, std::nullopt, "Anahtar"},
      {"LAMBA", kSquare, std::nullopt, nullptr},
      {"", nullptr, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const std::optional<PaletteChoice> got = lookup.lookup(c.block, c.fp);
    if (!c.name) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->color, c.colour);
    EXPECT_EQ(got->name, c.name);
  }
  EXPECT_EQ(f.win->palette()._fingerprint_for_block("ANAHTAR"), takeoff::fingerprint_key(kSquare));
  EXPECT_EQ(f.win->palette()._fingerprint_for_block("YOK"), "");
  // Loaded once per window: a file changed afterwards is not read again.
  test::write_file(f.file, R"({"version": 1, "entries": []})");
  EXPECT_TRUE(lookup.lookup("PRIZ", nullptr));
}

TEST(WindowPalette, AnUnwritablePaletteLeavesTheColourChangeWorking) {
  PaletteWindow f;
  test::write_file(f.dir / "a_file", "x");
  platform::env_set(takeoff::kPalettePathVariable, (f.dir / "a_file" / "palette.json").string());
  const GroupId priz = f.add_symbol("PRIZ", "Priz");
  EXPECT_NO_THROW(f.recolour(priz, QColor("#00ff00")));
  EXPECT_EQ(f.scene()._selection_groups.find(priz)->color, (Rgba{0, 255, 0, 255}));
  // The palette is still held in memory for this window.
  EXPECT_EQ(f.win->palette().lookup("PRIZ", nullptr)->name, "Priz");
}
