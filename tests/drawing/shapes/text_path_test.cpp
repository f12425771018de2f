// Text as glyph outlines or placeholder boxes, the template cache and the switches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/reader.h"
#include "cad_engine/dxf/text_outline.h"
#include "dxf_writer/dxf_writer.h"
#include "platform/env.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

using dxf::Entity;
using dxf::EntityKind;

// Sets environment variables for one test and puts the old values back.
class EnvScope {
 public:
  void set(const char* name, const std::string& value) {
    remember(name);
    platform::env_set(name, value);
  }
  void unset(const char* name) {
    remember(name);
    platform::env_unset(name);
  }
  ~EnvScope() {
    for (auto& [name, value] : saved_) {
      if (value) platform::env_set(name.c_str(), *value);
      else platform::env_unset(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    for (auto& s : saved_)
      if (s.first == name) return;
    saved_.emplace_back(name, platform::env_get(name));
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The extent of a set of segments.
struct Bounds {
  double x1 = std::numeric_limits<double>::infinity(), y1 = x1;
  double x2 = -std::numeric_limits<double>::infinity(), y2 = x2;
  void add(double x, double y) {
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
};

Bounds bounds(const ColoredSegmentColumns& s) {
  Bounds b;
  for (std::size_t i = 0; i < s.size(); ++i) {
    b.add(s.xyrgb[i * 7], s.xyrgb[i * 7 + 1]);
    b.add(s.xyrgb[i * 7 + 2], s.xyrgb[i * 7 + 3]);
  }
  return b;
}

std::map<std::string, Bounds> bounds_by_layer(const ColoredSegmentColumns& s) {
  std::map<std::string, Bounds> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    Bounds& b = out[s.layers.table()[s.layer[i]]];
    b.add(s.xyrgb[i * 7], s.xyrgb[i * 7 + 1]);
    b.add(s.xyrgb[i * 7 + 2], s.xyrgb[i * 7 + 3]);
  }
  return out;
}

// The whole drawing extracted with glyph text on or off.
ColoredSegmentColumns extract(const dxf::Document& doc, bool glyphs) {
  ColoredSegmentColumns out;
  GeometryLoadStats stats;
  ExtractOptions o;
  o.glyph_text = glyphs;
  colored_segments_from_doc(doc, out, stats, o);
  return out;
}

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
        auto [x, y] = f(s.xyrgb[i * 7 + 2 * k], s.xyrgb[i * 7 + 2 * k + 1]);
        out.push_back(x);
        out.push_back(y);
      }
    return out;
  }

  static void expect_near(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << what << " at " << i;
  }

  static std::pair<double, double> same(double x, double y) { return {x, y}; }

  dxf::Document doc_;
  EnvScope env_;
};

TEST_F(TextPath, GlyphSwitchFollowsEnvironmentUnlessSet) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"1", true}, {"true", true}, {"True", true}, {" yes ", true}, {"on", true},
      {"0", false}, {"TRUE", false}, {"no", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    env_.set("TOMREL_TEXT_PATH", value);
    EXPECT_EQ(text_path_enabled(), on) << '"' << value << '"';
  }
  env_.unset("TOMREL_TEXT_PATH");
  EXPECT_TRUE(text_path_enabled());  // default "1"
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
  for (int i = 0; i < 100; ++i) drawn.push_back(draw(text("T1", i * 10.0, 0, 2.5)));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{1, 99, 1}));
  // Each copy is the same template moved to its insertion point.
  ASSERT_GT(drawn[0].size(), 0u);
  for (int i = 1; i < 100; ++i)
    expect_near(mapped(drawn[i], same),
                mapped(drawn[0], [i](double x, double y) { return std::pair{x + i * 10.0, y}; }), "copy");
  EXPECT_EQ(clear_glyph_cache(), (GlyphCacheStats{1, 99, 1}));
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
  EXPECT_EQ(GlyphCacheStats({5, 7, 5}).to_json().dump(), R"({"size":5,"hits":7,"misses":5})");
}

TEST_F(TextPath, HeightKeysShareWithinAThousandth) {
  draw(text("K", 0, 0, 2.5));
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
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
}

TEST_F(TextPath, SegmentsCarryTheGivenAttributes) {
  const auto s = draw(text("A", 0, 0, 2));
  ASSERT_GT(s.size(), 0u);
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s.layers.table()[s.layer[i]], "TXT");
    EXPECT_EQ(s.handles.table()[s.handle[i]], "2A");
    EXPECT_EQ(s.blocks.table()[s.block[i]], "B");
    EXPECT_EQ(s.linetype[i], 0);
    EXPECT_EQ(s.alpha[i], 128);
    EXPECT_EQ(s.xyrgb[i * 7 + 4], 1.0);
  }
}

TEST_F(TextPath, RotationAndPlacement) {
  const auto base = draw(text("T1", 0, 0, 2.5));
  ASSERT_GT(base.size(), 0u);
  // Rotated a quarter turn at (10, 0): the template turned counter-clockwise and moved.
  expect_near(mapped(draw(text("T1", 10, 0, 2.5, 90)), same),
              mapped(base, [](double x, double y) { return std::pair{10 - y, x}; }), "rotation 90");
  // Block content is mapped by its placement.
  const auto m = dxf::Matrix44::translation({100, 200, 0});
  expect_near(mapped(draw(text("T1", 0, 0, 2.5), &m), same),
              mapped(base, [](double x, double y) { return std::pair{x + 100, y + 200}; }), "placement");
}

TEST_F(TextPath, AlignedTextsStandAboutTheirAlignmentPoint) {
  // One TEXT per alignment, each on a layer of its own, written and read back as a drawing. The
  // first point of the aligned ones is stale, as many writers leave it: only the second places
  // them. "HEH" has flat tops and bottoms, so its glyphs reach the cap height and the baseline
  // exactly; only the side bearings keep them inside the box left and right.
  struct Case {
    const char* layer;
    int halign, valign;
    double fx;  // where the alignment point lies along the text: 0 start, 0.5 middle, 1 end
    double dy;  // the baseline relative to the alignment point, in text heights
  };
  const std::vector<Case> cases{
      {"LEFT", 0, 0, 0, 0},        {"CENTER", 1, 0, 0.5, 0},     {"RIGHT", 2, 0, 1, 0},
      {"MIDDLE", 4, 0, 0.5, -0.5}, {"TOP_LEFT", 0, 3, 0, -1},    {"MIDDLE_RIGHT", 2, 2, 1, -0.5},
      {"BOTTOM_CENTER", 1, 1, 0.5, 0.3}, {"TOP_RIGHT", 2, 3, 1, -1},
  };
  const double h = 10;
  const dxf::Vec3 p{100, 50, 0}, stale{-500, -500, 0};
  dxf::DxfWriter w;
  for (const Case& c : cases) {
    dxf::TextOptions o;
    o.halign = c.halign;
    o.valign = c.valign;
    if (c.halign != 0 || c.valign != 0) o.align_point = p;
    w.text(o.align_point ? stale : p, h, "HEH", dxf::EntityStyle::on(c.layer), o);
  }
  // FIT from (100, 50) to (200, 50); ALIGNED straight up from (100, 50) to (100, 150).
  dxf::TextOptions fit;
  fit.halign = 5;
  fit.align_point = dxf::Vec3{200, 50, 0};
  w.text(p, h, "HEH", dxf::EntityStyle::on("FIT"), fit);
  dxf::TextOptions aligned;
  aligned.halign = 3;
  aligned.align_point = dxf::Vec3{100, 150, 0};
  w.text(p, h, "HEH", dxf::EntityStyle::on("ALIGNED"), aligned);
  const dxf::Document doc = dxf::read_bytes(w.text());

  const auto boxes = bounds_by_layer(extract(doc, false));
  const auto glyphs = bounds_by_layer(extract(doc, true));
  ASSERT_EQ(boxes.size(), cases.size() + 2);
  ASSERT_EQ(glyphs.size(), cases.size() + 2);
  const double width = boxes.at("LEFT").x2 - boxes.at("LEFT").x1;
  ASSERT_GT(width, 2 * h);
  // The glyphs lie inside their placeholder box, touching its top and bottom, their ends within
  // a side bearing (under a tenth of the width) of its ends.
  auto expect_inside = [](const Bounds& g, const Bounds& b, const std::string& what) {
    const double bearing = 0.1 * std::max(b.x2 - b.x1, b.y2 - b.y1);
    EXPECT_NEAR(g.y1, b.y1, 1e-6) << what;
    EXPECT_NEAR(g.y2, b.y2, 1e-6) << what;
    EXPECT_GE(g.x1, b.x1 - 1e-9) << what;
    EXPECT_LE(g.x1, b.x1 + bearing) << what;
    EXPECT_LE(g.x2, b.x2 + 1e-9) << what;
    EXPECT_GE(g.x2, b.x2 - bearing) << what;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const Bounds& b = boxes.at(c.layer);
    EXPECT_NEAR(b.x1, p.x - c.fx * width, 1e-9);
    EXPECT_NEAR(b.x2 - b.x1, width, 1e-9);
    EXPECT_NEAR(b.y1, p.y + c.dy * h, 1e-9);
    EXPECT_NEAR(b.y2 - b.y1, h, 1e-9);
    expect_inside(glyphs.at(c.layer), b, c.layer);
  }
  // FIT keeps the height and stretches the text between its points.
  const Bounds& fb = boxes.at("FIT");
  EXPECT_NEAR(fb.x1, 100, 1e-9);
  EXPECT_NEAR(fb.x2, 200, 1e-9);
  EXPECT_NEAR(fb.y1, 50, 1e-9);
  EXPECT_NEAR(fb.y2, 60, 1e-9);
  expect_inside(glyphs.at("FIT"), fb, "FIT");
  // ALIGNED turns the text onto the line between its points and scales it whole: its baseline
  // is x = 100, its cap line to the left of it.
  const double s = 100 / width;
  const Bounds& ab = boxes.at("ALIGNED");
  EXPECT_NEAR(ab.x1, 100 - s * h, 1e-9);
  EXPECT_NEAR(ab.x2, 100, 1e-9);
  EXPECT_NEAR(ab.y1, 50, 1e-9);
  EXPECT_NEAR(ab.y2, 150, 1e-9);
  const Bounds& ag = glyphs.at("ALIGNED");
  EXPECT_NEAR(ag.x1, ab.x1, 1e-6);
  EXPECT_NEAR(ag.x2, ab.x2, 1e-6);
  EXPECT_GE(ag.y1, 50 - 1e-9);
  EXPECT_LE(ag.y1, 50 + 10);
  EXPECT_LE(ag.y2, 150 + 1e-9);
  EXPECT_GE(ag.y2, 150 - 10);
}

TEST_F(TextPath, CorpusTextsDrawOverTheirBoxes) {
  // A drawing of every alignment from another writer: each text's glyphs are centred on its
  // placeholder box (underscores reach below the baseline, so the height is given more room).
  const auto path = test::corpus_file("text_alignments.dxf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus drawing missing";
  const dxf::Document doc = dxf::read_file(path);
  int checked = 0;
  for (const Entity& e : doc.modelspace().entities) {
    const auto* t = e.as<dxf::TextData>();
    if (!t || t->text.empty()) continue;
    SCOPED_TRACE(t->text);
    ColoredSegmentColumns glyph_segments, box_segments;
    TextSegmentContext ctx;
    ctx.glyph_text = true;
    ASSERT_TRUE(append_text_entity(doc, e, glyph_segments, ctx));
    ctx.glyph_text = false;
    ASSERT_TRUE(append_text_entity(doc, e, box_segments, ctx));
    ASSERT_EQ(box_segments.size(), 4u);
    const Bounds g = bounds(glyph_segments), b = bounds(box_segments);
    EXPECT_NEAR((g.x1 + g.x2) / 2, (b.x1 + b.x2) / 2, 0.1 * (b.x2 - b.x1));
    EXPECT_NEAR((g.y1 + g.y2) / 2, (b.y1 + b.y2) / 2, 0.25 * (b.y2 - b.y1));
    ++checked;
  }
  EXPECT_EQ(checked, 16);
}

TEST_F(TextPath, PlacementOfATextIsOneMapOfItsLeftAlignedTemplate) {
  // A text's own placement maps the left-aligned template exactly, for each thing it sets.
  const auto base = draw(text("HEH", 20, 30, 4));
  ASSERT_GT(base.size(), 0u);
  auto box_width = [&](const Entity& e) {
    env_.set("TOMREL_TEXT_PATH", "0");
    const auto b = draw(e);
    env_.unset("TOMREL_TEXT_PATH");
    return b.xyrgb[2] - b.xyrgb[0];
  };
  const double w = box_width(text("HEH", 20, 30, 4));
  const double k = std::tan(15 * std::numbers::pi / 180);
  const double c = std::cos(30 * std::numbers::pi / 180), sn = std::sin(30 * std::numbers::pi / 180);
  struct Case {
    const char* name;
    std::function<void(dxf::TextData&)> set;
    std::function<std::pair<double, double>(double, double)> map;  // from the base text
  };
  const std::vector<Case> cases{
      {"width factor", [](dxf::TextData& t) { t.width_factor = 0.5; },
       [](double x, double y) { return std::pair{20 + 0.5 * (x - 20), y}; }},
      {"mirrored in x", [](dxf::TextData& t) { t.generation_flags = 2; },
       [](double x, double y) { return std::pair{20 - (x - 20), y}; }},
      {"oblique", [](dxf::TextData& t) { t.oblique = 15; },
       [k](double x, double y) { return std::pair{x + k * (y - 30), y}; }},
      {"centred and turned", [](dxf::TextData& t) {
         t.halign = 1;
         t.rotation = 30;
         t.align_point = {20, 30, 0};
         t.has_align_point = true;
       },
       [=](double x, double y) {
         const double lx = x - 20 - w / 2, ly = y - 30;
         return std::pair{20 + c * lx - sn * ly, 30 + sn * lx + c * ly};
       }},
  };
  for (const Case& cs : cases) {
    Entity e = text("HEH", 20, 30, 4);
    cs.set(*e.as<dxf::TextData>());
    expect_near(mapped(draw(e), same), mapped(base, cs.map), cs.name);
  }
}

TEST_F(TextPath, MTextLinesFollowTheLinePitch) {
  // Top left: line k has its baseline one height and k line pitches (5/3 height x spacing
  // factor) below the insertion point; the lines are the single-line texts placed there.
  struct Case {
    double char_height;
    double spacing;
    double line_height;
  };
  for (const Case c : {Case{2.0, 1.0, 2.0}, Case{2.0, 1.5, 2.0}, Case{0.0, 1.0, 1.0}}) {
    Entity e = mtext("AB\\PC\\PD", 5, 20, c.char_height);
    e.as<dxf::MTextData>()->line_spacing_factor = c.spacing;
    const auto lines = draw(e);
    std::vector<double> expected;
    const char* texts[] = {"AB", "C", "D"};
    const double pitch = 5.0 / 3.0 * c.line_height * c.spacing;
    for (int k = 0; k < 3; ++k) {
      const auto v = mapped(draw(text(texts[k], 5, 20 - c.line_height - k * pitch, c.line_height)), same);
      expected.insert(expected.end(), v.begin(), v.end());
    }
    expect_near(mapped(lines, same), expected, "mtext lines");
  }
}

TEST_F(TextPath, MTextStandsAboutItsAttachmentPoint) {
  // Three lines of flat-topped letters, the widest in the middle: for each of the nine
  // attachment points the glyphs fill their placeholder box from top to bottom and sit left of,
  // about or right of the insertion point, above, about or below it.
  const double h = 3, X = 40, Y = 70;
  const double total = h + 2 * (5.0 / 3.0) * h;
  for (int a = 1; a <= 9; ++a) {
    SCOPED_TRACE(a);
    Entity e = mtext("HEH\\PHEHEH\\PH", X, Y, h);
    e.as<dxf::MTextData>()->attachment = a;
    const Bounds g = bounds(draw(e));
    env_.set("TOMREL_TEXT_PATH", "0");
    const Bounds b = bounds(draw(e));
    env_.unset("TOMREL_TEXT_PATH");
    const int col = (a - 1) % 3, row = (a - 1) / 3;
    const double top = Y + row * total / 2;
    EXPECT_NEAR(g.y2, top, 1e-6);
    EXPECT_NEAR(g.y1, top - total, 1e-6);
    EXPECT_NEAR(b.y2, g.y2, 1e-6);
    EXPECT_NEAR(b.y1, g.y1, 1e-6);
    const double w = b.x2 - b.x1;
    EXPECT_NEAR(b.x1, X - col * w / 2, 1e-9);
    EXPECT_GE(g.x1, b.x1 - 1e-9);
    EXPECT_LE(g.x2, b.x2 + 1e-9);
    EXPECT_LT(g.x1 - b.x1, 0.1 * w);
    EXPECT_LT(b.x2 - g.x2, 0.1 * w);
  }
  // A direction vector turns the whole text: up the y axis, the lines step towards +x.
  Entity up = mtext("HEH\\PHEHEH\\PH", X, Y, h);
  up.as<dxf::MTextData>()->x_direction = dxf::Vec3{0, 1, 0};
  const Bounds g = bounds(draw(up));
  EXPECT_NEAR(g.x1, X, 1e-6);
  EXPECT_NEAR(g.x2, X + total, 1e-6);
  EXPECT_GE(g.y1, Y);
  EXPECT_LT(g.y1, Y + h);
}

TEST_F(TextPath, TemplateIsTheReadersOutlineFlattened) {
  // Templates are laid out from flattened glyphs; they must agree with flattening the reader's
  // outline of the whole text, whatever the characters and the font.
  dxf::TextStyle serif;
  serif.name = "SERIF";
  serif.font_file = "times.ttf";
  doc_.styles.push_back(serif);
  doc_.build_indexes();
  for (const auto& [s, style] : std::vector<std::pair<std::string, std::string>>{
           {"T1", "STANDARD"}, {"ŞĞİ öç 12,5", "STANDARD"}, {"%%c20 A-B", "SERIF"}, {"wW", "SERIF"}}) {
    Entity e = text(s, 0, 0, 3.0);
    e.as<dxf::TextData>()->style = style;
    dxf::Path path;
    ASSERT_TRUE(dxf::text_entity_outline(doc_, e, dxf::Matrix44::identity(), path)) << s;
    std::vector<double> expected;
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
    ASSERT_EQ(s.size(), 4u) << e.type;
    // Four sides in order, each starting where the previous ended.
    for (int i = 0; i < 4; ++i) {
      const int next = (i + 1) % 4;
      EXPECT_EQ(s.xyrgb[i * 7 + 2], s.xyrgb[next * 7 + 0]);
      EXPECT_EQ(s.xyrgb[i * 7 + 3], s.xyrgb[next * 7 + 1]);
    }
    EXPECT_LT(s.xyrgb[0], s.xyrgb[2]);   // first side runs along the bottom to the right
    EXPECT_EQ(s.xyrgb[1], s.xyrgb[3]);
  }
  EXPECT_EQ(draw(text("", 3, 4, 2.5)).size(), 0u);   // no box: nothing
  EXPECT_EQ(draw(text("T1", 3, 4, 0.0)).size(), 0u);
  EXPECT_EQ(glyph_cache_stats(), (GlyphCacheStats{0, 0, 0}));
}

// A program whose fonts folder is missing still shows where its texts stand: every text is its
// placeholder box, measured from its characters and placed as the text would be.
class TextPathWithoutFonts : public TextPath {
 protected:
  void SetUp() override {
    TextPath::SetUp();
    dxf::set_font_folder(no_fonts_.path());
    dxf::clear_glyph_shapes();
  }
  void TearDown() override {
    dxf::set_font_folder(test::source_dir() / "assets" / "fonts");
    dxf::clear_glyph_shapes();
    clear_glyph_cache();
    TextPath::TearDown();
  }
  test::TempDir no_fonts_;
};

TEST_F(TextPathWithoutFonts, TextsAreBoxesMeasuredFromTheirCharacters) {
  Entity centred = text("NYM 3x2.5", 0, 0, 2.5);
  auto& c = *centred.as<dxf::TextData>();
  c.halign = 1;
  c.align_point = {30, 4, 0};
  c.has_align_point = true;
  // Nine characters of 0.8 cap heights at height 2.5: 18 units wide, 2.5 high; the MTEXT's
  // longer line (three characters) 3 x 0.8 x 2 = 4.8 wide, its two lines one pitch apart.
  const double pitch = 2.0 * 5.0 / 3.0;
  const struct {
    const char* what;
    Entity e;
    Bounds box;
  } cases[] = {
      {"left-aligned", text("NYM 3x2.5", 3, 4, 2.5), {3, 4, 21, 6.5}},
      {"centred on its point", centred, {21, 4, 39, 6.5}},
      {"mtext", mtext("AB\\PCDE", 3, 4, 2.0), {3, 4 - 2.0 - pitch, 7.8, 4}},
  };
  for (const bool glyphs : {true, false}) {
    env_.set("TOMREL_TEXT_PATH", glyphs ? "1" : "0");
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (glyphs ? ", glyphs" : ", boxes"));
      const auto s = draw(k.e);
      ASSERT_EQ(s.size(), 4u);
      const Bounds b = bounds(s);
      EXPECT_NEAR(b.x1, k.box.x1, 1e-9);
      EXPECT_NEAR(b.y1, k.box.y1, 1e-9);
      EXPECT_NEAR(b.x2, k.box.x2, 1e-9);
      EXPECT_NEAR(b.y2, k.box.y2, 1e-9);
      for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s.kind[i], SEGMENT_TEXT);
    }
  }
  EXPECT_EQ(draw(text("", 3, 4, 2.5)).size(), 0u);
  EXPECT_EQ(draw(text("T1", 3, 4, 0.0)).size(), 0u);
}

// Through a whole load: texts, attributes and a dimension's text are boxes, and the load report
// says once why.
TEST_F(TextPathWithoutFonts, ALoadDrawsBoxesAndWarnsOnce) {
  dxf::DxfWriter w;
  w.begin_block("*D1");
  w.line({0, -2, 0}, {10, -2, 0}, dxf::EntityStyle::on("OLCU"));
  w.mtext({5, -1, 0}, 2.5, "10", 0.0, dxf::EntityStyle::on("OLCU_YAZI"));
  w.end_block();
  w.begin_block("LAMBA");
  w.circle({0, 0, 0}, 5, dxf::EntityStyle::on("LAMBA"));
  w.end_block();
  for (int i = 0; i < 3; ++i) w.text({0, 10.0 * i, 0}, 2.5, "NYM 3x2.5", dxf::EntityStyle::on("ETIKET"));
  w.mtext({40, 0, 0}, 2.5, "Kat 1\\PPano", 0.0, dxf::EntityStyle::on("NOT"));
  w.insert("LAMBA", {80, 0, 0}, {}, {}, {{"NO", "L7", {80, 6, 0}, 2.5, dxf::EntityStyle::on("ATTRIB")}});
  dxf::DimensionData dd;
  dd.text_midpoint = {5, -1, 0};
  dd.dim_type = 32;
  dd.defpoints[0] = {0, -2, 0};
  dd.defpoints[1] = {10, -2, 0};
  dd.defpoints_present = 3;
  w.dimension("*D1", dd);
  test::TempDir dir;
  const auto path = dir.path() / "yazilar.dxf";
  w.save(path);
  DxfLoadOptions opts;
  opts.print_summary = false;
  opts.glyph_text = true;
  const DxfLoadResult r = run_dxf_load(path.string(), opts, {}).result;
  std::map<std::string, std::size_t> per_layer;
  for (std::size_t k = 0; k < r.layers->size(); ++k) ++per_layer[r.layers->at(k)];
  EXPECT_EQ(per_layer["ETIKET"], 3u * 4);
  EXPECT_EQ(per_layer["NOT"], 4u);
  EXPECT_EQ(per_layer["ATTRIB"], 4u);
  EXPECT_EQ(per_layer["OLCU_YAZI"], 4u);
  std::vector<std::string> font_warnings;
  for (const auto& warning : (*r.load_report)["warnings"])
    if (warning.get<std::string>().rfind("yazı:", 0) == 0) font_warnings.push_back(warning.get<std::string>());
  EXPECT_EQ(font_warnings, std::vector<std::string>{
                               "yazı: font dosyası bulunamadı (DejaVuSans.ttf) — yazılar yer tutucu kutu olarak çizildi."});
}

// With the fonts in place nothing is said.
TEST_F(TextPath, ALoadWithItsFontsHasNoFontWarning) {
  dxf::DxfWriter w;
  w.text({0, 0, 0}, 2.5, "NYM 3x2.5", dxf::EntityStyle::on("ETIKET"));
  test::TempDir dir;
  const auto path = dir.path() / "yazi.dxf";
  w.save(path);
  DxfLoadOptions opts;
  opts.print_summary = false;
  const DxfLoadResult r = run_dxf_load(path.string(), opts, {}).result;
  EXPECT_GT(r.line_buf->size() / 7, 4u);  // glyphs, not a box
  for (const auto& warning : (*r.load_report)["warnings"])
    EXPECT_NE(warning.get<std::string>().rfind("yazı:", 0), 0u) << warning.get<std::string>();
}

}  // namespace
}  // namespace velkora
