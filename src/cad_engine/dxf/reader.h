#pragma once
// Reading a DXF file into a Document: the strict read refuses broken structure, the recovering
// read repairs what it can and reports what it could not.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/dxf_errors.h"

namespace velkora::dxf {

// Reads a DXF file (ASCII or binary). Throws IoError when the file cannot be read,
// StructureError when it is not a DXF file (a DWG file included) or its structure is broken,
// OutOfMemoryError when memory runs out.
Document read_file(const std::filesystem::path& path);
// The same for data in memory.
Document read_bytes(std::string_view data);

struct RecoverResult {
  Document document;
  // Problems the read could not repair, in the order met (empty for a sound file).
  std::vector<std::string> audit_errors;
  // Problems it repaired (duplicate handles re-assigned, missing layer "0" added, ...).
  std::vector<std::string> fixes;
};

// Reads a DXF file tolerating bad group codes and numbers, a cut-off end, missing ENDSEC/EOF,
// entities outside sections, missing tables and duplicate handles. Still throws IoError for an
// unreadable file and StructureError for data without any "0 / SECTION" pair.
RecoverResult recover_read_file(const std::filesystem::path& path);
RecoverResult recover_read_bytes(std::string_view data);

}  // namespace velkora::dxf
