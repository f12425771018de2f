/*
 * Holds the direct JSON writers and readers of segment text columns to the general JSON path:
 * written text must equal json_dump byte for byte, and a column read must equal json_parse
 * followed by string_column_from_json_list. Rows are interned by column_of, written whole or in
 * pieces, then read back and compared. Text that does not parse must raise the same message and
 * offset on both paths. Further tests cover the texts stored in a cache record and a round trip
 * through Python. The tests share only the constant kColumns, so they can run in any order.
 */
#include "cad_engine/drawing/cache/segment_text_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/json_text.h"
#include "platform/unicode.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

using nlohmann::ordered_json;
using platform::json_dump;
using platform::json_parse;
using platform::JsonParseError;

// An interned column of the given rows, distinct texts numbered by first occurrence.
StringColumn column_of(const std::vector<std::string>& rows) {
  StringColumn col;
  std::unordered_map<std::string, std::uint32_t> index;
  for (const std::string& r : rows) {
    // The candidate id is the table's size before the push, so a new text gets the next free slot,
    // while a repeat keeps the id already stored. Rows "x", "y", "x" give the table {x, y} and the
    // ids {0, 1, 0}.
    auto [it, added] = index.try_emplace(r, static_cast<std::uint32_t>(col.table.size()));
    if (added) col.table.push_back(r);
    col.ids.push_back(it->second);
  }
  return col;
}

// Expands the ids back to one JSON string per row, so json_dump can serve as the reference for the
// column writers. Starting from an explicit array matters for a column without rows: a default
// ordered_json would be written as null, not [].
ordered_json list_of(const StringColumn& col) {
  ordered_json list = ordered_json::array();
  for (std::size_t i = 0; i < col.size(); ++i) list.push_back(col.at(i));
  return list;
}

// Two null pointers count as equal, so a test can pass results through without checking first
// whether a column exists. A failed ASSERT leaves only this helper and the caller goes on.
// Comparing ids as well as tables pins the numbering, not just the row texts.
void expect_same_column(const StringColumnPtr& got, const StringColumnPtr& want, const std::string& what) {
  ASSERT_EQ(got == nullptr, want == nullptr) << what;
  if (!got) return;
  EXPECT_EQ(got->table, want->table) << what;
  EXPECT_EQ(got->ids, want->ids) << what;
}

// What the general path gives for a tags text: the two members' columns when they are lists.
SegmentTags general_tags(std::string_view text, JsonItemText item_text = json_item_text) {
  const ordered_json doc = json_parse(text);
  SegmentTags t;
  if (!doc.is_object()) return t;
  // doc is const, and operator[] on a const object requires the key to exist, so contains has to
  // come first. An absent member leaves its pointer null.
  if (doc.contains("handles")) t.handles = string_column_from_json_list(doc["handles"], item_text);
  if (doc.contains("blocks")) t.blocks = string_column_from_json_list(doc["blocks"], item_text);
  return t;
}

// Rows that exercise the writer's quoting: repeats, escapes, Turkish text, every kind of control
// character, bytes that are not UTF-8 (written as U+FFFD), four-byte characters.
const std::vector<std::vector<std::string>> kColumns = {
    {},
    {""},
    {"", "", "0", ""},
    {"E-AYDINLATMA", "E-AYDINLATMA", "E-PRİZ", "E-AYDINLATMA", "E-PRİZ"},
    {"Çığ Öğüş ŞÜ", "ıİğĞüÜşŞöÖçÇ", "Çığ Öğüş ŞÜ"},
    {"say \"hi\"", "back\\slash", "a/b", "\\\"", "\"", "\\"},
    {"tab\there", "line\nbreak\r\n", "\b\f", std::string("nul\0x", 5), "\x01\x1f\x7f"},
    {"bad \xff byte", "\xc3", "cut \xe2\x82", "ok"},
    {"😀 emoji", "€ ₺", "\xf0\x9f\x98\x80"},
};

TEST(SegmentTextJson, WritesWhatTheGeneralWriterWritesAndReadsItBack) {
  for (const auto& rows : kColumns) {
    const StringColumn col = column_of(rows);
    const std::string what = json_dump(list_of(col), -1);
    const std::string text = string_column_json(col);
    EXPECT_EQ(text, what);

    // Tags with the rows reversed as block names, so the two lists differ.
    const StringColumn blocks = column_of(std::vector<std::string>(rows.rbegin(), rows.rend()));
    const std::string tags_text = segment_tags_json(col, blocks);
    // ordered_json keeps insertion order, so the expected text has handles before blocks. An
    // object sorted by key would put blocks first and never match.
    EXPECT_EQ(tags_text, json_dump(ordered_json{{"handles", list_of(col)}, {"blocks", list_of(blocks)}}, -1));

    const StringColumnPtr back = read_string_column_json(text);
    // The reference is parsed from the written text rather than taken from col: where a row had
    // bytes that are not UTF-8, the text holds U+FFFD and the column read back differs from the
    // one written.
    expect_same_column(back, string_column_from_json_list(json_parse(text)), what);
    const SegmentTags tags = read_segment_tags_json(tags_text);
    const SegmentTags want = general_tags(tags_text);
    expect_same_column(tags.handles, want.handles, tags_text);
    expect_same_column(tags.blocks, want.blocks, tags_text);
    // all_of is true for no rows at all, so the empty column is checked here too and must come
    // back as a column without rows, not as null.
    if (std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return platform::is_valid_utf8(r); })) {
      // Valid UTF-8 comes back exactly as it went in.
      ASSERT_TRUE(back);
      EXPECT_EQ(back->table, col.table) << what;
      EXPECT_EQ(back->ids, col.ids) << what;
    }
  }
}

// The text a TextPieces hands out in pieces of `piece` bytes, joined.
std::string joined(TextPieces text, std::size_t piece) {
  std::string out(text.size, '\0');
  // next takes no position: each call carries on where the last one ended, so the calls must run
  // in order and their lengths must add up to text.size. The last span is cut to what is left; a
  // size of 10 with pieces of 7 asks for 7 bytes, then 3. A size of 0 makes no call.
  for (std::size_t at = 0; at < text.size; at += piece)
    text.next(std::span<char>(out.data() + at, std::min(piece, text.size - at)));
  return out;
}

TEST(SegmentTextJson, PiecesOfEverySizeJoinToTheWholeText) {
  // Pieces of one byte cut every quoted text and separator; others fall anywhere.
  for (const auto& rows : kColumns) {
    const StringColumn col = column_of(rows);
    const StringColumn blocks = column_of(std::vector<std::string>(rows.rbegin(), rows.rend()));
    const std::string list = string_column_json(col), tags = segment_tags_json(col, blocks);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
      EXPECT_EQ(joined(string_column_json_pieces(col), piece), list) << piece << " " << list;
      EXPECT_EQ(joined(segment_tags_json_pieces(col, blocks), piece), tags) << piece << " " << tags;
    }
  }
  StringColumn bad = column_of({"a"});
  bad.ids.push_back(7);
  // The table has one entry, so id 7 points past it. The exception has to come from creating the
  // pieces, since no byte is ever asked for here.
  EXPECT_THROW(string_column_json_pieces(bad), std::out_of_range);
}

// A column of many rows is written in slices on several threads: pieces that begin and end
// anywhere across the slices' seams join to the whole text.
TEST(SegmentTextJson, PiecesAcrossManyRowsJoinToTheWholeText) {
  std::vector<std::string> rows;
  // Every seventh row needs escapes and holds a two-byte character, so rows differ in written
  // length. The 300000 rows share 114 distinct texts, 13 of the "Kat" form and 101 of the "L-"
  // form.
  for (int i = 0; i < 300000; ++i)
    rows.push_back(i % 7 == 0 ? "Kat \"" + std::to_string(i % 13) + "\"\tç" : "L-" + std::to_string(i % 101));
  const StringColumn col = column_of(rows);
  const StringColumn blocks = column_of(std::vector<std::string>(rows.rbegin(), rows.rend()));
  const std::string list = string_column_json(col), tags = segment_tags_json(col, blocks);
  for (const std::size_t piece : {std::size_t{4093}, (std::size_t{1} << 20) + 3, tags.size()}) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of several megabytes;
    // only the piece size is shown.
    EXPECT_TRUE(joined(string_column_json_pieces(col), piece) == list) << piece;
    EXPECT_TRUE(joined(segment_tags_json_pieces(col, blocks), piece) == tags) << piece;
  }
}

// The angle brackets make it visible which rule was applied to an item that is not a string: null
// becomes "<null>" here, but an empty text under json_item_text.
std::string custom_item_text(const ordered_json& item) { return "<" + json_dump(item, -1) + ">"; }

TEST(SegmentTextJson, ReadsAnyListAsTheGeneralParserDoes) {
  const std::vector<std::string> texts = {
      "[]", " [ ] ", "[\"a\"]", "\t[\n\"a\" ,\r\n \"b\",\"a\"\n]\n", "[\"\"]",
      R"(["\u00e7\u011F", "\u00E7\u011f", "ç"])",                  // escapes of either case
      R"(["\ud83d\ude00", "\ud800", "x\udc00y", "\ud800\u0041", "\ud800\ud800"])",  // surrogates
      R"(["\"\\\/\b\f\n\r\t", "a\u0000b"])",
      "[\"Çığ\", \"ŞÜ\\n\", \"Çığ\"]",
      "\xEF\xBB\xBF[\"bom\"]",                                   // byte-order mark
      "[\"a\", 1, null, true, 2.5, [\"x\"], {\"k\": 1}, \"a\"]",  // items that are not strings
      "{}", "\"a\"", "null", "12",                                // valid JSON, not a list
  };
  for (const std::string& text : texts) {
    for (JsonItemText item_text : {&json_item_text, &custom_item_text}) {
      expect_same_column(read_string_column_json(text, item_text),
                         string_column_from_json_list(json_parse(text), item_text), text);
    }
  }
  // The default rule for items that are not strings.
  const StringColumnPtr mixed = read_string_column_json("[null, 1, true, 2.5, [1, 2]]");
  ASSERT_TRUE(mixed);
  // null turns into the empty text, not "null". The other items become their JSON text, with a
  // nested list keeping the space after its comma.
  EXPECT_EQ(mixed->table, (std::vector<std::string>{"", "1", "true", "2.5", "[1, 2]"}));
}

TEST(SegmentTextJson, ReadsTagObjectsAsTheGeneralParserDoes) {
  const std::vector<std::string> texts = {
      R"({"handles": ["1A", "", "1A"], "blocks": ["LAMBA", "", "LAMBA"]})",
      R"({"blocks": ["B"], "handles": ["H"]})",
      R"( { "handles" : [ ] , "blocks" : [ ] } )",
      R"({"handles": ["H1", "H2"]})",
      R"({"handles": ["old"], "blocks": ["b"], "handles": ["new", "er"]})",  // last one counts
      R"({"handles": ["H"], "blocks": null})",
      R"({"handles": "H", "blocks": ["B"]})",
      R"({"handles": ["H"], "blocks": ["B"], "extra": {"k": [1, 2]}})",
      R"({"h\u0061ndles": ["\u00c7"], "blocks": [1, null]})",
      R"({"handles": ["a]", "b\"]", "\\"], "blocks": ["]", "[", "x"]})",  // brackets in texts
      R"({"handles": [1, "a"], "blocks": ["x", "y"]})",
      R"({"blocks": [["x"]], "handles": ["a"]})",
      "{}", "[]", "[\"handles\"]", "null",
  };
  for (const std::string& text : texts) {
    for (JsonItemText item_text : {&json_item_text, &custom_item_text}) {
      const SegmentTags got = read_segment_tags_json(text, item_text);
      const SegmentTags want = general_tags(text, item_text);
      expect_same_column(got.handles, want.handles, text);
      expect_same_column(got.blocks, want.blocks, text);
    }
  }
}

TEST(SegmentTextJson, TextThatIsNotJsonGivesTheGeneralParsersError) {
  const std::vector<std::string> texts = {
      "", "   ", "[", "[\"a\"", "[\"a\",]", "[\"a\" \"b\"]", "[,]", "[\"a\"]]", "[\"a\"] x",
      "[\"bad \\x escape\"]", "[\"\\u12\"]", "[\"\\u12G4\"]", "[\"raw \x01 control\"]",
      "[\"not \xff utf-8\"]", "[\"\\ud800\\u12\"]", "[\"open", "[\"a\"\n,\n", "[01]", "[-]",
      "{\"handles\": [\"a\"], }", "{\"handles\" [\"a\"]}", "{\"handles\": [\"a\"]", "{handles: []}",
      "{\"handles\": [\"a\"], \"blocks\": [\"\xc3\"]}",
      "{\"handles\": [\"a\"], \"blocks\": [\"b\"]", "{\"handles\": [\"a\", \"blocks\": [\"b\"]}",
      "{\"handles\": [\"a\"], \"blocks\": [\"b\"]} x", "\xEF\xBB\xBF", "[1e]",
  };
  for (const std::string& text : texts) {
    std::string want;
    std::size_t want_offset = 0;
    try {
      json_parse(text);
      ADD_FAILURE() << "valid after all: " << text;
      // Without an error from json_parse there is nothing to compare with, so the readers are not
      // tried on this text.
      continue;
    } catch (const JsonParseError& e) {
      want = e.what();
      want_offset = e.offset();
    }
    // Both readers get every text, whatever its shape: the list reader must also report the
    // general error for a damaged object, and the tags reader for a damaged list.
    for (int reader = 0; reader < 2; ++reader) {
      try {
        if (reader == 0) read_string_column_json(text);
        else read_segment_tags_json(text);
        ADD_FAILURE() << "accepted: " << text;
      } catch (const JsonParseError& e) {
        EXPECT_EQ(std::string(e.what()), want) << text;
        EXPECT_EQ(e.offset(), want_offset) << text;
      }
    }
  }
}

TEST(SegmentTextJson, LargeColumnsWrittenInSlicesMatchTheGeneralWriter) {
  // Enough rows to be written by several threads, in runs as real segments come.
  std::mt19937 rng(11);
  std::vector<std::string> table = {"", "Çizgi \"1\"", "E\\K"};
  for (int i = 0; i < 500; ++i) table.push_back("L" + std::to_string(i) + (i % 7 ? "" : "ş"));
  StringColumn col;
  // The table is filled before any id is drawn, so unlike a column from column_of it need not be
  // in order of first occurrence.
  col.table = table;
  // Both bounds are inclusive, hence the size less one: 503 texts allow ids 0 to 502, and an id of
  // 503 would make the writer throw.
  std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(table.size() - 1));
  std::uniform_int_distribution<int> run(1, 40);
  // A run is appended whole, so the column can end up to 39 rows above 300000.
  while (col.ids.size() < 300'000) {
    const int rows = run(rng);
    const std::uint32_t id = pick(rng);
    for (int k = 0; k < rows; ++k) col.ids.push_back(id);
  }
  const std::string text = string_column_json(col);
  EXPECT_EQ(text, json_dump(list_of(col), -1));
  const StringColumnPtr back = read_string_column_json(text);
  ASSERT_TRUE(back);
  // Read back in order of first occurrence: the same rows.
  ASSERT_EQ(back->size(), col.size());
  // Rows are compared by text because the reader renumbers: ids 5, 5, 2 at the start of col come
  // back as 0, 0, 1.
  for (std::size_t i = 0; i < col.size(); ++i) ASSERT_EQ(back->at(i), col.at(i)) << i;
  const StringColumn blocks = *back;
  // Both lists hold the same rows, but through tables that may be ordered differently; the written
  // text must depend on the rows alone.
  EXPECT_EQ(segment_tags_json(col, blocks),
            json_dump(ordered_json{{"handles", list_of(col)}, {"blocks", list_of(blocks)}}, -1));
}

TEST(SegmentTextJson, RecordTextsLeaveOutWhatCannotBeWritten) {
  auto good = std::make_shared<const StringColumn>(column_of({"A", "B", "A"}));
  // Id 3 has no entry in a table of one text, which makes this column impossible to write.
  auto bad = std::make_shared<const StringColumn>(StringColumn{{"x"}, {0, 3}});
  EXPECT_THROW(string_column_json(*bad), std::out_of_range);

  CachedDxf rec;
  write_segment_texts(rec, good, SegmentTags{good, good});
  EXPECT_EQ(rec.layers_json, std::optional<std::string>("[\"A\", \"B\", \"A\"]"));
  EXPECT_EQ(rec.segment_tags_json,
            std::optional<std::string>(R"({"handles": ["A", "B", "A"], "blocks": ["A", "B", "A"]})"));

  CachedDxf partial;
  // Here the bad column raises no exception, it leaves its field unset. The tags are one text, so
  // bad blocks drop the good handles with them.
  write_segment_texts(partial, bad, SegmentTags{good, bad});
  EXPECT_FALSE(partial.layers_json);
  EXPECT_FALSE(partial.segment_tags_json);
  CachedDxf none;
  // A null column has the same effect as one that cannot be written: no layers text, and no tags
  // text even though handles are present.
  write_segment_texts(none, nullptr, SegmentTags{good, nullptr});
  EXPECT_FALSE(none.layers_json);
  EXPECT_FALSE(none.segment_tags_json);
}

TEST(SegmentTextJson, PythonReadsTheTextsAsTheyWereMeant) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "no python3";
  std::vector<std::string> rows;
  // Rows with invalid bytes can be included because the writer replaces them with U+FFFD, so the
  // file is valid UTF-8, as Python's strict decoding demands.
  for (const auto& c : kColumns) rows.insert(rows.end(), c.begin(), c.end());
  const StringColumn col = column_of(rows);
  const StringColumn blocks = column_of(std::vector<std::string>(rows.rbegin(), rows.rend()));
  test::TempDir dir;
  const std::string text = segment_tags_json(col, blocks);
  test::write_file(dir / "tags.json", text);
  // Python reads the file and writes it again in the same form; any difference in escaping or
  // in what the texts mean shows up as a different text.
  const std::string cmd = std::string(python) +
                          " -c \"import json,sys; v=json.load(open(sys.argv[1],encoding='utf-8')); "
                          "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(v, "
                          "ensure_ascii=False, separators=(', ', ': ')))\" " +
                          (dir / "tags.json").string() + " " + (dir / "again.json").string();
  // A decoding or parsing error in Python ends it with a nonzero status, which stops the test
  // before again.json is read.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(test::read_file(dir / "again.json"), text);
}

}  // namespace
}  // namespace velkora
