// Listing the drawings of a folder and summing one drawing up, for the batch analysis.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "cad_engine/drawing/load/dxf_insunits.h"
#include "cad_engine/dxf/reader.h"
#include "cad_engine/reports/batch_processor.h"
#include "platform/log_ignored.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora::reports {

namespace {

namespace fs = std::filesystem;

bool has_dxf_suffix(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  static constexpr std::string_view kLower = ".dxf";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = tail[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kLower[i]) return false;
  }
  return true;
}

using FileId = std::pair<dev_t, ino_t>;

struct Found {
  fs::path path;
  std::string sort_key;  // the lower-case path text
  bool resolved = false;  // the name leads to a file (else it is a link to nowhere)
  FileId id{};
};

// Fixed English texts, in the form the DXF reader words its own I/O errors, whatever language
// the system speaks.
std::string stat_error_text(int err, const fs::path& path) {
  std::string what;
  switch (err) {
    case ENOENT: what = "No such file or directory"; break;
    case ENOTDIR: what = "Not a directory"; break;
    case EACCES:
    case EPERM: what = "Permission denied"; break;
    case ELOOP: what = "Too many levels of symbolic links"; break;
    case ENAMETOOLONG: what = "File name too long"; break;
    default: what = "I/O error"; break;
  }
  return "[Errno " + platform::format_int(err) + "] " + what + ": '" + path.string() + "'";
}

std::string local_iso_time(std::time_t secs) {
  std::tm tm{};
  if (!localtime_r(&secs, &tm)) return {};
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm) == 0) return {};
  return buf;
}

// The strict read first; a file it refuses as broken, or one the system could not read, gets the
// recovering read, whose failure ends the analysis.
dxf::Document read_with_recovery(const fs::path& path) {
  try {
    return dxf::read_file(path);
  } catch (const dxf::StructureError& error) {
    platform::log_ignored("batch analysis: strict read, trying the recovering read", error);
  } catch (const dxf::IoError& error) {
    platform::log_ignored("batch analysis: strict read, trying the recovering read", error);
  }
  return dxf::recover_read_file(path).document;
}

}  // namespace

std::vector<fs::path> list_dxf_files(const fs::path& folder, bool recursive) {
  std::vector<Found> found;
  try {
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    // Folders by identity: a link back up the tree (or two links to one folder) is walked once.
    std::set<FileId> walked{{st.st_dev, st.st_ino}};
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
      const fs::path dir = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        struct stat est{};
        const bool resolved = ::stat(p.c_str(), &est) == 0;
        if (resolved && S_ISDIR(est.st_mode)) {
          if (recursive && walked.insert({est.st_dev, est.st_ino}).second) pending.push_back(p);
          continue;
        }
        if (!has_dxf_suffix(p.filename().string())) continue;
        // Pipes and devices are never drawings (reading one could wait for ever).
        if (resolved && !S_ISREG(est.st_mode)) continue;
        found.push_back({p, platform::casefold(p.string()), resolved, {est.st_dev, est.st_ino}});
      }
    }
  } catch (const std::exception& error) {
    // A folder that vanishes or fails mid-walk keeps what was found so far.
    platform::log_ignored("batch analysis: list the folder's drawings", error);
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    return a.path.native() < b.path.native();
  });
  std::set<FileId> seen;
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (Found& f : found) {
    if (f.resolved && !seen.insert(f.id).second) continue;
    out.push_back(std::move(f.path));
  }
  return out;
}

BatchFileRecord analyze_dxf_file(const fs::path& path) {
  BatchFileRecord rec;
  try {
    rec.file = path.string();
    rec.name = path.filename().string();
  } catch (const std::exception& error) {
    platform::log_ignored("batch analysis: name the file's record", error);
    return rec;  // only memory can fail here
  }

  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    rec.error = "stat: " + stat_error_text(errno, path);
    return rec;
  }
  rec.size_bytes = static_cast<std::int64_t>(st.st_size);
  rec.modified_at = local_iso_time(st.st_mtime);

  const auto start = std::chrono::steady_clock::now();
  try {
    const dxf::Document doc = read_with_recovery(path);
    rec.dxf_version = doc.dxfversion.empty() ? std::string("?") : doc.dxfversion;
    try {
      rec.ins_units = insunits_label_from_doc(doc);
    } catch (const std::exception& error) {
      platform::log_ignored("batch analysis: read the drawing units", error);
      rec.ins_units.clear();
    }
    rec.layer_count = static_cast<std::int64_t>(doc.layers.size());
    rec.block_count = static_cast<std::int64_t>(doc.blocks.size());

    std::int64_t entities = 0;
    std::int64_t inserts = 0;
    std::vector<std::pair<std::string, std::int64_t>> histogram;
    std::unordered_map<std::string_view, std::size_t> slot;
    for (const dxf::Entity& e : doc.modelspace().entities) {
      ++entities;
      if (e.type != "INSERT") continue;
      const auto* ins = e.as<dxf::InsertData>();
      if (!ins || ins->block_name.empty()) continue;
      auto [it, fresh] = slot.try_emplace(ins->block_name, histogram.size());
      if (fresh) histogram.emplace_back(ins->block_name, 0);
      ++histogram[it->second].second;
      ++inserts;
    }
    rec.modelspace_entities = entities;
    rec.insert_count = inserts;
    rec.block_histogram = std::move(histogram);
  } catch (const std::exception& e) {
    rec.error = std::string("read: ") + e.what();
  } catch (...) {
    rec.error = "read: unknown error";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rec.load_seconds = platform::round_to(seconds, 3);
  return rec;
}

}  // namespace velkora::reports
