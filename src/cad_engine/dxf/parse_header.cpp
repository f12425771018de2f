// HEADER section: "9 $NAME" followed by the variable's tags. Strings are decoded once the
// version and code page are known, which the header itself names.
#include <charconv>
#include <vector>

#include "cad_engine/dxf/parse_context.h"

namespace velkora::dxf {

namespace {

std::string number_text(const Tag& t) {
  char buf[40];
  const TagType type = tag_type(t.code);
  std::to_chars_result r;
  if (type == TagType::Double) r = std::to_chars(buf, buf + sizeof buf, t.number);
  else r = std::to_chars(buf, buf + sizeof buf, t.integer);
  return std::string(buf, r.ptr);
}

}  // namespace

void parse_header_section(ParseContext& ctx) {
  struct Pending {
    std::size_t var;
    Tag tag;
  };
  std::vector<Pending> values;
  Document& doc = ctx.doc;
  Tag t;
  while (ctx.tags.next(t)) {
    if (t.code == 0) {
      ctx.tags.push_back(t);
      break;
    }
    if (t.code == 9) {
      HeaderVar v;
      v.name = std::string(trim_view(t.value));
      doc.header.push_back(std::move(v));
      continue;
    }
    if (doc.header.empty()) {
      ctx.log.error("header value without a variable name", t.line);
      continue;
    }
    values.push_back({doc.header.size() - 1, t});
  }

  // Version and code page decide how every string of the file is decoded.
  std::string version = "AC1009", codepage = "ANSI_1252";
  for (const auto& p : values) {
    const std::string& name = doc.header[p.var].name;
    if (name == "$ACADVER" && p.tag.code == 1) version = std::string(trim_view(p.tag.value));
    if (name == "$DWGCODEPAGE" && p.tag.code == 3) codepage = std::string(trim_view(p.tag.value));
  }
  if (!version.empty()) doc.dxfversion = version;
  doc.codepage = codepage;
  ctx.decoder = TextDecoder::for_file(doc.dxfversion, codepage);
  doc.encoding = std::string(ctx.decoder.name());

  for (const auto& p : values) {
    HeaderValue hv;
    hv.code = p.tag.code;
    const TagType type = tag_type(p.tag.code);
    if (p.tag.binary_number) {
      hv.raw = number_text(p.tag);
      if (type == TagType::Double) hv.value = p.tag.number;
      else hv.value = p.tag.integer;
    } else {
      hv.raw = ctx.text(p.tag.value);
      // A value that is not the number its code calls for stays text (for example an $INSUNITS
      // of "abc"), so callers can tell it from a missing variable.
      hv.value = hv.raw;
      if (type == TagType::Double) {
        if (auto d = p.tag.to_double()) hv.value = *d;
      } else if (type == TagType::Int16 || type == TagType::Int32 || type == TagType::Int64 ||
                 type == TagType::Bool) {
        if (auto i = p.tag.to_int()) hv.value = *i;
      }
    }
    doc.header[p.var].values.push_back(std::move(hv));
  }
  if (const HeaderVar* seed = doc.header_var("$HANDSEED")) {
    if (const HeaderValue* v = seed->first()) {
      const std::uint64_t h = parse_handle(v->raw);
      if (h > 0) ctx.max_handle = std::max(ctx.max_handle, h - 1);  // the seed is the next free one
    }
  }
}

}  // namespace velkora::dxf
