// Every drawing of the shared corpus reads (with the recovering read where the strict one
// refuses it), pinned per file: version, table sizes, layouts with their entity counts, and the
// tally of entity types over layouts and blocks. A few values were checked against the files by
// hand (entity tallies of 2_polylines, insert_bricscad_level_1, wipeout_door, duplicate_handles).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cad_engine/dxf/reader.h"
#include "platform/unicode.h"
#include "support/test_paths.h"

namespace velkora::dxf {
namespace {

// Pins what the DXF reader makes of a fixed set of drawings. Each row of the table holds a file
// name and the expected results, with lists flattened to strings so that one comparison covers
// names, counts and order. The first test reads a file strictly, falls back to the recovering read
// on a structure error, and compares the document with its row. The second sends the same files
// straight through the recovering read and checks properties that need no pinned values. A new row
// is therefore exercised by both tests.
struct CorpusCase {
  const char* file;
  // Checked in both directions: a row fails if the strict read starts refusing its file, and also
  // if it stops refusing it.
  bool needs_recovery;
  const char* version;
  std::size_t layers;
  std::size_t blocks;
  // Compared as one exact string, so a changed order, letter case or number of layouts fails the
  // row.
  const char* layout_names;   // "|"-separated, in document order
  // Entities held directly by each layout, at the same position as its name; block contents are
  // left out.
  const char* layout_counts;  // "|"-separated
  // Entries are separated by single spaces; a drawing without entities has an empty string.
  const char* tally;          // "TYPE:n" in type order
};

// The tally can exceed the layout counts because it adds block contents: custom_blocks.dxf has 5
// entities in Model but a tally of 2 + 3 + 2 = 7, so 2 lie in blocks.
const CorpusCase kCorpus[] = {
    {"2_polylines.dxf", false, "AC1027", 2, 5, "Model|Layout1|Layout2", "86|0|0",
     "ARC:22 LINE:57 LWPOLYLINE:1 POINT:2 TEXT:7"},
    {"AC1003_LINE_Example.dxf", false, "AC1003", 1, 0, "Model|Layout1", "22|0",
     "ARC:9 LINE:13"},
    {"ASCII_R12.dxf", false, "AC1009", 2, 3, "Model|Layout1", "3|0",
     "INSERT:1 LINE:2 TEXT:1"},
    {"MODEL.dxf", false, "AC1027", 2, 2, "MODEL|Layout1", "1|0",
     "POINT:1"},
    {"Minimal_DXF_AC1009.dxf", false, "AC1009", 0, 0, "Model|Layout1", "0|0",
     ""},
    {"Minimal_DXF_AC1021.dxf", false, "AC1021", 1, 2, "Model|Layout1", "0|0",
     ""},
    {"R12_with_trash_beyond_EOF.dxf", false, "AC1009", 0, 0, "Model|Layout1", "1|0",
     "CIRCLE:1"},
    {"bin_dxf_r12.dxf", false, "AC1009", 1, 2, "Model|Layout1", "3|0",
     "LINE:3"},
    {"bin_dxf_r2000.dxf", false, "AC1015", 2, 2, "Model|Layout1", "1|0",
     "TEXT:1"},
    {"caret_encoding.dxf", false, "AC1027", 2, 2, "Model|Layout1", "61|0",
     "MTEXT:61"},
    {"cc_dxflib.dxf", false, "AC1009", 2, 3, "Model|Layout1|Layout2", "1|0|0",
     "POLYLINE:1"},
    {"circle_radius_le_0.dxf", false, "AC1027", 2, 2, "Model|Layout1", "2|0",
     "CIRCLE:2"},
    {"clockwise_arcs_hatch.dxf", false, "AC1027", 2, 2, "Model|Layout1", "1|0",
     "HATCH:1"},
    {"colors.dxf", false, "AC1032", 3, 6, "Model|Layout1|Layout2", "28|0|0",
     "CIRCLE:10 INSERT:4 LWPOLYLINE:13 MTEXT:18"},
    {"custom_blocks.dxf", false, "AC1024", 1, 4, "Model|Layout1|Layout2", "5|0|0",
     "CIRCLE:2 INSERT:3 LWPOLYLINE:2"},
    {"dimension_in_block.dxf", false, "AC1027", 2, 6, "Model|Layout1|Layout2", "4|0|0",
     "DIMENSION:2 INSERT:2 LINE:8 MTEXT:2 POINT:6 SOLID:4"},
    {"duplicate_handles.dxf", false, "AC1012", 3, 2, "Model|Layout1", "145|0",
     "DIMENSION:7 ELLIPSE:8 LINE:111 TEXT:19"},
    {"dxf_unicode.dxf", false, "AC1027", 3, 2, "Model|Layout1", "0|0",
     ""},
    {"empty_handles.dxf", false, "AC1009", 0, 0, "Model|Layout1", "8|0",
     "LINE:8"},
    {"hatches_1.dxf", false, "AC1032", 1, 3, "Model|Layout1|Layout2", "32|0|0",
     "ARC:6 HATCH:10 LWPOLYLINE:16"},
    {"insert_bricscad_level_1.dxf", false, "AC1027", 2, 5, "Model|Layout1|Layout2", "24|0|0",
     "INSERT:15 LINE:6 LWPOLYLINE:6 TEXT:30"},
    {"issue1106.dxf", false, "AC1009", 1, 2, "Model|Layout1", "10|0",
     "ARC:2 CIRCLE:3 LINE:5"},
    {"layout_broken_links.dxf", false, "AC1027", 2, 3, "Model|Layout1|Layout2", "0|0|0",
     ""},
    {"mtext_columns_R2018.dxf", false, "AC1032", 2, 2, "Model|Layout1", "3|0",
     "MTEXT:3"},
    {"multi_insert_with_attribs.dxf", false, "AC1027", 3, 3, "Model|Layout1", "1|0",
     "ATTDEF:3 CIRCLE:1 INSERT:1 POLYLINE:1"},
    {"no_layouts.dxf", false, "AC1021", 2, 2, "Model|Layout1", "2|0",
     "SPLINE:2"},
    {"r12_blocks_with_no_names.dxf", true, "AC1009", 2, 4, "Model|Layout1", "0|0",
     ""},
    {"recover01.dxf", true, "AC1009", 1, 0, "Model|Layout1", "1504|0",
     "LINE:1441 TEXT:63"},
    {"small_r13.dxf", false, "AC1012", 3, 2, "Model|Layout1", "16|0",
     "POLYLINE:16"},
    {"small_r14.dxf", false, "AC1014", 1, 2, "Model|Layout1", "0|0",
     ""},
    {"text_alignments.dxf", false, "AC1018", 2, 2, "Model|Layout1", "58|0",
     "CIRCLE:32 LINE:10 TEXT:16"},
    {"wipeout_door.dxf", false, "AC1032", 2, 4, "Model|Layout1|Layout2", "149|0|0",
     "ARC:3 CIRCLE:3 INSERT:2 LINE:202 LWPOLYLINE:2 MTEXT:4 WIPEOUT:2"},
};

// Walks the layouts in document order for both strings, which keeps names and counts aligned. An
// empty layout still contributes "0", giving for example "3|0".
std::string joined(const Document& doc, bool counts) {
  std::string out;
  for (const auto& l : doc.layouts) {
    if (!out.empty()) out += '|';
    out += counts ? std::to_string(l.entities.size()) : l.name;
  }
  return out;
}

// Layouts and blocks add to one map, whose sorted keys make the result independent of entity order
// in the file. A block's entities count once, as stored, however many inserts refer to it.
std::string tally(const Document& doc) {
  std::map<std::string, int> n;
  for (const auto& l : doc.layouts) for (const auto& e : l.entities) ++n[e.type];
  for (const auto& b : doc.blocks) for (const auto& e : b.entities) ++n[e.type];
  std::string out;
  for (const auto& [type, count] : n) out += (out.empty() ? "" : " ") + type + ":" + std::to_string(count);
  return out;
}

// Only StructureError leads to the recovering read; any other exception reaches the test and fails
// it. The flag is cleared first, so it describes this call alone.
RecoverResult read_like_the_worker(const std::filesystem::path& path, bool& recovered) {
  recovered = false;
  try {
    // Wrapped with empty remaining members so that both routes return the same type.
    return RecoverResult{read_file(path), {}, {}};
  } catch (const StructureError&) {
    recovered = true;
    return recover_read_file(path);
  }
}

TEST(CorpusTable, EveryDrawingReadsAsPinned) {
  for (const auto& c : kCorpus) {
    // Names the file in each failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.file);
    bool recovered = false;
    const RecoverResult r = read_like_the_worker(test::corpus_file(c.file), recovered);
    const Document& doc = r.document;
    EXPECT_EQ(recovered, c.needs_recovery);
    EXPECT_EQ(doc.dxfversion, c.version);
    EXPECT_EQ(doc.layers.size(), c.layers);
    EXPECT_EQ(doc.blocks.size(), c.blocks);
    EXPECT_EQ(joined(doc, false), c.layout_names);
    EXPECT_EQ(joined(doc, true), c.layout_counts);
    EXPECT_EQ(tally(doc), c.tally);
  }
}

TEST(CorpusTable, RecoveredDrawingsHaveValidTextAndUniqueHandles) {
  for (const auto& c : kCorpus) {
    SCOPED_TRACE(c.file);
    // Runs on every file, including those the strict read accepts, so recovery must also cope with
    // sound drawings.
    const RecoverResult r = recover_read_file(test::corpus_file(c.file));
    // One set and one total span all layouts and blocks, so a handle shared between a layout
    // entity and a block entity counts as a duplicate.
    std::set<std::string> handles;
    std::size_t total = 0;
    auto check = [&](const std::vector<Entity>& list) {
      for (const auto& e : list) {
        ++total;
        handles.insert(e.handle);
        EXPECT_TRUE(platform::is_valid_utf8(e.layer));
        if (const auto* t = e.as<TextData>()) {
          EXPECT_TRUE(platform::is_valid_utf8(t->text));
        }
        if (const auto* t = e.as<MTextData>()) {
          EXPECT_TRUE(platform::is_valid_utf8(t->text));
        }
      }
    };
    for (const auto& l : r.document.layouts) check(l.entities);
    for (const auto& b : r.document.blocks) check(b.entities);
    // A repeated handle adds to the total but not to the set: "1F", "1F", "20" would give 2
    // against 3.
    EXPECT_EQ(handles.size(), total);
    // Needed besides the size check, because a single empty handle is still unique in the set.
    EXPECT_EQ(handles.count(""), 0u);
    for (const auto& l : r.document.layers) EXPECT_TRUE(platform::is_valid_utf8(l.name));
  }
}

}  // namespace
}  // namespace velkora::dxf
