/*
 * Checks the cache of converted drawings, and the step that turns a load result into the record
 * the cache holds. The cache tests put records under a drawing path and a mode key, then change,
 * move or replace the drawing file to see whether get still hits. The first coordinate of a
 * record's buffer serves as a marker, so a hit also shows which put it came from. The remaining
 * tests need no file: they build a load result by hand and compare the JSON texts made from it
 * with literal strings, or texts made on demand with texts made at once.
 */
#include "cad_engine/drawing/cache/dxf_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/json_text.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One segment takes seven doubles in the buffer, so both per-segment columns hold a single entry.
// The parentheses matter there: (1, 2) is one element of value 2, where braces would make two
// elements.
CachedDxf scene(double marker) {
  CachedDxf c;
  c.buf = std::make_shared<const std::vector<double>>(std::vector<double>{marker, 0, 1, 1, 1, 0, 0});
  c.name = "plan.dxf";
  c.linetype_per_seg = std::make_shared<const std::vector<std::uint8_t>>(1, 2);
  c.kind_per_seg = std::make_shared<const std::vector<std::uint8_t>>(1, 1);
  return c;
}

// Steps on from the file's present time, not from the clock, so the time surely differs however
// quickly the test runs or however coarse the file system's stamps are.
void touch_later(const fs::path& p) {
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
}

class DxfCacheTest : public ::testing::Test {
 protected:
  fs::path drawing(const std::string& name) {
    const fs::path p = dir_ / name;
    // An existing file is left alone, because writing it again would move its time and turn later
    // hits into misses.
    if (!fs::exists(p)) test::write_file(p, "0\nEOF\n");
    return p;
  }
  // GoogleTest builds a new fixture for each test, so names such as a.dxf can repeat between
  // tests.
  TempDir dir_;
};

TEST_F(DxfCacheTest, HitSharesTheStoredArraysAndCarriesTheFilesTime) {
  DxfGeometryCache cache;
  const fs::path p = drawing("a.dxf");
  CachedDxf s = scene(1.0);
  s.mtime_ns = 42;  // replaced by the file's own time
  const F64Array buf = s.buf;
  cache.put(p, s, "glyph=0;layout=modelspace");

  const CachedDxfPtr hit = cache.get(p, "glyph=0;layout=modelspace");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->buf, buf);
  EXPECT_EQ(hit->linetype_per_seg, s.linetype_per_seg);
  EXPECT_EQ(hit->kind_per_seg, s.kind_per_seg);
  EXPECT_EQ(hit->mtime_ns, platform::mtime_ns(p).value());
  // The scene sets no unit label, so this is the record's default.
  EXPECT_EQ(hit->ins_units, "—");
}

TEST_F(DxfCacheTest, KeysAreResolvedPathAndModeKey) {
  DxfGeometryCache cache;
  const fs::path p = drawing("a.dxf");
  cache.put(p, scene(1.0), "glyph=0;layout=modelspace");
  cache.put(p, scene(2.0), "glyph=1;layout=modelspace");
  cache.put(p, scene(3.0));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.get(p, "glyph=0;layout=modelspace")->buf->front(), 1.0);
  EXPECT_EQ(cache.get(p, "glyph=1;layout=modelspace")->buf->front(), 2.0);
  EXPECT_EQ(cache.get(p, "")->buf->front(), 3.0);  // no key and an empty key are one key
  // The mode key is compared as given: one leading space makes it another key.
  EXPECT_FALSE(cache.get(p, " glyph=0;layout=modelspace"));

  // Another spelling of the same file, and a link to it, reach the same entry.
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(p, dir_ / "link.dxf");
  // The sub folder has to exist, since the file system can only step back out of a real folder.
  const fs::path other_spelling = dir_ / "sub" / ".." / "." / "a.dxf";
  // Replaces the 3.0 record filed under the empty mode key, so the count stays at three and the
  // link below finds 4.0.
  cache.put(other_spelling, scene(4.0));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.get(dir_ / "link.dxf")->buf->front(), 4.0);
}

TEST_F(DxfCacheTest, ChangedDrawingMissesAndLosesItsEntry) {
  DxfGeometryCache cache;
  const fs::path p = drawing("a.dxf");
  cache.put(p, scene(1.0));
  touch_later(p);
  // The miss itself removes the outdated entry, which is why the size drops without another put.
  EXPECT_FALSE(cache.get(p));
  EXPECT_EQ(cache.size(), 0u);

  // A record filed with another time than the drawing's never hits.
  CachedDxf stale = scene(2.0);
  // One nanosecond is enough. put would overwrite this time with the file's own, whereas
  // put_cached files the record with the time it carries.
  stale.mtime_ns = platform::mtime_ns(p).value() - 1;
  cache.put_cached(p, std::make_shared<const CachedDxf>(stale));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache.get(p));
  EXPECT_EQ(cache.size(), 0u);
}

// A drawing that cannot be reached is not known to have changed, so get gives nothing but leaves
// the entry for when the file returns.
TEST_F(DxfCacheTest, UnreachableDrawingMissesButKeepsItsEntry) {
  DxfGeometryCache cache;
  const fs::path p = drawing("a.dxf");
  cache.put(p, scene(1.0));
  const auto stamp = fs::last_write_time(p);
  fs::rename(p, dir_ / "away.dxf");
  EXPECT_FALSE(cache.get(p));
  EXPECT_EQ(cache.size(), 1u);
  fs::rename(dir_ / "away.dxf", p);
  // Restores the recorded time, so that the hit below does not depend on what the two renames did
  // to it.
  fs::last_write_time(p, stamp);
  EXPECT_TRUE(cache.get(p));
}

TEST_F(DxfCacheTest, PutOfMissingDrawingThrowsAndStoresNothing) {
  DxfGeometryCache cache;
  EXPECT_THROW(cache.put(dir_ / "missing.dxf", scene(1.0)), DrawingFileError);
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(DxfCacheTest, EvictsLeastRecentlyUsedBeyondTheLimit) {
  // A limit of zero is raised to one.
  EXPECT_EQ(DxfGeometryCache(0).limit(), 1u);
  DxfGeometryCache cache;
  // Stops the test if the default differs, because the counts and indices below are worked out for
  // 16 entries.
  ASSERT_EQ(cache.limit(), 16u);
  std::vector<fs::path> paths;
  for (int i = 0; i < 18; ++i) paths.push_back(drawing("d" + std::to_string(i) + ".dxf"));
  for (int i = 0; i < 16; ++i) cache.put(paths[i], scene(i));
  ASSERT_TRUE(cache.get(paths[0]));  // now the most recent
  // After the get above, the order from oldest is 1, 2, ... 15, 0, so the seventeenth record
  // pushes out 1 and not 0.
  cache.put(paths[16], scene(16));
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_TRUE(cache.get(paths[0]));
  EXPECT_FALSE(cache.get(paths[1]));
  // Entry 2 is now the oldest, as 1 is gone and the failed get for it brought nothing back.
  cache.put(paths[17], scene(17));
  EXPECT_FALSE(cache.get(paths[2]));
  EXPECT_TRUE(cache.get(paths[3]));
  // Replacing a key keeps one entry for it.
  cache.put(paths[3], scene(33));
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.get(paths[3])->buf->front(), 33.0);
}

TEST(CachedDxfFromLoadResultTest, MakesTheJsonTextsOfTheScene) {
  DxfLoadResult r;
  // Fourteen doubles are two segments, matching the two entries in each per-segment column below.
  r.line_buf = std::make_shared<const std::vector<double>>(14, 0.5);
  r.origin_x = 10.0;
  r.origin_y = -2.5;
  r.file_name = "şema.dxf";
  r.load_report = std::make_shared<const nlohmann::ordered_json>(
      nlohmann::ordered_json{{"segments", 2}, {"layouts", nlohmann::ordered_json::array()}});
  // A column is a table of texts and one index into it per segment. Here the indices 0, 1 give the
  // layers in table order; the handles below use 1, 0, so the first segment gets "1F" and the
  // second the empty text.
  r.layers = std::make_shared<const StringColumn>(StringColumn{{"AYDINLATMA", "0"}, {0, 1}});
  r.tags.handles = std::make_shared<const StringColumn>(StringColumn{{"", "1F"}, {1, 0}});
  r.tags.blocks = std::make_shared<const StringColumn>(StringColumn{{"", "LAMBA \"A\""}, {1, 0}});
  r.inserts = std::make_shared<const std::vector<InsertRef>>(
      std::vector<InsertRef>{{"1F", "LAMBA \"A\"", 1.0, 2.5}});
  r.fingerprints = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  r.fill_buf = std::make_shared<const std::vector<double>>();
  r.linetypes = std::make_shared<const std::vector<std::uint8_t>>(2, 0);
  r.kinds = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 1});

  const CachedDxf c = cached_dxf_from_load_result(r, 77, std::string("{}"));
  EXPECT_EQ(c.mtime_ns, 77);
  EXPECT_EQ(c.buf.get(), r.line_buf.get());  // shared, not copied
  EXPECT_EQ(c.name, "şema.dxf");
  EXPECT_EQ(c.stats_json, "{\"segments\": 2, \"layouts\": []}");
  EXPECT_EQ(c.layers_json, "[\"AYDINLATMA\", \"0\"]");
  // The indices are resolved to one text per segment, and the quotes inside the block name are
  // escaped.
  EXPECT_EQ(c.segment_tags_json,
            "{\"handles\": [\"1F\", \"\"], \"blocks\": [\"LAMBA \\\"A\\\"\", \"\"]}");
  EXPECT_EQ(c.inserts_json,
            "[{\"handle\": \"1F\", \"block\": \"LAMBA \\\"A\\\"\", \"x\": 1.0, \"y\": 2.5}]");
  EXPECT_EQ(c.fingerprints_json, "{}");
  EXPECT_EQ(c.ins_units, "—");       // empty unit label
  EXPECT_FALSE(c.fill_buf);          // empty fill buffer counts as absent
  EXPECT_EQ(c.linetype_per_seg.get(), r.linetypes.get());
  EXPECT_FALSE(c.alpha_per_seg);
  EXPECT_EQ(c.kind_per_seg.get(), r.kinds.get());
  EXPECT_EQ(c.clusters_json, "{}");
  EXPECT_FALSE(c.exploded_json);
  // The values behind the texts travel with the record, so that a hit need not parse them.
  ASSERT_TRUE(c.values);
  EXPECT_EQ(c.values->stats, r.load_report);
  EXPECT_EQ(c.values->layers, r.layers);
  EXPECT_EQ(c.values->inserts, r.inserts);
  EXPECT_EQ(c.values->tags.handles, r.tags.handles);
  EXPECT_EQ(c.values->fingerprints, r.fingerprints);
}

TEST(CachedDxfFromLoadResultTest, TextsMadeLaterAreTheTextsMadeNow) {
  // The disk save's record leaves the block-reference and fingerprint texts to be made when the
  // save reaches them; what its pieces then give is the text the in-memory record makes.
  const auto pieces_text = [](const CachedDxf& c, const std::string& key) {
    // Draws the text in slices of five bytes, so cuts fall inside names, escapes and numbers; a
    // text of 12 bytes is asked for as 5, 5 and 2. The size must be known before the first slice.
    // The "(none)" fallback is not JSON, so a missing key fails the comparison.
    const auto it = c.text_pieces.find(key);
    if (it == c.text_pieces.end()) return std::string("(none)");
    TextPieces t = it->second();
    std::string out(t.size, '\0');
    for (std::size_t at = 0; at < out.size(); at += 5) t.next(std::span<char>(out.data() + at, std::min<std::size_t>(5, out.size() - at)));
    return out;
  };
  // No item gives bare brackets, one item needs no separator, and three need separators between
  // them.
  for (const std::size_t count : {0u, 1u, 3u}) {
    DxfLoadResult r;
    r.line_buf = std::make_shared<const std::vector<double>>(14, 0.5);
    std::vector<InsertRef> refs;
    // Quotes, a letter outside ASCII, an x that starts at -0.0 and a y from a million upwards put
    // escaping and number formatting to the test as well.
    for (std::size_t i = 0; i < count; ++i)
      refs.push_back({"A" + std::to_string(i), "PRİZ \"" + std::to_string(i) + "\"", -0.25 * double(i), 1e6 + double(i)});
    r.inserts = std::make_shared<const std::vector<InsertRef>>(refs);
    r.fingerprints = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"A0", {{"n", 2}}}});
    // Both records start from the same values; only the moment at which their texts are made
    // differs.
    const CachedDxf values = cached_dxf_values_only(r, 5);
    const CachedDxf now = with_value_texts(values, false);
    const CachedDxf later = with_value_texts_later(values);
    // A deferred text is absent from the record itself and offered through text_pieces instead.
    EXPECT_FALSE(later.inserts_json);
    EXPECT_FALSE(later.fingerprints_json);
    ASSERT_TRUE(now.inserts_json && now.fingerprints_json);
    EXPECT_EQ(pieces_text(later, "inserts_json"), *now.inserts_json) << count;
    // Item by item, the text of the whole list as one document.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const InsertRef& ins : refs) list.push_back({{"handle", ins.handle}, {"block", ins.block}, {"x", ins.x}, {"y", ins.y}});
    EXPECT_EQ(*now.inserts_json, platform::json_dump(list, -1)) << count;
    EXPECT_EQ(pieces_text(later, "fingerprints_json"), *now.fingerprints_json) << count;
    EXPECT_EQ(later.stats_json, now.stats_json);
  }
}

}  // namespace
}  // namespace velkora
