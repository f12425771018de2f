// What the fixture writer puts in a file: handles and their seed, code-page text with escapes for
// characters the page lacks, and output that is the same for the same calls.
#include <gtest/gtest.h>

#include <string>

#include "cad_engine/dxf/reader.h"
#include "dxf_writer/dxf_writer.h"

namespace velkora::dxf {
namespace {

std::string build(DxfVersion v, bool r12_handles = false) {
  DxfWriter w(v);
  w.set_r12_handles(r12_handles);
  w.add_layer("Ağ", 2);
  w.begin_block("B");
  w.point({0, 0, 0});
  w.end_block();
  w.line({0, 0, 0}, {1, 1, 0}, EntityStyle::on("Ağ"));
  w.text({0, 0, 0}, 1, "€ ve Ω ve 中");  // Ω and 中 are not in cp1254
  w.insert("B", {1, 1, 0});
  return w.text();
}

TEST(WriterOutput, HandlesAndSeedPerVersion) {
  for (bool handles : {false, true}) {
    const std::string r12 = build(DxfVersion::R12, handles);
    EXPECT_EQ(r12.find("AcDbEntity"), std::string::npos);
    EXPECT_EQ(r12.find("\n  5\n") != std::string::npos, handles);
  }
  const std::string r2000 = build(DxfVersion::R2000);
  const Document doc = read_bytes(r2000);
  EXPECT_EQ(doc.dxfversion, "AC1015");
  // $HANDSEED lies above every handle in the file.
  const std::uint64_t seed = std::stoull(doc.header_var("$HANDSEED")->first()->raw, nullptr, 16);
  for (const auto& e : doc.modelspace().entities) {
    ASSERT_FALSE(e.handle.empty());
    EXPECT_LT(std::stoull(e.handle, nullptr, 16), seed);
  }
  EXPECT_EQ(build(DxfVersion::R2000), r2000);  // same calls, same bytes
}

TEST(WriterOutput, TextOutsideTheCodePageIsEscapedAndReadsBack) {
  DxfWriter w(DxfVersion::R2000);
  w.set_codepage("ANSI_1254");
  w.text({0, 0, 0}, 1, "€ ve Ω ve 中");
  const std::string data = w.text();
  EXPECT_NE(data.find("\x80 ve \\U+03A9 ve \\U+4E2D"), std::string::npos);
  EXPECT_EQ(read_bytes(data).modelspace().entities.at(0).as<TextData>()->text, "€ ve Ω ve 中");
  // R2007 files are UTF-8 throughout.
  const std::string utf8 = build(DxfVersion::R2007);
  EXPECT_NE(utf8.find("€ ve Ω ve 中"), std::string::npos);
  EXPECT_EQ(read_bytes(utf8).layer("AĞ")->name, "Ağ");
}

}  // namespace
}  // namespace velkora::dxf
