// The reader on hand-made input: line ends, byte-order mark, code pages, escapes, handles of old
// files, damaged and foreign data, and the error kinds and texts the load flow relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "cad_engine/dxf/reader.h"
#include "dxf_writer/dxf_writer.h"
#include "platform/unicode.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora::dxf {
namespace {

// Tests the DXF reader by building input in memory, breaking or re-encoding it, and checking the
// Document that comes back. DxfWriter supplies well-formed bytes; small_drawing is the shared
// baseline, which replace_all, insert or substr turn into one variant per table row. read_bytes is
// the strict path and throws StructureError on damage, while recover_read_bytes returns a document
// together with audit errors and fixes, so the damage tests run both on the same bytes. Expected
// counts and indexes rest on the order in which the entities were written.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Turning "\n" into "\r\n" would otherwise find the
  // same "\n" again and never end.
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

std::string small_drawing(DxfVersion v = DxfVersion::R2000) {
  // Tests address these entities by position: 0 is the line, 1 the circle, 2 the text. The
  // bad-number case searches for the circle's radius as "2.0"; the text height of 2.5 differs, so
  // it cannot match there.
  DxfWriter w(v);
  w.add_layer("KABLO", 1);
  w.line({0, 0, 0}, {10, 0, 0}, EntityStyle::on("KABLO"));
  w.circle({5, 5, 0}, 2);
  w.text({1, 1, 0}, 2.5, "ODA 1");
  return w.text();
}

// Every string of a document must be valid UTF-8, whatever the input held.
void expect_valid_utf8(const Document& doc) {
  for (const auto& l : doc.layers) EXPECT_TRUE(platform::is_valid_utf8(l.name));
  for (const auto& lay : doc.layouts) {
    for (const auto& e : lay.entities) {
      EXPECT_TRUE(platform::is_valid_utf8(e.layer));
      if (const auto* t = e.as<TextData>()) {
          EXPECT_TRUE(platform::is_valid_utf8(t->text));
        }
      if (const auto* t = e.as<MTextData>()) {
          EXPECT_TRUE(platform::is_valid_utf8(t->text));
        }
    }
  }
}

TEST(ReaderInput, LineEndsAndByteOrderMark) {
  const std::string lf = small_drawing();
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"LF", lf},
      {"CRLF", replace_all(lf, "\n", "\r\n")},
      {"CR only", replace_all(lf, "\n", "\r")},
      {"BOM", "\xEF\xBB\xBF" + lf},
      {"comments", "999\nmade by hand\n" + replace_all(lf, "  0\nLINE\n", "999\na comment\n  0\nLINE\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = read_bytes(c.data);
    ASSERT_EQ(doc.modelspace().entities.size(), 3u);
    const Entity& line = doc.modelspace().entities[0];
    EXPECT_EQ(line.type, "LINE");
    EXPECT_EQ(line.layer, "KABLO");
    EXPECT_EQ(line.as<LineData>()->end.x, 10.0);
    EXPECT_EQ(doc.modelspace().entities[2].as<TextData>()->text, "ODA 1");
    EXPECT_EQ(doc.dxfversion, "AC1015");
  }
}

TEST(ReaderInput, TurkishCodePageNamesDecodeAndMatchWithoutCase) {
  for (DxfVersion v : {DxfVersion::R12, DxfVersion::R2000}) {
    DxfWriter w(v);
    w.set_codepage("ANSI_1254");
    w.add_layer("KABLO_ŞÖĞÜÇ_İ", 3);
    w.line({0, 0, 0}, {1, 1, 0}, EntityStyle::on("KABLO_ŞÖĞÜÇ_İ"));
    w.text({0, 0, 0}, 1, "Işık ağı");
    const std::string data = w.text();
    // The file holds cp1254 bytes (Ş = 0xDE), not UTF-8.
    ASSERT_NE(data.find("KABLO_\xDE\xD6\xD0\xDC\xC7_\xDD"), std::string::npos);
    const Document doc = read_bytes(data);
    EXPECT_EQ(doc.encoding, "cp1254");
    // Every letter but İ is given in lower case, so this shows that Ş, Ö, Ğ, Ü and Ç match without
    // case and says nothing of how İ folds.
    const Layer* layer = doc.layer("kablo_şöğüç_İ");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name, "KABLO_ŞÖĞÜÇ_İ");
    EXPECT_EQ(layer->color, 3);
    EXPECT_EQ(doc.modelspace().entities[0].layer, "KABLO_ŞÖĞÜÇ_İ");
    EXPECT_EQ(doc.modelspace().entities[1].as<TextData>()->text, "Işık ağı");
  }
}

TEST(ReaderInput, EscapesAndBadBytesBecomeValidUtf8) {
  // The surrogate pair joins to one character: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four
  // bytes in UTF-8. Bytes that cannot be decoded become U+FFFD one by one, so \xFF\xFE gives two
  // of them. The literal before "b" is split because b is a hex digit and would be read as part of
  // \xBD.
  const struct {
    const char* raw;       // TEXT value as stored
    const char* expected;  // decoded
    DxfVersion version;
  } cases[] = {
      {"\\U+0130stanbul", "İstanbul", DxfVersion::R2000},
      {"Ka\\U+015Flk", "Kaşlk", DxfVersion::R2007},
      {"\\U+D83D\\U+DE00!", "\xF0\x9F\x98\x80!", DxfVersion::R2007},  // a surrogate pair
      {"a\\U+D800b", "a\xEF\xBF\xBD" "b", DxfVersion::R2007},           // a lone surrogate
      {"\\M+182A0", "\xE3\x81\x82", DxfVersion::R2000},                  // Shift-JIS "あ"
      {"x\\\\U+0041", "x\\\\U+0041", DxfVersion::R2007},                 // escaped backslash stays
      {"\\U+00", "\\U+00", DxfVersion::R2007},                           // too short: kept
      {"bad \xFF\xFE utf8", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8", DxfVersion::R2007},
      {"\x81 cp1253", "\xEF\xBF\xBD cp1253", DxfVersion::R12},  // 0x81 is unmapped in cp1253
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    DxfWriter w(c.version);
    // The R12 row needs this page for its 0x81 byte; the R2007 rows are read as UTF-8 whatever
    // page is named.
    if (c.version == DxfVersion::R12) w.set_codepage("ANSI_1253");
    w.raw_entity("TEXT", {{10, "0"}, {20, "0"}, {40, "1"}, {1, c.raw}});
    const Document doc = read_bytes(w.text());
    const auto* t = doc.modelspace().entities.at(0).as<TextData>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, c.expected);
    expect_valid_utf8(doc);
  }
}

TEST(ReaderInput, R12WithoutHandlesGetsUniqueStableHandlesAboveTheSeed) {
  DxfWriter w(DxfVersion::R12);
  // The seed lies below the stored 4F, so numbering has to start from the higher of the two: 4F +
  // 1 = 50 in hex, not 31.
  w.set_header("$HANDSEED", {{5, "30"}});
  w.begin_block("B");
  w.line({0, 0, 0}, {1, 0, 0});
  w.end_block();
  w.line({0, 0, 0}, {1, 1, 0});
  // One entity keeps a stored handle above the seed; the others count on from above it.
  w.raw_entity("POINT", {{5, "4F"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}}, {}, true);
  w.lwpolyline({{0, 0}, {1, 0, 0, 0, 0.5}, {1, 1}}, false);  // POLYLINE + VERTEX + SEQEND in R12
  w.insert("B", {2, 2, 0}, {}, {}, {{"NO", "1", {}, 1, {}}});
  const std::string data = w.text();
  const Document a = read_bytes(data);
  const Document b = read_bytes(data);
  const auto& ms = a.modelspace().entities;
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[1].handle, "4F");
  // File order: the block's line first, then model space, vertices and attributes included.
  EXPECT_EQ(a.blocks.at(0).entities.at(0).handle, "50");
  // The block's line took 50 although it stands before the POINT with 4F, so the highest stored
  // handle must be known before the first new one is given. From here the count runs 51 line, 52
  // polyline, 53 to 55 its vertices, 56 its SEQEND, 57 the insert, 58 the attribute. The POINT
  // uses up no number.
  EXPECT_EQ(ms[0].handle, "51");
  const auto* pl = ms[2].as<PolylineData>();
  ASSERT_NE(pl, nullptr);
  ASSERT_EQ(pl->vertices.size(), 3u);
  EXPECT_EQ(pl->vertices[1].bulge, 0.5);
  EXPECT_EQ(ms[2].handle, "52");
  EXPECT_EQ(pl->vertices[0].handle, "53");
  EXPECT_EQ(pl->seqend_handle, "56");
  const auto* ins = ms[3].as<InsertData>();
  ASSERT_EQ(ins->attribs.size(), 1u);
  EXPECT_EQ(ins->attribs[0].handle, "58");
  // Attributes live inside their insert, not in the model space list, yet the handle lookup must
  // reach them; they carry their value as TextData.
  EXPECT_EQ(a.entity_by_handle("58")->as<TextData>()->text, "1");
  for (std::size_t i = 0; i < ms.size(); ++i) EXPECT_EQ(ms[i].handle, b.modelspace().entities[i].handle);
}

TEST(ReaderInput, BinaryFilesOfTheCorpus) {
  const Document r2000 = read_file(test::corpus_file("bin_dxf_r2000.dxf"));
  EXPECT_TRUE(r2000.binary);
  EXPECT_EQ(r2000.dxfversion, "AC1015");
  ASSERT_EQ(r2000.modelspace().entities.size(), 1u);
  const auto* t = r2000.modelspace().entities[0].as<TextData>();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->text.empty());
  EXPECT_GT(t->height, 0.0);

  const Document r12 = read_file(test::corpus_file("bin_dxf_r12.dxf"));
  EXPECT_TRUE(r12.binary);
  EXPECT_EQ(r12.dxfversion, "AC1009");
  ASSERT_EQ(r12.modelspace().entities.size(), 3u);
  for (const auto& e : r12.modelspace().entities) EXPECT_EQ(e.type, "LINE");
}

TEST(ReaderInput, DamagedDataFailsStrictlyAndRecovers) {
  const std::string good = small_drawing();
  // The AcDbLine marker in the pattern ties the match to the LINE entity; KABLO alone would also
  // match the layer table.
  const std::size_t layer_line = good.find("  8\nKABLO\n100\nAcDbLine");
  ASSERT_NE(layer_line, std::string::npos);
  std::string bad_code = good;
  // Three bytes replace three, so no offset or line number after this point shifts and bad_line
  // can be counted in the undamaged text.
  bad_code.replace(layer_line, 3, " 8x");
  const std::size_t bad_line = static_cast<std::size_t>(std::count(good.begin(), good.begin() + layer_line, '\n')) + 1;

  std::string bad_number = good;
  bad_number.replace(bad_number.find(" 40\n2.0\n"), 8, " 40\nabc\n");

  // The pattern is 8 characters long; 10 keeps its line end and one character of the next group
  // code. The TEXT entity thus has a type but no complete pair, and recovery still counts it as
  // the third entity.
  const std::string cut = good.substr(0, good.find("  0\nTEXT") + 10);

  std::string outside = good;
  // Placed in front of the OBJECTS section, the LINE falls between two sections. Recovery moves it
  // to model space, hence 4 entities instead of 3.
  const std::size_t objects = outside.find("  0\nSECTION\n  2\nOBJECTS");
  outside.insert(objects, "  0\nLINE\n  8\n0\n 10\n1\n 20\n1\n 11\n2\n 21\n2\n");

  const struct {
    const char* name;
    std::string data;
    std::size_t entities_after_recover;
    std::string strict_words;
  } cases[] = {
      {"bad group code", bad_code, 3, "invalid DXF group code \"8x\" (line " + std::to_string(bad_line) + ")"},
      {"bad number", bad_number, 3, "invalid DXF number \"abc\""},
      {"cut off", cut, 3, "invalid DXF"},
      {"no ENDSEC/EOF", good.substr(0, good.find("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS")), 3, "without ENDSEC"},
      {"entity outside sections", outside, 4, "LINE outside a section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.strict_words.empty()) {
      try {
        read_bytes(c.data);
        // ADD_FAILURE records the failure without throwing, so the recovering read below still
        // runs for this row.
        ADD_FAILURE() << "strict read accepted damaged data";
      } catch (const StructureError& e) {
        EXPECT_NE(std::string(e.what()).find(c.strict_words), std::string::npos) << e.what();
      }
    }
    const RecoverResult r = recover_read_bytes(c.data);
    EXPECT_EQ(r.document.modelspace().entities.size(), c.entities_after_recover);
    if (!c.strict_words.empty()) {
      EXPECT_FALSE(r.audit_errors.empty());
    }
  }
  // The bad code's pair is lost; the line around it reads and the message names its line.
  const RecoverResult r = recover_read_bytes(bad_code);
  EXPECT_NE(r.audit_errors.at(0).find("(line " + std::to_string(bad_line) + ")"), std::string::npos);
  // With its code 8 pair gone the line falls back to layer "0". The value KABLO is dropped along
  // with the bad code; if only the code were skipped, codes and values would swap places and the
  // end point would be lost.
  EXPECT_EQ(r.document.modelspace().entities[0].layer, "0");
  EXPECT_EQ(r.document.modelspace().entities[0].as<LineData>()->end.x, 10.0);
}

TEST(ReaderInput, RecoveryRepairsDuplicateHandlesTrashAndMissingLayerZero) {
  DxfWriter w(DxfVersion::R2000);
  EntityStyle dup;
  dup.handle = "ABC";
  w.line({0, 0, 0}, {1, 0, 0}, dup);
  w.line({0, 0, 0}, {2, 0, 0}, dup);
  // The strict read below accepts this tail too: what follows the end of the drawing is not damage
  // to it.
  std::string data = w.text() + "\ntrash after the end\n\x01\x02";
  // Strict keeps what is stored (the first wins a lookup); recovering gives the copy a new one.
  const Document strict = read_bytes(data);
  EXPECT_EQ(strict.modelspace().entities[1].handle, "ABC");
  const RecoverResult r = recover_read_bytes(data);
  const auto& ms = r.document.modelspace().entities;
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].handle, "ABC");
  EXPECT_NE(ms[1].handle, "ABC");
  // The new handle must also be in the lookup, and an end at x = 2 proves that it leads to the
  // second line, not the first.
  EXPECT_EQ(r.document.entity_by_handle(ms[1].handle)->as<LineData>()->end.x, 2.0);
  EXPECT_FALSE(r.fixes.empty());

  const std::string no_tables = "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nX\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"
                                "  0\nENDSEC\n  0\nEOF\n";
  // The strict read invents nothing: the entity names layer X, but without a table the layer list
  // stays empty.
  EXPECT_EQ(read_bytes(no_tables).layers.size(), 0u);
  const RecoverResult nt = recover_read_bytes(no_tables);
  ASSERT_NE(nt.document.layer("0"), nullptr);
  EXPECT_EQ(nt.document.modelspace().entities.at(0).layer, "X");
}

TEST(ReaderInput, ForeignDataAndErrorKinds) {
  test::TempDir dir;
  const struct {
    const char* name;
    // Holds a std::string because the dwg row contains NUL bytes; its explicit length of 16 keeps
    // what follows them, where a plain literal would stop after "AC1032".
    std::string data;
    const char* words;
  } foreign[] = {
      {"pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", "invalid"},
      {"empty", "", "invalid"},
      {"numbers only", "0\n1\n2\n3\n", "invalid"},
      {"dwg", std::string("AC1032\0\0\0\x1f\x8b junk", 16), "DWG"},
  };
  for (const auto& f : foreign) {
    SCOPED_TRACE(f.name);
    const auto path = dir / (std::string(f.name) + ".dxf");
    test::write_file(path, f.data);
    // Recovery must refuse these as well: with no drawing in the data it has to throw, not return
    // an empty document.
    for (bool recover : {false, true}) {
      try {
        if (recover) recover_read_file(path);
        else read_file(path);
        ADD_FAILURE() << "foreign data read as a drawing";
      } catch (const StructureError& e) {
        EXPECT_NE(std::string(e.what()).find(f.words), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("invalid"), std::string::npos) << e.what();
      }
    }
  }
  for (bool recover : {false, true}) {
    try {
      if (recover) recover_read_file(dir / "missing.dxf");
      else read_file(dir / "missing.dxf");
      ADD_FAILURE();
    } catch (const IoError& e) {
      // An unreadable path is an IoError, not a StructureError, in both modes, and the message
      // carries the system's own text for the cause.
      EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
  }
  if (::geteuid() != 0) {  // root reads everything
    const auto locked = dir / "locked.dxf";
    test::write_file(locked, small_drawing());
    ::chmod(locked.c_str(), 0);
    try {
      read_file(locked);
      ADD_FAILURE();
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
  }
}

TEST(ReaderInput, HeaderValuesKeepTheirType) {
  DxfWriter w(DxfVersion::R2000);
  // A value that does not fit its integer code is kept as a string and the strict read goes on,
  // whereas a bad number in an entity makes it throw.
  w.set_header("$INSUNITS", {{70, "abc"}});
  w.set_header("$EXTMIN", {{10, "1.5"}, {20, "-2"}, {30, "0"}});
  w.set_header("$LUPREC", {{70, "4"}});
  const Document doc = read_bytes(w.text());
  const HeaderVar* units = doc.header_var("$INSUNITS");
  ASSERT_NE(units, nullptr);
  ASSERT_NE(units->first()->as_string(), nullptr);
  EXPECT_EQ(*units->first()->as_string(), "abc");
  EXPECT_EQ(*doc.header_var("$LUPREC")->first()->as_int(), 4);
  EXPECT_EQ(doc.header_var("$EXTMIN")->point()->y, -2.0);
  EXPECT_EQ(doc.header_var("$NOTTHERE"), nullptr);
  EXPECT_EQ(doc.acad_release(), "R2000");
  EXPECT_EQ(release_name("AC1032"), "R2018");
  // An unknown version code gives an empty name, not an exception.
  EXPECT_EQ(release_name("AC1099"), "");
}

}  // namespace
}  // namespace velkora::dxf
