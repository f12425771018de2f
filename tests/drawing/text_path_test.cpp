// Text as glyph outlines or placeholder boxes, the template cache and the switches.
#include <gtest/gtest.h>

#include <cmath>

#include "cad_engine/drawing/text_path.h"
#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/text_outline.h"
#include "platform/env.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

// Sets environment variables for one test and puts the old values back.
class EnvScope {
 public:
  // The old value is saved before the write, since afterwards it could no longer be read back.
  void set(const char* name, const std::string& value) {
    remember(name);
    platform::env_set(name, value);
  }
  void unset(const char* name) {
    remember(name);
    platform::env_unset(name);
  }
  // Runs even when a test stops early on a failed ASSERT, so a changed variable does not leak into
  // later tests in the same process. An entry without a value was unset before and is unset again,
  // which is not the same as setting it to "".
  ~EnvScope() {
    for (auto& [name, value] : saved_) {
      if (value) platform::env_set(name.c_str(), *value);
      else platform::env_unset(name.c_str());
    }
  }

 private:
  // Only the first call for a name stores anything. If a test sets a variable to "1" and then to
  // "0", the second call returns early; otherwise "1" would be saved as if it were the value from
  // before the test.
  void remember(const char* name) {
    for (auto& s : saved_)
      if (s.first == name) return;
    saved_.emplace_back(name, platform::env_get(name));
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Fixture that starts each test from the same state: fonts from the source tree, the three
// variables unset, no runtime override and an empty template cache. The override and the cache
// outlive a fixture object, so they have to be reset explicitly.
class TextPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dxf::set_font_folder(test::source_dir() / "assets" / "fonts");
    env_.unset("TOMREL_TEXT_PATH");
    env_.unset("TOMREL_GLYPH_CACHE");
    env_.unset("TOMREL_TEXT_FLATTEN");
    set_runtime_glyph(std::nullopt);
    clear_glyph_cache();
  }
  // The runtime override is not an environment variable, so env_ cannot restore it. The variables
  // themselves come back later, when env_ is destroyed with the fixture.
  void TearDown() override { set_runtime_glyph(std::nullopt); }

  static Entity text(const std::string& s, double x, double y, double h, double rot = 0) {
    Entity e;
    e.kind = EntityKind::Text;
    e.type = "TEXT";
    dxf::TextData d;
    d.text = s;
    d.insert = {x, y, 0};
    d.height = h;
    d.rotation = rot;
    e.data = d;
    return e;
  }

  static Entity mtext(const std::string& s, double x, double y, double h) {
    Entity e;
    e.kind = EntityKind::MText;
    e.type = "MTEXT";
    dxf::MTextData d;
    d.text = s;
    d.insert = {x, y, 0};
    d.char_height = h;
    e.data = d;
    return e;
  }

  // Draws one entity into fresh columns with fixed attributes that the tests can look for. Whether
  // glyphs or a box come out is left to the switches, so tests choose by setting the environment
  // before the call.
  ColoredSegmentColumns draw(const Entity& e, const dxf::Matrix44* placement = nullptr) {
    ColoredSegmentColumns out;
    TextSegmentContext ctx;
    ctx.rgb = {1, 0, 0};
    ctx.layer = "TXT";
    ctx.ins_handle = "2A";
    ctx.ins_block = "B";
    ctx.alpha = 128;
    ctx.placement = placement;
    if (e.kind == EntityKind::MText) append_mtext_entity(doc_, e, out, ctx);
    else append_text_entity(doc_, e, out, ctx);
    return out;
  }

  // End points of every segment, mapped by f.
  template <class F>
  static std::vector<double> mapped(const ColoredSegmentColumns& s, F f) {
    std::vector<double> out;
    for (std::size_t i = 0; i < s.size(); ++i)
      for (int k = 0; k < 2; ++k) {
        // A row of xyrgb holds seven numbers: x1, y1, x2, y2 and then the colour. k = 0 reads
        // offsets 0 and 1, k = 1 reads offsets 2 and 3.
        auto [x, y] = f(s.xyrgb[i * 7 + 2 * k], s.xyrgb[i * 7 + 2 * k + 1]);
        out.push_back(x);
        out.push_back(y);
      }
    return out;
  }

  // Compares in order, so segments must match in sequence as well as in position. A failed ASSERT
  // leaves only this helper; the calling test carries on. The size check comes first because the
  // loop indexes b by the length of a.
  static void expect_near(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << what << " at " << i;
  }

  static std::pair<double, double> same(double x, double y) { return {x, y}; }

  dxf::Document doc_;
  EnvScope env_;
};

TEST_F(TextPath, GlyphSwitchFollowsEnvironmentUnlessSet) {
  // Surrounding blanks are ignored, but case matters beyond the listed spellings: "True" is on and
  // "TRUE" is off. A variable set to "" is off, while an unset one is on.
  const std::vector<std::pair<const char*, bool>> cases{
      {"1", true}, {"true", true}, {"True", true}, {" yes ", true}, {"on", true},
      {"0", false}, {"TRUE", false}, {"no", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    env_.set("TOMREL_TEXT_PATH", value);
    EXPECT_EQ(text_path_enabled(), on) << '"' << value << '"';
  }
  env_.unset("TOMREL_TEXT_PATH");
  EXPECT_TRUE(text_path_enabled());  // default "1"
  // The override is tried against the opposite environment value in both directions, so each
  // result can only come from the override. Passing nullopt hands the choice back to the variable.
  env_.set("TOMREL_TEXT_PATH", "0");
  set_runtime_glyph(true);
  EXPECT_TRUE(text_path_enabled());
  set_runtime_glyph(std::nullopt);
  EXPECT_FALSE(text_path_enabled());
  env_.set("TOMREL_TEXT_PATH", "1");
  set_runtime_glyph(false);
  EXPECT_FALSE(text_path_enabled());
}

TEST_F(TextPath, GlyphChordDistance) {
  struct Case {
    const char* env;  // nullptr: unset
    double curve_d;
    double expected;
  };
  // Empty, unparsable and non-finite values give the same result as an unset variable, which
  // depends on curve_d. A usable number replaces it whatever curve_d is, but 0.05 is raised to
  // 0.1.
  const std::vector<Case> cases{{nullptr, 0.28, 1.5}, {nullptr, 1.0, 5.0}, {"", 1.0, 5.0},
                                {"0.05", 0.28, 0.1},  {" 2.5 ", 0.28, 2.5}, {"abc", 0.28, 1.5},
                                {"nan", 0.28, 1.5},   {"inf", 0.28, 1.5},  {"-inf", 1.0, 5.0}};
  for (const Case& c : cases) {
    if (c.env) env_.set("TOMREL_TEXT_FLATTEN", c.env);
    else env_.unset("TOMREL_TEXT_FLATTEN");
    EXPECT_EQ(glyph_flatten_distance(c.curve_d), c.expected) << (c.env ? c.env : "unset");
  }
}

TEST_F(TextPath, HundredTextsAreOneMissAndNinetyNineHits) {
  std::vector<ColoredSegmentColumns> drawn;
  // Only the insertion point differs between the texts. It is not part of the cache key, so the
  // first draw misses and the other 99 find its template.
  for (int i = 0; i < 100; ++i) drawn.push_back(draw(text("T1", i * 10.0, 0, 2.5)));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{1, 99, 1}));
  // Each copy is the same template moved to its insertion point.
  ASSERT_GT(drawn[0].size(), 0u);
  for (int i = 1; i < 100; ++i)
    expect_near(mapped(drawn[i], same),
                mapped(drawn[0], [i](double x, double y) { return std::pair{x + i * 10.0, y}; }), "copy");
  // Clearing returns the counters as they stood before the reset.
  EXPECT_EQ(clear_glyph_cache(), (GlyphCacheStats{1, 99, 1}));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
  EXPECT_EQ(GlyphCacheStats({5, 7, 5}).to_json().dump(), R"({"size":5,"hits":7,"misses":5})");
}

TEST_F(TextPath, HeightKeysShareWithinAThousandth) {
  draw(text("K", 0, 0, 2.5));
  // 2.5004 gives 2500.4 thousandths, which rounds to key 2500 like 2.5 does; 2.5006 gives 2500.6
  // and rounds to 2501, a second template.
  draw(text("K", 0, 0, 2.5004));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{1, 1, 1}));
  draw(text("K", 0, 0, 2.5006));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{2, 1, 2}));
  EXPECT_EQ(glyph_height_key(2.5), 2500);
  EXPECT_EQ(glyph_height_key(2.5006), 2501);
}

TEST_F(TextPath, CacheOffKeepsCountersAtZero) {
  env_.set("TOMREL_GLYPH_CACHE", "off");
  const auto a = draw(text("T1", 0, 0, 2.5));
  const auto b = draw(text("T1", 0, 0, 2.5));
  EXPECT_GT(a.size(), 0u);
  EXPECT_EQ(a.xyrgb, b.xyrgb);
  // With the cache off, draws count neither as hits nor as misses, and nothing is stored.
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
}

TEST_F(TextPath, SegmentsCarryTheGivenAttributes) {
  const auto s = draw(text("A", 0, 0, 2));
  ASSERT_GT(s.size(), 0u);
  // Layer, handle and block are stored per row as indexes into string tables, so each is looked up
  // before comparing.
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s.layers.table()[s.layer[i]], "TXT");
    EXPECT_EQ(s.handles.table()[s.handle[i]], "2A");
    EXPECT_EQ(s.blocks.table()[s.block[i]], "B");
    EXPECT_EQ(s.linetype[i], 0);
    EXPECT_EQ(s.alpha[i], 128);
    EXPECT_EQ(s.xyrgb[i * 7 + 4], 1.0);
  }
}

TEST_F(TextPath, RotationAlignmentAndPlacement) {
  // Drawn at the origin without rotation, so its coordinates are the template's own and the
  // expected maps can be written directly on them.
  const auto base = draw(text("T1", 0, 0, 2.5));
  ASSERT_GT(base.size(), 0u);
  // Rotated a quarter turn at (10, 0): the template turned counter-clockwise and moved.
  expect_near(mapped(draw(text("T1", 10, 0, 2.5, 90)), same),
              mapped(base, [](double x, double y) { return std::pair{10 - y, x}; }), "rotation 90");
  // Alignment is not applied: a centred text starts at its insertion point too.
  Entity centred = text("T1", 0, 0, 2.5);
  centred.as<dxf::TextData>()->halign = 1;
  // Far from the insertion point, so any use of it would shift the result visibly.
  centred.as<dxf::TextData>()->align_point = {50, 50, 0};
  centred.as<dxf::TextData>()->has_align_point = true;
  expect_near(mapped(draw(centred), same), mapped(base, same), "centred");
  // Block content is mapped by its placement.
  const auto m = dxf::Matrix44::translation({100, 200, 0});
  expect_near(mapped(draw(text("T1", 0, 0, 2.5), &m), same),
              mapped(base, [](double x, double y) { return std::pair{x + 100, y + 200}; }), "placement");
}

TEST_F(TextPath, MTextLinesStepDownByOnePointFourHeights) {
  struct Case {
    double char_height;
    double line_height;
  };
  // A character height of 0 falls back to a line height of 1. With height 2 the lines are inserted
  // at y = 20, 17.2 and 14.4; with the fallback at 20, 18.6 and 17.2.
  for (const Case c : {Case{2.0, 2.0}, Case{0.0, 1.0}}) {
    const auto lines = draw(mtext("AB\\PC\\PD", 5, 20, c.char_height));
    std::vector<double> expected;
    const char* texts[] = {"AB", "C", "D"};
    for (int k = 0; k < 3; ++k) {
      const auto v = mapped(draw(text(texts[k], 5, 20 - k * 1.4 * c.line_height, c.line_height)), same);
      expected.insert(expected.end(), v.begin(), v.end());
    }
    expect_near(mapped(lines, same), expected, "mtext lines");
  }
}

TEST_F(TextPath, TemplateIsTheReadersOutlineFlattened) {
  // Templates are laid out from flattened glyphs; they must agree with flattening the reader's
  // outline of the whole text, whatever the characters and the font.
  dxf::TextStyle serif;
  serif.name = "SERIF";
  serif.font_file = "times.ttf";
  doc_.styles.push_back(serif);
  // Must follow the push_back, so that the indexes cover the new style before a text names it.
  doc_.build_indexes();
  for (const auto& [s, style] : std::vector<std::pair<std::string, std::string>>{
           {"T1", "STANDARD"}, {"ŞĞİ öç 12,5", "STANDARD"}, {"%%c20 A-B", "SERIF"}, {"wW", "SERIF"}}) {
    Entity e = text(s, 0, 0, 3.0);
    e.as<dxf::TextData>()->style = style;
    dxf::Path path;
    ASSERT_TRUE(dxf::text_entity_outline(doc_, e, dxf::Matrix44::identity(), path)) << s;
    std::vector<double> expected;
    // Uses the same chord distance as the drawing code; a different one would give other points
    // and the sizes would not match. Writing the bound as i + 1 < size also keeps an empty list
    // from wrapping around.
    for (const auto& pts : dxf::flatten_path_to_lists(path, glyph_flatten_distance(0.28)))
      for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        expected.insert(expected.end(), {pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
    expect_near(mapped(draw(e), same), expected, s.c_str());
  }
}

TEST_F(TextPath, PlaceholderBoxWhenGlyphsAreOff) {
  env_.set("TOMREL_TEXT_PATH", "0");
  for (const Entity& e : {text("T1", 3, 4, 2.5), mtext("AB\\PCD", 3, 4, 2.5)}) {
    const auto s = draw(e);
    // Has to stop the test on failure, because the checks below index four full rows.
    ASSERT_EQ(s.size(), 4u) << e.type;
    // Four sides in order, each starting where the previous ended.
    for (int i = 0; i < 4; ++i) {
      // The last side wraps to the first, so the box must also close. Corners are compared
      // exactly, as neighbouring sides share the same point.
      const int next = (i + 1) % 4;
      EXPECT_EQ(s.xyrgb[i * 7 + 2], s.xyrgb[next * 7 + 0]);
      EXPECT_EQ(s.xyrgb[i * 7 + 3], s.xyrgb[next * 7 + 1]);
    }
    EXPECT_LT(s.xyrgb[0], s.xyrgb[2]);   // first side runs along the bottom to the right
    EXPECT_EQ(s.xyrgb[1], s.xyrgb[3]);
  }
  EXPECT_EQ(draw(text("", 3, 4, 2.5)).size(), 0u);   // no box: nothing
  EXPECT_EQ(draw(text("T1", 3, 4, 0.0)).size(), 0u);
  // Boxes are drawn without consulting the template cache, so not even a miss is counted.
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
}

}  // namespace
}  // namespace velkora
