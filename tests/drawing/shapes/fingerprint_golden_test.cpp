// Fingerprints are stored (scene payload, caches, the user's palette): pin them on corpus
// drawings so that any change to their values is seen. A deliberate change of the fingerprint
// must update these figures, knowing that stored palettes will no longer match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cad_engine/drawing/load/fill_path.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/dxf/reader.h"
#include "platform/json_text.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

// Each step depends on all bytes before it, so order counts. The unsigned char keeps bytes above
// 127 from being sign-extended, and the product wraps modulo 2^64. Start value and multiplier are
// baked into the pinned figures below.
std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The normal reader goes first; only a DxfError leads to the recovering reader. Other exceptions,
// and a failure of the recovery itself, reach the caller.
dxf::Document load(const std::string& name) {
  const auto path = test::corpus_file(name);
  try {
    return dxf::read_file(path);
  } catch (const dxf::DxfError&) {
    return std::move(dxf::recover_read_file(path).document);
  }
}

// Takes only inserts placed directly in modelspace, in entity order, since that order decides the
// order of the map and so its hash. The two numbers after the block name are left at zero.
std::vector<InsertRef> modelspace_refs(const dxf::Document& doc) {
  std::vector<InsertRef> refs;
  for (const auto& e : doc.modelspace().entities)
    if (const auto* d = e.as<dxf::InsertData>()) refs.push_back({e.handle, d->block_name, 0.0, 0.0});
  return refs;
}

// Every block definition's fingerprint, in stored order, as one JSON text.
std::string all_blocks_text(const dxf::Document& doc) {
  // An ordered object keeps the blocks as stored; a sorted one would give other text and another
  // hash.
  nlohmann::ordered_json all = nlohmann::ordered_json::object();
  for (const auto& b : doc.blocks) all[b.name] = fingerprint_to_jsonable(collect_block_shape_fingerprint(doc, b.name));
  return platform::json_dump(all, -1);
}

TEST(FingerprintGolden, CorpusDrawingsArePinned) {
  struct Case {
    const char* file;
    std::size_t map_size;
    std::uint64_t map_hash;
    std::uint64_t blocks_hash;
  };
  const std::vector<Case> cases{
      {"insert_bricscad_level_1.dxf", 6, 11441004339755164130ull, 18013166964998951902ull},
      {"wipeout_door.dxf", 2, 4353821144405842065ull, 11185480478916920806ull},
  };
  for (const Case& c : cases) {
    const dxf::Document doc = load(c.file);
    const auto map = build_fingerprint_map_for_inserts(doc, modelspace_refs(doc));
    const std::string map_text = platform::json_dump(map, -1);
    const std::string blocks_text = all_blocks_text(doc);
    EXPECT_EQ(map.size(), c.map_size) << c.file;
    // The text is printed on a mismatch because a hash alone can't show which fingerprint changed.
    EXPECT_EQ(fnv1a(map_text), c.map_hash) << c.file << "\n" << map_text;
    EXPECT_EQ(fnv1a(blocks_text), c.blocks_hash) << c.file << "\n" << blocks_text;
  }
}

TEST(FingerprintGolden, OneFingerprintSpelledOut) {
  const dxf::Document doc = load("wipeout_door.dxf");
  const auto map = build_fingerprint_map_for_inserts(doc, modelspace_refs(doc));
  // Must stop the test here, as an empty map has no first entry to read below.
  ASSERT_FALSE(map.empty());
  const auto fp = fingerprint_from_jsonable(map.begin().value());
  ASSERT_TRUE(fp.has_value());
  // Slot 0 counts lines and slot 1 circles, so this block has 66 lines and one circle. The figures
  // are stored already rounded, which is why exact comparison works.
  EXPECT_EQ(fp->counts, (std::vector<std::int64_t>{66, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(fp->aspect, 0.9924);
  EXPECT_EQ(fp->radii, (std::vector<double>{0.00404, 0.62524}));
  ASSERT_TRUE(shape_identity(*fp).has_value());
}

TEST(FingerprintGolden, EveryCorpusDrawingFillsAndFingerprintsWithoutFailure) {
  for (const auto& entry : std::filesystem::directory_iterator(test::corpus_dir())) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    // Declared outside the try block so that the drawing outlives it.
    dxf::Document doc;
    try {
      doc = load(name);
    } catch (const std::exception&) {
      continue;  // unreadable drawings are the reader's concern
    }
    std::vector<std::string> failures;
    const auto tris = fill_triangles_from_doc(doc, &failures);
    // The conditional guards front(), which must not be called on an empty list.
    EXPECT_TRUE(failures.empty()) << name << ": " << (failures.empty() ? "" : failures.front());
    // Colours are left out; a bad coordinate ends the whole test, so later drawings then go
    // unchecked.
    for (const auto& t : tris)
      for (double v : {t.x1, t.y1, t.x2, t.y2, t.x3, t.y3}) ASSERT_TRUE(std::isfinite(v)) << name;
    for (const auto& b : doc.blocks) {
      const auto fp = collect_block_shape_fingerprint(doc, b.name);
      // Also catches a NaN anywhere in the distance, because NaN never equals 0.0.
      EXPECT_EQ(fingerprint_distance(fp, fp), 0.0) << name << " " << b.name;
    }
  }
}

}  // namespace
}  // namespace velkora
