/*
 * Saves a small made-up scene for a drawing, reads it back and checks which cache files count as
 * hits, misses or garbage. Each fixture test runs with HOME moved into a temporary directory, so
 * the cache folder is private to the test. full_entry() supplies the scene, disk_cache_save()
 * writes it as an .npz named after the drawing path and mode key, and disk_cache_load() returns it
 * or null. To get damaged files the tests save a valid one and pass it through rewrite(), which
 * changes chosen members. Purging, the size cap and reading by NumPy are checked on the same kind
 * of files.
 */
#include "cad_engine/drawing/cache/disk_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cad_engine/drawing/cache/npy_format.h"
#include "cad_engine/drawing/segment_kind.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// rewrite() rebuilds the archive only from what it has read, so a text member missing from this
// list would vanish from each rewritten file. The NumPy test walks the same list and looks up each
// key in its own map of fields.
const char* const kTextKeys[] = {"stats_json",        "layers_json",       "inserts_json",
                                 "segment_tags_json", "fingerprints_json", "clusters_json",
                                 "exploded_json"};

// A view of the string's characters, with no copy made, so the string must stay alive and
// unchanged while the span is in use.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Takes the vector by value: a named vector is copied and stays usable, as full_entry() does with
// buf. A braced list gives no type to deduce, hence calls such as arr<double>({...}).
template <typename T>
std::shared_ptr<const std::vector<T>> arr(std::vector<T> v) {
  return std::make_shared<const std::vector<T>>(std::move(v));
}

// A scene with every field set, non-ASCII texts included.
CachedDxf full_entry(std::size_t n_segments = 6) {
  CachedDxf c;
  // Unlike any real modification time here, so the round trip can tell the drawing's own time from
  // the one carried in the record.
  c.mtime_ns = 123;
  std::vector<double> buf;
  // Seven doubles per segment. Six segments give 42 values, from -3.0 up to 0.125 * 41 - 3.0 =
  // 2.125. All are multiples of 1/8, which a double holds exactly.
  for (std::size_t i = 0; i < n_segments * 7; ++i) buf.push_back(0.125 * static_cast<double>(i) - 3.0);
  c.buf = arr(buf);
  c.origin_x = 1000000.25;
  c.origin_y = -3.5;
  c.name = "Kat 1 — şema.dxf";
  c.stats_json = "{\"uyarı\": []}";
  c.layers_json = "[\"AYDINLATMA\"]";
  c.inserts_json = "[]";
  c.segment_tags_json = "{\"handles\": [], \"blocks\": []}";
  c.fingerprints_json = "{}";
  c.ins_units = "mm";
  // Eighteen values, that is two triangles of nine. A count that is not a multiple of nine makes
  // the file a miss.
  c.fill_buf = arr<double>({0, 0, 1, 0, 0, 1, 0.5, 0.5, 0.5, 1, 1, 2, 1, 1, 2, 0.1, 0.2, 0.3});
  c.clusters_json = "{\"clusters\": [1]}";
  c.exploded_json = "{\"ids\": []}";
  std::vector<std::uint8_t> lt, alpha, kind;
  for (std::size_t i = 0; i < n_segments; ++i) {
    lt.push_back(static_cast<std::uint8_t>(i % 3));
    alpha.push_back(static_cast<std::uint8_t>(255 - i));
    // The modulus keeps the values within 0 to kMaxSegmentKind; the next number up is what the
    // tampering test uses as an unknown kind.
    kind.push_back(static_cast<std::uint8_t>(i % (kMaxSegmentKind + 1)));
  }
  c.linetype_per_seg = arr(lt);
  c.alpha_per_seg = arr(alpha);
  c.kind_per_seg = arr(kind);
  return c;
}

void set_atime(const fs::path& p, std::time_t seconds) {
  // Entry 0 is the access time and entry 1 the modification time. UTIME_OMIT leaves the
  // modification time as it was, so only the eviction order is affected.
  struct timespec t[2] = {};
  t[0].tv_sec = seconds;
  t[1].tv_nsec = UTIME_OMIT;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

struct timespec atime_of(const fs::path& p) {
  struct stat st {};
  // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns one.
  // If stat fails, the zeroed struct gives a time of 0.
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_atim;
}

// The old environment values are read before they are changed and put back in TearDown(), so no
// test leaks its HOME or cap into the next. The temporary home directory is not created here, so
// the first save has to make the whole path itself.
class DiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_home_ = platform::env_get("HOME");
    old_cap_ = platform::env_get("TOMREL_CACHE_MAX_MB");
    platform::env_set("HOME", (tmp_.path() / "home").string());
    platform::env_unset("TOMREL_CACHE_MAX_MB");
    drawing_ = tmp_ / "plan.dxf";
    test::write_file(drawing_, "0\nSECTION\n0\nEOF\n");
  }
  void TearDown() override {
    restore("HOME", old_home_);
    restore("TOMREL_CACHE_MAX_MB", old_cap_);
  }
  // A variable that was unset is unset again rather than set to an empty text.
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v) platform::env_set(name, *v);
    else platform::env_unset(name);
  }

  // Rewrites the cache file of `drawing_` with its members changed by `edit`; the meta object
  // is given parsed, the arrays as vectors (nullopt: member left out).
  struct Members {
    std::optional<std::vector<double>> buf, fill_buf;
    std::optional<std::vector<std::uint8_t>> linetype, alpha, kind;
    // The meta member is written if either this or raw_meta is set, and raw_meta wins. Resetting
    // this one alone therefore removes the member.
    std::optional<ordered_json> meta;
    std::optional<std::string> raw_meta;  // replaces the meta text when set
    std::map<std::string, std::string> texts;  // the JSON text members
  };
  // The mode picks the file, so it must be the one the entry was saved under; the default "" names
  // the same file as no mode at all. A valid file has to exist already, because buf and meta are
  // read without asking whether they are there.
  void rewrite(const std::function<void(Members&)>& edit, const std::string& mode = "") {
    const fs::path file = disk_cache_file(drawing_, mode);
    Members m;
    {
      // The reader lives only in this inner block, so it is gone before the same path is written
      // again below.
      const npy::NpzReader r = npy::NpzReader::open_file(file);
      m.buf = r.read_f64("buf");
      const auto meta = r.read_u8("meta");
      m.meta = platform::json_parse(std::string(meta.begin(), meta.end()));
      if (r.contains("fill_buf")) m.fill_buf = r.read_f64("fill_buf");
      if (r.contains("linetype_per_seg")) m.linetype = r.read_u8("linetype_per_seg");
      if (r.contains("alpha_per_seg")) m.alpha = r.read_u8("alpha_per_seg");
      if (r.contains("kind_per_seg")) m.kind = r.read_u8("kind_per_seg");
      for (const char* k : kTextKeys) {
        if (!r.contains(k)) continue;
        const auto t = r.read_u8(k);
        m.texts[k] = std::string(t.begin(), t.end());
      }
    }
    edit(m);
    npy::NpzWriter w;
    // Each member goes back only if its optional still holds a value, so an edit that resets one
    // produces a file without it.
    if (m.buf) w.add("buf", std::span<const double>(*m.buf));
    if (m.meta || m.raw_meta) {
      const std::string text = m.raw_meta ? *m.raw_meta : platform::json_dump(*m.meta, -1);
      w.add("meta", std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    if (m.fill_buf) w.add("fill_buf", std::span<const double>(*m.fill_buf));
    if (m.linetype) w.add("linetype_per_seg", std::span<const std::uint8_t>(*m.linetype));
    if (m.alpha) w.add("alpha_per_seg", std::span<const std::uint8_t>(*m.alpha));
    if (m.kind) w.add("kind_per_seg", std::span<const std::uint8_t>(*m.kind));
    for (const auto& [k, t] : m.texts) w.add(k, bytes(t));
    test::write_file(file, w.finish());
  }

  test::TempDir tmp_;
  fs::path drawing_;
  std::optional<std::string> old_home_, old_cap_;
};

TEST_F(DiskCacheTest, RoundTripKeepsEveryField) {
  CachedDxf e = full_entry();
  std::string big = "[\"Ö\"";  // a large text, as the layer names of a big scene are
  while (big.size() < (3u << 20)) big += ", \"E-AYDINLATMA \\\"KAT\\\" 1\"";
  // The closing bracket makes the text of more than 3 MiB a complete JSON array.
  e.layers_json = big + "]";
  ASSERT_TRUE(disk_cache_save(drawing_, e, "glyph=0;layout=modelspace"));
  const fs::path file = disk_cache_file(drawing_, "glyph=0;layout=modelspace");
  EXPECT_EQ(file.parent_path(), tmp_.path() / "home" / ".qirana_cache");
  ASSERT_TRUE(fs::is_regular_file(file));

  const CachedDxfPtr got = disk_cache_load(drawing_, "glyph=0;layout=modelspace");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mtime_ns, platform::mtime_ns(drawing_).value());  // the drawing's, not 123
  EXPECT_EQ(*got->buf, *e.buf);
  EXPECT_EQ(got->origin_x, e.origin_x);
  EXPECT_EQ(got->origin_y, e.origin_y);
  EXPECT_EQ(got->name, e.name);
  EXPECT_EQ(got->stats_json, e.stats_json);
  EXPECT_EQ(got->layers_json, e.layers_json);
  EXPECT_EQ(got->inserts_json, e.inserts_json);
  EXPECT_EQ(got->segment_tags_json, e.segment_tags_json);
  EXPECT_EQ(got->fingerprints_json, e.fingerprints_json);
  EXPECT_EQ(got->ins_units, e.ins_units);
  EXPECT_EQ(*got->fill_buf, *e.fill_buf);
  EXPECT_EQ(got->clusters_json, e.clusters_json);
  EXPECT_EQ(got->exploded_json, e.exploded_json);
  EXPECT_EQ(*got->linetype_per_seg, *e.linetype_per_seg);
  EXPECT_EQ(*got->alpha_per_seg, *e.alpha_per_seg);
  ASSERT_TRUE(got->kind_per_seg);
  EXPECT_EQ(*got->kind_per_seg, *e.kind_per_seg);

  // The meta object, keys in their order.
  const npy::NpzReader r = npy::NpzReader::open_file(file);
  const auto raw = r.read_u8("meta");
  // ordered_json keeps the keys as they stand in the text. The plain json type would sort them,
  // and the comparison below would say nothing about their order.
  const ordered_json meta = platform::json_parse(std::string(raw.begin(), raw.end()));
  std::vector<std::string> keys;
  for (const auto& [k, v] : meta.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "version", "app_fp", "mtime_ns", "file_size", "abs_path", "mode_key",
                      "origin_x", "origin_y", "name", "ins_units", "mtime_ns_inner"}));
  EXPECT_EQ(meta["version"], 5);
  EXPECT_EQ(meta["app_fp"], app_fingerprint());
  EXPECT_EQ(meta["file_size"], fs::file_size(drawing_));
  EXPECT_EQ(meta["abs_path"], platform::resolved_path_text(drawing_));
  // The record's own time is kept under this separate key, while mtime_ns holds the drawing's real
  // time, which a load compares and returns.
  EXPECT_EQ(meta["mtime_ns_inner"], 123);
}

TEST_F(DiskCacheTest, AbsentOptionalPartsStayAbsent) {
  CachedDxf e = full_entry();
  e.stats_json.reset();
  e.clusters_json.reset();
  // An empty fill buffer is treated like a missing one: no member is written and the load gives
  // null, not an empty vector.
  e.fill_buf = arr<double>({});
  e.linetype_per_seg = arr<std::uint8_t>({1, 2, 3});  // not one per segment: left out
  e.alpha_per_seg = nullptr;
  e.kind_per_seg = nullptr;  // no kinds: every segment is line work, and the file says so
  ASSERT_TRUE(disk_cache_save(drawing_, e));
  {
    const npy::NpzReader r = npy::NpzReader::open_file(disk_cache_file(drawing_, std::nullopt));
    EXPECT_FALSE(r.contains("fill_buf"));
    EXPECT_FALSE(r.contains("linetype_per_seg"));
    EXPECT_FALSE(r.contains("alpha_per_seg"));
  }
  const CachedDxfPtr got = disk_cache_load(drawing_);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->stats_json);
  EXPECT_FALSE(got->clusters_json);
  EXPECT_EQ(got->layers_json, e.layers_json);
  EXPECT_FALSE(got->fill_buf);
  EXPECT_FALSE(got->linetype_per_seg);
  EXPECT_FALSE(got->alpha_per_seg);
  ASSERT_TRUE(got->kind_per_seg);
  // Missing kinds are filled in at save time, one for each of the six segments. The other optional
  // arrays come back null instead, and a file that lacks the kinds altogether is refused by the
  // load.
  EXPECT_EQ(*got->kind_per_seg, std::vector<std::uint8_t>(6, SEGMENT_LINE_WORK));
}

TEST_F(DiskCacheTest, ModeKeyIsTrimmedAndPartOfTheMatch) {
  // The key is saved with a leading space, a tab and a no-break space (U+00A0) at the end, so
  // trimming has to cover more than ASCII blanks for the load below to hit.
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), " glyph=1;layout=A1\t\u00a0"));
  EXPECT_EQ(disk_cache_file(drawing_, " glyph=1;layout=A1\t"), disk_cache_file(drawing_, "glyph=1;layout=A1"));
  EXPECT_TRUE(disk_cache_load(drawing_, "glyph=1;layout=A1"));
  EXPECT_FALSE(disk_cache_load(drawing_, "glyph=0;layout=A1"));
  EXPECT_FALSE(disk_cache_load(drawing_));

  EXPECT_EQ(disk_cache_file(drawing_, std::nullopt), disk_cache_file(drawing_, ""));
  EXPECT_EQ(disk_cache_file(drawing_, "  "), disk_cache_file(drawing_, ""));
  // Letter case counts: A1 and a1 are different layouts and get different files.
  EXPECT_NE(disk_cache_file(drawing_, "glyph=1;layout=A1"), disk_cache_file(drawing_, "glyph=1;layout=a1"));

  // A file that sits under another key's name is still checked against its own key.
  fs::copy_file(disk_cache_file(drawing_, "glyph=1;layout=A1"), disk_cache_file(drawing_, "glyph=0;layout=A1"));
  EXPECT_FALSE(disk_cache_load(drawing_, "glyph=0;layout=A1"));
}

TEST_F(DiskCacheTest, RefusedScenesWriteNothing) {
  // Four segments are refused and five are accepted further down, so five is the smallest scene
  // worth a file.
  EXPECT_FALSE(disk_cache_save(drawing_, full_entry(4)));
  CachedDxf ragged = full_entry(5);
  // 36 values are five segments of seven with one left over.
  ragged.buf = arr(std::vector<double>(36, 1.0));
  EXPECT_FALSE(disk_cache_save(drawing_, ragged));
  CachedDxf none = full_entry(5);
  none.buf = nullptr;
  EXPECT_FALSE(disk_cache_save(drawing_, none));
  // Checked before the first accepted save, so it covers all three refusals above.
  EXPECT_FALSE(fs::exists(disk_cache_file(drawing_, std::nullopt)));
  EXPECT_TRUE(disk_cache_save(drawing_, full_entry(5)));
  EXPECT_FALSE(disk_cache_save(tmp_ / "missing.dxf", full_entry(5)));

  // Text that is not UTF-8 could not be read back; the old file stays as it was.
  const std::string before = test::read_file(disk_cache_file(drawing_, std::nullopt));
  // The byte 0xff never occurs in UTF-8. It is tried after one letter and after 2 MiB of them, so
  // the check must reach the end of a long text too.
  for (std::size_t len : {std::size_t{1}, std::size_t{2} << 20}) {
    CachedDxf bad = full_entry(6);
    bad.layers_json = std::string(len, 'a') + "\xff";
    EXPECT_FALSE(disk_cache_save(drawing_, bad)) << len;
  }
  // Compared with == inside EXPECT_TRUE so that a failure does not print two binary files.
  EXPECT_TRUE(test::read_file(disk_cache_file(drawing_, std::nullopt)) == before);
}

TEST_F(DiskCacheTest, ChangedDrawingMissesUntilSavedAgain) {
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry()));
  // Only the modification time moves here; the content and size stay the same, and that alone must
  // cause a miss.
  fs::last_write_time(drawing_, fs::last_write_time(drawing_) + std::chrono::seconds(3));
  EXPECT_FALSE(disk_cache_load(drawing_));
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(7)));
  const CachedDxfPtr got = disk_cache_load(drawing_);
  ASSERT_TRUE(got);
  // Seven segments of seven values, so this is the second scene and not the first one with its 42.
  EXPECT_EQ(got->buf->size(), 49u);

  test::write_file(drawing_, "0\nSECTION\n0\nENDSEC\n0\nEOF\n");  // same second, other size
  fs::last_write_time(drawing_, fs::last_write_time(drawing_));
  EXPECT_FALSE(disk_cache_load(drawing_));
}

TEST_F(DiskCacheTest, TamperedFilesAreMisses) {
  // The first row changes nothing. It shows that a file from rewrite() can still be loaded, so the
  // misses in the other rows come from their edits.
  const struct {
    const char* why;
    std::function<void(Members&)> edit;
  } cases[] = {
      {"untouched (control)", [](Members&) {}},
      {"buf of four segments", [](Members& m) { m.buf->resize(28); }},
      {"buf not 7 per segment", [](Members& m) { m.buf->push_back(1.0); }},
      {"no buf", [](Members& m) { m.buf.reset(); }},
      {"fill not 9 per triangle", [](Members& m) { m.fill_buf->push_back(1.0); }},
      {"linetypes of another length", [](Members& m) { m.linetype->pop_back(); }},
      {"alphas of another length", [](Members& m) { m.alpha->push_back(1); }},
      // A file written before the kinds were kept would count labels and fills as cable.
      {"no segment kinds", [](Members& m) { m.kind.reset(); }},
      {"kinds of another length", [](Members& m) { m.kind->pop_back(); }},
      {"an unknown kind", [](Members& m) { m.kind->back() = kMaxSegmentKind + 1; }},
      {"no meta", [](Members& m) { m.meta.reset(); }},
      {"meta not JSON", [](Members& m) { m.raw_meta = "{\"version\": 5,"; }},
      {"meta not an object", [](Members& m) { m.raw_meta = "[5]"; }},
      {"meta not UTF-8",
       [](Members& m) {
         (*m.meta)["name"] = "@";
         // The bad byte is put in after the object has been turned into text, so the JSON writer
         // never has to handle invalid UTF-8. "@" marks the place; the three characters replaced
         // are the letter and its two quotes.
         m.raw_meta = platform::json_dump(*m.meta, -1);
         m.raw_meta->replace(m.raw_meta->find("\"@\""), 3, "\"\xff\"");
       }},
      {"other version", [](Members& m) { (*m.meta)["version"] = 4; }},
      {"version missing", [](Members& m) { m.meta->erase("version"); }},
      {"other build", [](Members& m) { (*m.meta)["app_fp"] = "0000000000000000"; }},
      {"other file size", [](Members& m) { (*m.meta)["file_size"] = 1; }},
      {"other mtime", [](Members& m) { (*m.meta)["mtime_ns"] = 5; }},
      {"mtime of the wrong kind", [](Members& m) { (*m.meta)["mtime_ns"] = ordered_json::array(); }},
      {"origin of the wrong kind", [](Members& m) { (*m.meta)["origin_x"] = nullptr; }},
      {"other mode key", [](Members& m) { (*m.meta)["mode_key"] = "glyph=1"; }},
      {"text not UTF-8", [](Members& m) { m.texts["inserts_json"] = "[\"\xc3\"]"; }},
  };
  for (const auto& c : cases) {
    // A fresh save for each row, so that edits do not add up.
    ASSERT_TRUE(disk_cache_save(drawing_, full_entry()));
    rewrite(c.edit);
    // The expected result hangs on the text of the first row, so that text and this one must
    // change together.
    EXPECT_EQ(disk_cache_load(drawing_) != nullptr, std::string(c.why) == "untouched (control)") << c.why;
  }
}

TEST_F(DiskCacheTest, MissingMetaValuesTakeTheirDefaults) {
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry()));
  // Absent values are filled in, while values of the wrong type, such as a null origin_x, make the
  // file a miss. A missing mode_key counts as the empty key, which is why the plain load below
  // still hits.
  rewrite([](Members& m) {
    for (const char* k : {"origin_x", "origin_y", "name", "ins_units", "mode_key"}) m.meta->erase(k);
    m.texts.erase("stats_json");
  });
  const CachedDxfPtr got = disk_cache_load(drawing_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->origin_x, 0.0);
  EXPECT_EQ(got->name, "plan.dxf");
  EXPECT_EQ(got->ins_units, "—");
  EXPECT_FALSE(got->stats_json);
}

TEST_F(DiskCacheTest, PurgeDeletesDamagedAndForeignFilesOnly) {
  const fs::path dir = cache_dir();
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), "keep"));
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), "cut"));
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), "old"));
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), "foreign"));
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry(), "stale"));
  const fs::path cut = disk_cache_file(drawing_, "cut");
  // An .npz is a ZIP archive with its directory at the end, so cutting the file in half loses the
  // index of its members.
  fs::resize_file(cut, fs::file_size(cut) / 2);
  EXPECT_FALSE(disk_cache_load(drawing_, "cut"));
  rewrite([](Members& m) { (*m.meta)["version"] = 4; }, "old");
  rewrite([](Members& m) { (*m.meta)["app_fp"] = "ffffffffffffffff"; }, "foreign");
  rewrite([](Members& m) { (*m.meta)["mtime_ns"] = 1; }, "stale");  // drawing changed: stays
  test::write_file(dir / "notes.txt", "x");
  test::write_file(dir / ".abc.npz.XYZ123.tmp", "half a file");  // killed save
  test::write_file(dir / "junk.npz", "PK not really");

  // Five files go but four are counted: the leftover .tmp is deleted without being part of the
  // result. The stale entry stays, although a load would miss on it.
  EXPECT_EQ(disk_cache_purge_invalid(), 4);  // cut, old, foreign, junk
  EXPECT_TRUE(fs::exists(disk_cache_file(drawing_, "keep")));
  EXPECT_TRUE(fs::exists(disk_cache_file(drawing_, "stale")));
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_FALSE(fs::exists(disk_cache_file(drawing_, "old")));
  EXPECT_FALSE(fs::exists(disk_cache_file(drawing_, "foreign")));
  EXPECT_FALSE(fs::exists(dir / "junk.npz"));
  EXPECT_FALSE(fs::exists(dir / ".abc.npz.XYZ123.tmp"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  EXPECT_TRUE(disk_cache_load(drawing_, "keep"));

  fs::remove_all(dir);
  // A cache folder that does not exist gives 0 and no error.
  EXPECT_EQ(disk_cache_purge_invalid(), 0);
}

TEST_F(DiskCacheTest, SizeCapEvictsLeastRecentlyAccessedFirst) {
  const fs::path dir = tmp_ / "cap";
  fs::create_directories(dir);
  const std::time_t now = std::time(nullptr);
  // name, size, access time (seconds ago)
  const struct {
    const char* name;
    std::uintmax_t size;
    int age;
  } files[] = {{"a.npz", 400, 500}, {"b.npz", 300, 400}, {"c.npz", 200, 400},
               {"d.npz", 100, 100}, {"new.npz", 600, 900}};
  for (const auto& f : files) {
    test::write_file(dir / f.name, std::string(f.size, 'x'));
    set_atime(dir / f.name, now - f.age);
  }
  // These three weigh nothing against the cap. The .pkl and .tmp files are deleted anyway and are
  // not in the returned count, and the .bin is left alone.
  test::write_file(dir / "x.pkl", std::string(5000, 'p'));
  test::write_file(dir / "y.tmp", std::string(5000, 't'));
  test::write_file(dir / "other.bin", std::string(5000, 'o'));

  // 1600 bytes of .npz against a cap of 1000: "new" is kept although it is the oldest; then
  // a (oldest) goes, then c before b (same time, smaller first) — 1600-400-200 = 1000 fits.
  EXPECT_EQ(enforce_disk_cache_cap(dir, 1000, dir / "new.npz"), 2u);
  EXPECT_TRUE(fs::exists(dir / "new.npz"));
  EXPECT_FALSE(fs::exists(dir / "a.npz"));
  EXPECT_FALSE(fs::exists(dir / "c.npz"));
  EXPECT_TRUE(fs::exists(dir / "b.npz"));
  EXPECT_TRUE(fs::exists(dir / "d.npz"));
  EXPECT_FALSE(fs::exists(dir / "x.pkl"));
  EXPECT_FALSE(fs::exists(dir / "y.tmp"));
  EXPECT_TRUE(fs::exists(dir / "other.bin"));

  // The file just written survives even when it alone is over the cap.
  EXPECT_EQ(enforce_disk_cache_cap(dir, 10, dir / "new.npz"), 2u);
  // The two evicted this time are b and d. The 600 bytes that remain are still over the cap of 10.
  EXPECT_TRUE(fs::exists(dir / "new.npz"));
  EXPECT_EQ(enforce_disk_cache_cap(tmp_ / "absent", 10, dir / "new.npz"), 0u);
}

TEST_F(DiskCacheTest, HitRefreshesAccessTimeSoTheCapSparesIt) {
  const fs::path other = tmp_ / "other.dxf";
  test::write_file(other, "0\nEOF\n");
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry()));
  ASSERT_TRUE(disk_cache_save(other, full_entry()));
  const fs::path mine = disk_cache_file(drawing_, std::nullopt);
  const fs::path theirs = disk_cache_file(other, std::nullopt);
  // The entry to be loaded starts as the older one, so without a refresh by the load it would be
  // evicted first.
  set_atime(mine, std::time(nullptr) - 1000);
  set_atime(theirs, std::time(nullptr) - 500);

  // Taken before the load, so a refreshed access time cannot be smaller.
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(disk_cache_load(drawing_));
  const struct timespec t = atime_of(mine);
  EXPECT_GE(t.tv_sec, before);
  EXPECT_EQ(t.tv_nsec, 0);  // set by the cache in whole seconds, not by the kernel's read

  // The cap is exactly the size of one entry, and the path to keep names no existing file, so
  // neither entry is protected. Only the access times decide which one goes.
  enforce_disk_cache_cap(cache_dir(), fs::file_size(mine), tmp_ / "none.npz");
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_FALSE(fs::exists(theirs));
}

TEST_F(DiskCacheTest, SaveEnforcesTheCapFromTheEnvironment) {
  // Sparse stand-ins of 40 MB each: two of them exceed the 64 MB minimum cap.
  const fs::path dir = cache_dir();
  fs::create_directories(dir);
  for (const char* name : {"old1.npz", "old2.npz"}) {
    test::write_file(dir / name, "");
    fs::resize_file(dir / name, 40ull << 20);
    // The fourth letter tells the two names apart: old1 was last used 900 seconds ago and old2
    // 800, so old1 goes first.
    set_atime(dir / name, std::time(nullptr) - (name[3] == '1' ? 900 : 800));
  }
  // 40 + 40 MB is over 64, and dropping old1 brings it under. A cap of really 10 MB would have
  // removed old2 as well, so its survival shows the minimum at work.
  platform::env_set("TOMREL_CACHE_MAX_MB", "10");  // counts as 64
  ASSERT_TRUE(disk_cache_save(drawing_, full_entry()));
  EXPECT_FALSE(fs::exists(dir / "old1.npz"));
  EXPECT_TRUE(fs::exists(dir / "old2.npz"));
  EXPECT_TRUE(fs::exists(disk_cache_file(drawing_, std::nullopt)));
}

TEST_F(DiskCacheTest, CapFromEnvironment) {
  const std::uint64_t mb = 1024 * 1024;
  // Whole numbers, with blanks around them or a plus sign, are taken and raised to at least 64, so
  // "-5" and "0" give 64. Unset, blank or other text gives 1024; "12MB" is not read as 12.
  const struct {
    std::optional<std::string> value;
    std::uint64_t cap_mb;
  } cases[] = {
      {std::nullopt, 1024}, {"", 1024}, {"   ", 1024}, {"10", 64},      {"64", 64},
      {"65", 65},           {" 2048 ", 2048}, {"+200", 200}, {"-5", 64}, {"abc", 1024},
      {"1.5", 1024},        {"12MB", 1024}, {"0", 64},
  };
  for (const auto& c : cases) {
    if (c.value) platform::env_set("TOMREL_CACHE_MAX_MB", *c.value);
    else platform::env_unset("TOMREL_CACHE_MAX_MB");
    EXPECT_EQ(cache_max_bytes(), c.cap_mb * mb) << (c.value ? *c.value : "(unset)");
  }
}

TEST_F(DiskCacheTest, SaveAfterWorkerLoadWritesTheResultsRecord) {
  DxfLoadResult r;
  // 35 values are five segments, the fewest that a save accepts.
  r.line_buf = arr(std::vector<double>(35, 2.0));
  r.file_name = "plan.dxf";
  r.unit_label = "";
  // One distinct name and five indexes into it, one per segment. The saved JSON spells the name
  // out for each segment, hence five "0" entries below.
  r.layers = std::make_shared<const StringColumn>(StringColumn{{"0"}, {0, 0, 0, 0, 0}});
  ASSERT_TRUE(save_disk_cache_entry(drawing_, "glyph=0;layout=modelspace", r, std::string("[]")));
  const CachedDxfPtr got = disk_cache_load(drawing_, "glyph=0;layout=modelspace");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->layers_json, "[\"0\", \"0\", \"0\", \"0\", \"0\"]");
  // The empty unit label is stored as a dash, the same text that a load gives when the value is
  // missing.
  EXPECT_EQ(got->ins_units, "—");
  EXPECT_EQ(got->clusters_json, "[]");
  EXPECT_FALSE(got->stats_json);
  EXPECT_FALSE(save_disk_cache_entry(tmp_ / "gone.dxf", "", r));
}

TEST_F(DiskCacheTest, FingerprintIsSixteenHexDigits) {
  const std::string& fp = app_fingerprint();
  ASSERT_EQ(fp.size(), 16u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// numpy.load with its default allow_pickle=False must open what we write, and Python's own
// digest must name the same file.
TEST_F(DiskCacheTest, NumpyReadsTheFileWeWrite) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "NumPy is not installed";
  fs::create_directories(tmp_ / "real dir");
  // The drawing is reached through a link, so the test passes only if the file name and abs_path
  // are built from the resolved path.
  fs::create_symlink(tmp_ / "real dir", tmp_ / "link");
  const fs::path drawing = tmp_ / "link" / "şema.dxf";
  test::write_file(drawing, "0\nEOF\n");
  const CachedDxf e = full_entry();
  // Maps each member name to the CachedDxf field it must match, so one loop can compare all seven.
  const std::map<std::string, std::optional<std::string> CachedDxf::*> texts_of = {
      {"stats_json", &CachedDxf::stats_json},
      {"layers_json", &CachedDxf::layers_json},
      {"inserts_json", &CachedDxf::inserts_json},
      {"segment_tags_json", &CachedDxf::segment_tags_json},
      {"fingerprints_json", &CachedDxf::fingerprints_json},
      {"clusters_json", &CachedDxf::clusters_json},
      {"exploded_json", &CachedDxf::exploded_json}};
  ASSERT_TRUE(disk_cache_save(drawing, e, " glyph=1;layout=Kat 1 "));
  const fs::path file = disk_cache_file(drawing, "glyph=1;layout=Kat 1");
  const fs::path out = tmp_ / "numpy.json";

  // The script works out the expected name itself: the first 32 hex digits of the SHA-256 of the
  // real path, "|mode=" and the trimmed key, followed by ".npz". It then dumps each array's type,
  // shape and values as JSON for the checks below.
  const std::string script =
      "import sys, json, hashlib, os, numpy\n"
      "f, drawing, out = sys.argv[1:4]\n"
      "z = numpy.load(f)\n"
      "res = {'name': hashlib.sha256((os.path.realpath(drawing) + '|mode=glyph=1;layout=Kat 1')"
      ".encode()).hexdigest()[:32] + '.npz', 'arrays': {}}\n"
      "for k in sorted(z.files):\n"
      "    a = z[k]\n"
      "    res['arrays'][k] = {'dtype': a.dtype.str, 'shape': list(a.shape), 'values': a.tolist()}\n"
      "res['meta'] = json.loads(z['meta'].tobytes().decode('utf-8'))\n"
      "res['texts'] = {k: z[k].tobytes().decode('utf-8') for k in z.files if k.endswith('_json')}\n"
      "open(out, 'w', encoding='utf-8').write(json.dumps(res))\n";
  test::write_file(tmp_ / "check.py", script);
  const std::string cmd = "/usr/bin/python3 '" + (tmp_ / "check.py").string() + "' '" +
                          file.string() + "' '" + drawing.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const ordered_json res = platform::json_parse(test::read_file(out));

  EXPECT_EQ(res["name"], file.filename().string());
  const ordered_json& a = res["arrays"];
  // buf, fill_buf, three per-segment arrays, meta and seven texts make 13. A new member in the
  // format has to raise this number.
  ASSERT_EQ(a.size(), 13u);
  const auto expect_array = [&](const char* key, const char* dtype, const auto& values) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(a.contains(key));
    EXPECT_EQ(a[key]["dtype"], dtype);
    EXPECT_EQ(a[key]["shape"], ordered_json::array({values.size()}));
    ASSERT_EQ(a[key]["values"].size(), values.size());
    // Values are compared as doubles for both array types; a byte converts to a double without
    // loss.
    for (std::size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(a[key]["values"][i].template get<double>(), static_cast<double>(values[i]));
  };
  expect_array("buf", "<f8", *e.buf);
  expect_array("fill_buf", "<f8", *e.fill_buf);
  expect_array("linetype_per_seg", "|u1", *e.linetype_per_seg);
  expect_array("alpha_per_seg", "|u1", *e.alpha_per_seg);
  expect_array("kind_per_seg", "|u1", *e.kind_per_seg);
  EXPECT_EQ(a["meta"]["dtype"], "|u1");
  for (const char* k : kTextKeys) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(res["texts"].contains(k));
    // The field is an optional and is dereferenced unchecked, which works because full_entry()
    // sets all seven texts.
    EXPECT_EQ(res["texts"][k], *(e.*texts_of.at(k)));
  }
  const ordered_json& meta = res["meta"];
  EXPECT_EQ(meta["version"], 5);
  EXPECT_EQ(meta["mode_key"], "glyph=1;layout=Kat 1");
  EXPECT_EQ(meta["name"], e.name);
  EXPECT_EQ(meta["origin_x"], e.origin_x);
  EXPECT_EQ(meta["abs_path"], (tmp_ / "real dir" / "şema.dxf").string());
}

}  // namespace
}  // namespace velkora
