#pragma once
// The batch analysis of a folder of drawings: which drawings a folder holds, the summary record
// of one drawing read with the DXF reader alone (no scene, no caches), and the workbook of many
// such records. No user interface and no state.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velkora::reports {

// The summary of one drawing. Before anything is read the fields hold the values below; counts
// left at -1 were not counted.
struct BatchFileRecord {
  std::string file;         // the path as passed in
  std::string name;         // its file name with the extension
  std::int64_t size_bytes = -1;
  std::string modified_at;  // local time "YYYY-MM-DDTHH:MM:SS"; empty when unknown
  std::string dxf_version;  // "AC1027"; "?" when the reader names none
  std::string ins_units;    // unit label of $INSUNITS
  std::int64_t layer_count = -1;
  std::int64_t block_count = -1;
  std::int64_t modelspace_entities = -1;
  std::int64_t insert_count = 0;  // sum of block_histogram
  // Top-level model-space block references per block name, in the order of first appearance.
  std::vector<std::pair<std::string, std::int64_t>> block_histogram;
  double load_seconds = 0.0;  // reading (a recovering second read included), 3 decimals
  std::string error;          // empty on success; "stat: ..." or "read: ..." otherwise

  bool failed() const { return !error.empty(); }
};

// The drawings of `folder` (its subfolders too when `recursive`): every file whose name ends in
// ".dxf" in any letter case, and links named so that lead nowhere (their record then tells why).
// One file reached under several names (links, hard links) is listed once; names that differ
// only in letter case but are distinct files are all listed. Links to folders are followed, each
// folder walked once, so a link loop ends. Sorted by the lower-case full path, character by
// character. An argument that is not an existing folder gives an empty list. Never throws.
std::vector<std::filesystem::path> list_dxf_files(const std::filesystem::path& folder, bool recursive = true);

// Reads one drawing and sums it up. Never fails: a file whose status cannot be read gets a
// "stat: " error (and no reading time), a drawing that cannot be read even by the recovering
// reader a "read: " error with the values found before it.
BatchFileRecord analyze_dxf_file(const std::filesystem::path& path);

// Writes the batch workbook of `records` in their order to `out_path` (folders made as needed,
// an older file replaced only once the new one is complete) and returns the path written.
// Sheets "Dosyalar", "Bloklar" and, when a record failed, "Hatalar". Throws std::runtime_error
// with a Turkish message when the workbook cannot be written.
std::filesystem::path build_batch_excel_report(const std::vector<BatchFileRecord>& records,
                                               const std::filesystem::path& out_path);

}  // namespace velkora::reports
