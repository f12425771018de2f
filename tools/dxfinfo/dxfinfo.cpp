// dxfinfo FILE: what the reader makes of a drawing (version, code page, tables, layouts, entity
// tally), and the audit errors when only the recovering read could open it. A developer tool.
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "cad_engine/dxf/reader.h"

namespace {

// The 24 bytes hold any 64-bit value, the longest being 20 characters with its sign, so r.ec is
// not checked. to_chars writes no terminator; r.ptr marks the end.
std::string num(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void out(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// Adds to what counts already holds, so calls for several lists build one total; a type seen for
// the first time starts from zero.
void tally(const std::vector<velkora::dxf::Entity>& list, std::map<std::string, long long>& counts) {
  for (const auto& e : list) ++counts[e.type];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkora::dxf;
  if (argc != 2) {
    std::fputs("usage: dxfinfo FILE.dxf\n", stderr);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  RecoverResult result;
  bool recovered = false;
  try {
    result.document = read_file(path);
  } catch (const StructureError& e) {
    // Only a structure error leads to the second read; the other handlers end the run with 1. The
    // std::exception handler has to stay last, or it would catch the specific types first.
    recovered = true;
    out(std::string("strict read failed: ") + e.what());
  } catch (const IoError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (recovered) {
    try {
      // Replaces the whole result, so the document, audit errors and fixes printed below all come
      // from the same read.
      result = recover_read_file(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  const Document& doc = result.document;
  const std::string release(doc.acad_release());
  out("version: " + doc.dxfversion + " (" + (release.empty() ? "?" : release) + ")" + (doc.binary ? " binary" : ""));
  out("code page: " + doc.codepage + " (" + doc.encoding + ")");
  out("layers: " + num(static_cast<long long>(doc.layers.size())));
  out("blocks: " + num(static_cast<long long>(doc.blocks.size())));
  out("layouts:");
  for (const auto& l : doc.layouts) out("  " + l.name + ": " + num(static_cast<long long>(l.entities.size())));
  std::map<std::string, long long> counts;
  for (const auto& l : doc.layouts) tally(l.entities, counts);
  // Each block's entities count once, however often it is referenced: a block of 3 entities adds
  // 3.
  for (const auto& b : doc.blocks) tally(b.entities, counts);
  out("entities (layouts and blocks):");
  for (const auto& [type, n] : counts) out("  " + type + ": " + num(n));
  if (recovered) {
    out("audit errors: " + num(static_cast<long long>(result.audit_errors.size())));
    for (const auto& e : result.audit_errors) out("  " + e);
    for (const auto& f : result.fixes) out("  fixed: " + f);
  }
  // A recovered drawing also ends with 0; only the printed lines tell it from a strict read.
  return 0;
}
