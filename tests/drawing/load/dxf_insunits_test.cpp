/*
 * Checks how a drawing-unit code turns into its label at three levels: a bare integer, a single
 * header value of varying type, and a whole document. The levels agree on the default, so code 0,
 * a null value and a document without the variable all give "birimsiz".
 */
#include "cad_engine/drawing/load/dxf_insunits.h"

#include <gtest/gtest.h>

#include "cad_engine/dxf/document.h"

namespace velkora {
namespace {

TEST(InsUnits, LabelTable) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "birimsiz"}, {1, "inch"}, {4, "mm"}, {6, "m"}, {11, "\u00C5"}, {13, "\u00B5m"},
      {19, "\u0131\u015F\u0131k y\u0131l\u0131"}, {24, "US survey mile"}, {25, "kod 25"},
      {-1, "kod -1"}, {12345, "kod 12345"}};
  // A code outside the label table keeps its number in the text, as in "kod 25", and negative
  // codes take the same route.
  for (const auto& [code, label] : cases) EXPECT_EQ(insunits_label_for_code(code), label) << code;
}

TEST(InsUnits, HeaderValueForms) {
  auto value = [](auto v) {
    dxf::HeaderValue h;
    h.code = 70;
    h.value = v;
    return h;
  };
  EXPECT_EQ(insunits_label_from_value(nullptr), "birimsiz");
  const auto i = value(std::int64_t{5});
  EXPECT_EQ(insunits_label_from_value(&i), "cm");
  const auto d = value(6.9);
  EXPECT_EQ(insunits_label_from_value(&d), "m");
  const auto neg = value(-0.5);  // cut towards zero
  EXPECT_EQ(insunits_label_from_value(&neg), "birimsiz");
  const auto digits = value(std::string(" 4 "));
  EXPECT_EQ(insunits_label_from_value(&digits), "mm");
  // Text that holds no number gives a dash, which keeps it distinct from the "birimsiz" of a null
  // value.
  const auto text = value(std::string("mm"));
  EXPECT_EQ(insunits_label_from_value(&text), "\u2014");
}

TEST(InsUnits, FromDocument) {
  dxf::Document doc;
  EXPECT_EQ(insunits_label_from_doc(doc), "birimsiz");
  dxf::HeaderVar var;
  var.name = "$INSUNITS";
  dxf::HeaderValue v;
  v.code = 70;
  v.value = std::int64_t{6};
  var.values.push_back(v);
  doc.header.push_back(var);
  doc.build_indexes();
  EXPECT_EQ(insunits_label_from_doc(doc), "m");
}

}  // namespace
}  // namespace velkora
