// Plain-text conversion, glyph outlines from the shipped fonts, and text placement (alignment,
// rotation, width factor, MTEXT lines and attachment) through the bounding boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "support/test_paths.h"

#include "cad_engine/dxf/font_registry.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/reader.h"
#include "cad_engine/dxf/text_bbox.h"
#include "cad_engine/dxf/text_outline.h"
#include "cad_engine/dxf/text_plain.h"

using namespace velkora::dxf;

namespace {

// The font folder is set once, before the first test of this suite. Tests that need glyphs must
// use TEST_F with this fixture; the plain TESTs work on strings and font names only.
struct FontFolder : ::testing::Test {
  static void SetUpTestSuite() { set_font_folder(std::string(VELKORA_SOURCE_DIR) + "/assets/fonts"); }
};

// Builds a TEXT as the reader would give it. Following the DXF rule, the second point counts as
// soon as either alignment is non-zero; left baseline text is placed by p1 alone.
Entity text_entity(std::string s, double h, int halign = 0, int valign = 0, Vec3 p1 = {}, Vec3 p2 = {}) {
  Entity e;
  e.kind = EntityKind::Text;
  e.type = "TEXT";
  TextData t;
  t.text = std::move(s);
  t.height = h;
  t.halign = halign;
  t.valign = valign;
  t.insert = p1;
  t.align_point = p2;
  t.has_align_point = halign != 0 || valign != 0;
  e.data = t;
  return e;
}

// A list of k points has k - 1 segments, summed over all contours. Every list must hold at least
// one point, since size() - 1 would wrap around on an empty one. The smaller d is, the more
// segments curves give.
std::size_t segment_count(const Path& p, double d) {
  std::size_t n = 0;
  for (const auto& l : flatten_path_to_lists(p, d)) n += l.size() - 1;
  return n;
}

}  // namespace

// Codes work in either case, %%u and %%o vanish because they only switch a line on or off, and
// %%065 is a decimal character code, 65 being A. A percent sign that starts no code stays as it
// is.
TEST(TextPlain, TextCodes) {
  struct Case {
    const char* raw;
    const char* plain;
  };
  // The literals are split after an escape such as "\x98" "50" because a hex escape takes in every
  // hex digit that follows it.
  const Case cases[] = {
      {"%%c50", "\xC3\x98" "50"},      {"90%%d", "90\xC2\xB0"},   {"%%p0.5", "\xC2\xB1" "0.5"},
      {"100%%%", "100%"},               {"%%uAlt%%u %%oÜst", "Alt Üst"}, {"%%065B", "AB"},
      {"50%", "50%"},                   {"%%", "%%"},              {"ŞĞİ %%D", "ŞĞİ \xC2\xB0"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_plain(c.raw), c.plain) << c.raw;
}

TEST(TextPlain, MTextFormattingAndLines) {
  struct Case {
    const char* raw;
    const char* plain;
  };
  // Codes with an argument, such as \H, \C or \f, are dropped up to and including their semicolon,
  // and grouping braces go too. Stacked text keeps its content, with ^ shown as a slash: \S1^2;
  // gives 1/2. Escaped backslashes and braces become the plain characters.
  const Case cases[] = {
      {"\\fArial|b1|i0;Kablo\\PTavası", "Kablo\nTavası"},
      {"{\\H2.5x;\\C1;Kırmızı} yazı", "Kırmızı yazı"},
      {"\\S1^2; inç", "1/2 inç"},
      {"\\S3/4;", "3/4"},
      {"a\\~b \\\\ \\{x\\}", "a b \\ {x}"},
      {"\\LAlt\\l çizgi \\U+015Ei", "Alt çizgi Şi"},
      {"yarım \\U+D83D;", "yarım \xEF\xBF\xBD;"},  // a lone surrogate is no character
      {"\\A1;orta\\Q15;\\W0.8;dar", "ortadar"},
      {"%%c12\\P", "\xC3\x98" "12\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(mtext_plain(c.raw), c.plain) << c.raw;
  // Two breaks in a row must leave an empty line between them; dropping it would move up every
  // line below.
  auto lines = mtext_lines("bir\\Piki\\P\\Püç");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "iki");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "üç");
}

// Only names are mapped, so no font is opened here. Matching ignores case and any folder in front,
// Windows separators included.
TEST(FontRegistry, StyleFontsMapToShippedFonts) {
  EXPECT_EQ(shipped_font_for("txt.shx"), "DejaVuSans.ttf");
  EXPECT_EQ(shipped_font_for("ARIAL.TTF"), "LiberationSans-Regular.ttf");
  EXPECT_EQ(shipped_font_for("times.ttf"), "LiberationSerif-Regular.ttf");
  EXPECT_EQ(shipped_font_for("cour.ttf"), "DejaVuSansMono.ttf");
  EXPECT_EQ(shipped_font_for("C:\\Fonts\\dejavusans.ttf"), "DejaVuSans.ttf");
  // Without a file name the second argument, the font family, decides.
  EXPECT_EQ(shipped_font_for("", "Arial"), "LiberationSans-Regular.ttf");
  // A text whose style is unknown still gets a font.
  EXPECT_EQ(shipped_font_for_style(nullptr), std::string(kDefaultFontFile));
}

TEST_F(FontFolder, GlyphOutlinesHaveCapHeightAndPinnedSegmentCounts) {
  Path t1, turkish;
  double w = 0;
  // The arguments after the font are the cap height, width factor and oblique angle. The outline
  // goes to t1 and the advance width to w; that last pointer may be left out, as the next call
  // does.
  ASSERT_TRUE(text_line_outline(U"T1", "DejaVuSans.ttf", 10.0, 1.0, 0.0, t1, &w));
  ASSERT_TRUE(text_line_outline(U"ŞĞİ", "DejaVuSans.ttf", 10.0, 1.0, 0.0, turkish));
  // The cap height is the text height: "T" spans the baseline to y = 10.
  double top = -1e9, bottom = 1e9;
  // Flattened with a fine tolerance of 0.01. The T is straight-edged, so the top is exact and can
  // be compared to 1e-6.
  for (const auto& l : flatten_path_to_lists(t1, 0.01))
    for (auto p : l) {
      top = std::max(top, p.y);
      bottom = std::min(bottom, p.y);
    }
  EXPECT_NEAR(top, 10.0, 1e-6);
  EXPECT_NEAR(bottom, 0.0, 1e-6);
  EXPECT_GT(w, 10.0);
  // Pinned: the shipped font and the flattening decide these; a change shows up here.
  EXPECT_EQ(t1.subpaths.size(), 2u);
  EXPECT_EQ(segment_count(t1, 0.05), 19u);
  EXPECT_EQ(turkish.subpaths.size(), 6u);  // Ş (two contours), Ğ and its breve, İ and its dot
  EXPECT_EQ(segment_count(turkish, 0.05), 202u);
  // Width factor stretches x only; oblique slants tops to the right.
  Path wide;
  double ww = 0;
  ASSERT_TRUE(text_line_outline(U"T1", "DejaVuSans.ttf", 10.0, 2.0, 0.0, wide, &ww));
  // Compared with the width measured at factor 1, so the check does not depend on the font's
  // metrics.
  EXPECT_NEAR(ww, 2 * w, 1e-9);
  // An empty text and a font that cannot be found both return false rather than an empty success.
  EXPECT_FALSE(text_line_outline(U"", "DejaVuSans.ttf", 10.0, 1.0, 0.0, wide));
  EXPECT_FALSE(text_line_outline(U"T", "missing-font.ttf", 10.0, 1.0, 0.0, wide));
}

TEST_F(FontFolder, OutlinesAreThreadSafe) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so it never reallocates and each thread writes its own element
  // without a lock. What the threads share is the font code under test.
  std::vector<std::size_t> counts(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      Path p;
      text_line_outline(U"Şalt panosu İĞÜÖÇ 0123456789", "LiberationSans-Regular.ttf", 2.5, 1.0, 0.0, p);
      counts[i] = segment_count(p, 0.01);
    });
  for (auto& t : threads) t.join();
  for (auto c : counts) EXPECT_EQ(c, counts[0]);
  // Equal counts alone would also hold if every thread had failed and counted 0.
  EXPECT_GT(counts[0], 100u);
}

TEST_F(FontFolder, TextBoxesFollowAlignment) {
  Document doc;
  const double h = 2.0;
  // The box of left baseline text starts at the insertion point and is one cap height tall. Its
  // width w is measured once, and the expectations below are built from w and h, so they hold for
  // any font.
  Box2 left = *text_bounding_box(doc, text_entity("ABC", h, 0, 0, {10, 20, 0}), Matrix44{});
  const double w = left.width();
  EXPECT_NEAR(left.min.x, 10, 1e-9);
  EXPECT_NEAR(left.min.y, 20, 1e-9);
  EXPECT_NEAR(left.height(), h, 1e-9);
  struct Case {
    const char* name;
    int halign, valign;
    double min_x, min_y;  // expected box minimum for the alignment point (50, 50)
  };
  // With h = 2, middle puts the bottom at 50 - 1 = 49 and top at 50 - 2 = 48. Bottom alignment
  // leaves 0.3 * h below the baseline for descenders, so the box starts at 50 + 0.6 = 50.6.
  const Case cases[] = {
      {"center baseline", 1, 0, 50 - w / 2, 50},
      {"right baseline", 2, 0, 50 - w, 50},
      {"middle", 4, 0, 50 - w / 2, 50 - h / 2},
      {"top left", 0, 3, 50, 50 - h},
      {"middle right", 2, 2, 50 - w, 50 - h / 2},
      {"bottom center", 1, 1, 50 - w / 2, 50 + 0.3 * h},
  };
  for (const auto& c : cases) {
    // The insertion point is kept at the origin, far from (50, 50), so using the wrong point shows
    // at once.
    auto b = text_bounding_box(doc, text_entity("ABC", h, c.halign, c.valign, {0, 0, 0}, {50, 50, 0}), Matrix44{});
    ASSERT_TRUE(b) << c.name;
    EXPECT_NEAR(b->min.x, c.min_x, 1e-9) << c.name;
    EXPECT_NEAR(b->min.y, c.min_y, 1e-9) << c.name;
    EXPECT_NEAR(b->width(), w, 1e-9) << c.name;
  }
  // ALIGNED scales the whole text between the points, FIT only its width.
  auto aligned = *text_bounding_box(doc, text_entity("ABC", h, 3, 0, {0, 0, 0}, {2 * w, 0, 0}), Matrix44{});
  EXPECT_NEAR(aligned.width(), 2 * w, 1e-9);
  // The points lie twice the natural width apart, so ALIGNED doubles the height from 2 to 4, while
  // FIT below keeps it at 2.
  EXPECT_NEAR(aligned.height(), 2 * h, 1e-9);
  auto fit = *text_bounding_box(doc, text_entity("ABC", h, 5, 0, {0, 0, 0}, {2 * w, 0, 0}), Matrix44{});
  EXPECT_NEAR(fit.width(), 2 * w, 1e-9);
  EXPECT_NEAR(fit.height(), h, 1e-9);
  // Rotation by 90 degrees stands the box up left of the insertion point.
  Entity rot = text_entity("ABC", h, 0, 0, {10, 0, 0});
  rot.as<TextData>()->rotation = 90;
  auto r = *text_bounding_box(doc, rot, Matrix44{});
  // Turned by 90 degrees, the height runs to the left: x from 8 to 10 and y from 0 to w.
  EXPECT_NEAR(r.min.x, 10 - h, 1e-9);
  EXPECT_NEAR(r.max.y, w, 1e-9);
  // Mirrored in X: the text runs left from its insertion point.
  Entity mir = text_entity("ABC", h, 0, 0, {10, 0, 0});
  mir.as<TextData>()->generation_flags = 2;
  EXPECT_NEAR(text_bounding_box(doc, mir, Matrix44{})->max.x, 10, 1e-9);
  // OCS: extrusion (0, 0, -1) mirrors x.
  Entity ocs = text_entity("ABC", h, 0, 0, {10, 0, 0});
  // With this extrusion the OCS x axis points to world -x, so the insertion at 10 lands at -10 and
  // the text runs on to the left.
  ocs.extrusion = {0, 0, -1};
  EXPECT_NEAR(text_bounding_box(doc, ocs, Matrix44{})->max.x, -10, 1e-9);
  // No box is returned for an empty text, nor for height 0 when no style supplies one.
  EXPECT_FALSE(text_bounding_box(doc, text_entity("", h), Matrix44{}));
  EXPECT_FALSE(text_bounding_box(doc, text_entity("A", 0), Matrix44{}));
  // Without a height of its own, a text takes its style's fixed height.
  Document styled;
  TextStyle st;
  st.name = "STANDARD";
  st.height = 3.0;
  styled.styles.push_back(st);
  // The style was added by hand, so the name indexes must be built after it for the lookup to find
  // it.
  styled.build_indexes();
  auto sb = text_bounding_box(styled, text_entity("A", 0), Matrix44{});
  ASSERT_TRUE(sb);
  EXPECT_NEAR(sb->height(), 3.0, 1e-9);
}

TEST_F(FontFolder, MTextLinesAndAttachment) {
  Document doc;
  Entity e;
  e.kind = EntityKind::MText;
  e.type = "MTEXT";
  MTextData m;
  m.text = "Kat 1\\PKat 2\\PKat 3";
  m.char_height = 2.0;
  m.insert = {100, 100, 0};
  m.attachment = 1;
  e.data = m;
  auto top_left = *text_bounding_box(doc, e, Matrix44{});
  // One cap height plus two line steps of 5/3 of it: 2 + 2 * 3.333 = 8.667. The first line adds
  // only its cap height, so the box runs from y = 100 down to about 91.333.
  const double total = 2.0 + 2 * 2.0 * 5.0 / 3.0;
  EXPECT_NEAR(top_left.max.y, 100, 1e-9);
  EXPECT_NEAR(top_left.min.y, 100 - total, 1e-9);
  EXPECT_NEAR(top_left.min.x, 100, 1e-9);
  Path p;
  ASSERT_TRUE(mtext_entity_outline(doc, e, Matrix44{}, p));
  // Bottom right with a reference width: the box ends at the insertion point.
  e.as<MTextData>()->attachment = 9;
  // With a reference width the box takes this width, not that of the longest line: 100 - 30 = 70.
  e.as<MTextData>()->reference_width = 30;
  auto br = *text_bounding_box(doc, e, Matrix44{});
  EXPECT_NEAR(br.max.x, 100, 1e-9);
  EXPECT_NEAR(br.min.x, 70, 1e-9);
  EXPECT_NEAR(br.min.y, 100, 1e-9);
  // A direction vector turns the text: (0, 1) runs it up the y axis.
  e.as<MTextData>()->attachment = 1;
  // The reference width of 30 still applies and now runs upward, from y = 100 to 130. Later lines,
  // which normally go down, step to the right, so the total height appears along x.
  e.as<MTextData>()->x_direction = Vec3{0, 1, 0};
  auto up = *text_bounding_box(doc, e, Matrix44{});
  EXPECT_NEAR(up.min.y, 100, 1e-9);
  EXPECT_NEAR(up.max.y, 130, 1e-9);
  EXPECT_NEAR(up.min.x, 100, 1e-9);
  EXPECT_NEAR(up.max.x, 100 + total, 1e-9);
}

// Works backwards from each box to the point that placed it. The formulas use the stored points
// and an axis-parallel box, so they hold for unrotated text only; a rotated one in the drawing
// would need a branch of its own.
TEST_F(FontFolder, CorpusTextBoxesLieWhereTheirAlignmentPutsThem) {
  const auto path = velkora::test::corpus_file("text_alignments.dxf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus drawing missing";
  Document doc = read_file(path);
  int checked = 0;
  for (const Entity& e : doc.modelspace().entities) {
    const auto* t = e.as<TextData>();
    if (!t) continue;
    SCOPED_TRACE(t->text);
    auto b = text_bounding_box(doc, e, Matrix44{});
    ASSERT_TRUE(b);
    const double h = t->height, eps = 1e-9;
    const Vec2 p1 = xy(t->insert), p2 = xy(t->align_point);
    if (t->halign == 3 || t->halign == 5) {
      // Both points on the baseline inside the box, the box as long as their distance at least.
      for (Vec2 p : {p1, p2}) {
        EXPECT_GE(p.x, b->min.x - eps);
        EXPECT_LE(p.x, b->max.x + eps);
        EXPECT_GE(p.y, b->min.y - eps);
        EXPECT_LE(p.y, b->max.y + eps);
      }
      EXPECT_GE(b->width() + eps, std::abs(p2.x - p1.x));
    } else if (t->halign == 4) {
      EXPECT_NEAR((b->min.x + b->max.x) / 2, p2.x, eps);
      EXPECT_NEAR((b->min.y + b->max.y) / 2, p2.y, eps);
    } else {
      // Left baseline text hangs on its insertion point, the rest on the alignment point.
      const Vec2 a = (t->halign == 0 && t->valign == 0) ? p1 : p2;
      const double x = t->halign == 0 ? b->min.x : t->halign == 1 ? (b->min.x + b->max.x) / 2 : b->max.x;
      EXPECT_NEAR(x, a.x, eps);
      // Undoes the vertical offset. For bottom alignment with h = 2, a box bottom at 50.6 gives
      // 50.6 - 0.6 = 50, the alignment point.
      const double y = t->valign == 0 ? b->min.y
                     : t->valign == 1 ? b->min.y - 0.3 * h
                     : t->valign == 2 ? (b->min.y + b->max.y) / 2
                                      : b->max.y;
      EXPECT_NEAR(y, a.y, eps);
      EXPECT_NEAR(b->height(), h, eps);
    }
    ++checked;
  }
  // Pins the number of texts, so the loop cannot pass by skipping entities that were read as
  // something else.
  EXPECT_EQ(checked, 16);
}
