#pragma once
// Loaded scenes kept between runs: one NPZ archive per resolved drawing path and render mode key
// in the folder ".qirana_cache" under the home folder. A file is used only when the same cache
// version and engine build wrote it for the same drawing file (modification time and size) and
// mode key. Nothing here reports to the user: a failure is a miss, a false save or a deleted file.
//
// Archive members (all NPY 1.0, one-dimensional; numpy.load opens the file without pickles):
//   "buf"   <f8, 7 per segment, at least five segments (stored uncompressed and aligned: a hit
//           uses it in place in a read-only mapping of the file, which the scene keeps alive)
//   "meta"  |u1, the UTF-8 bytes of a JSON object: version, app_fp, mtime_ns, file_size,
//           abs_path, mode_key, origin_x, origin_y, name, ins_units, mtime_ns_inner
//   "kind_per_seg"  |u1, the SegmentKind of each segment (all line work for a record without
//           kinds); a file without it was written before kinds were kept and is a miss
//   when present: "fill_buf" (<f8, 9 per triangle), "linetype_per_seg" and "alpha_per_seg" (|u1,
//   one per segment), and each of the record's JSON texts ("stats_json", "layers_json",
//   "inserts_json", "segment_tags_json", "fingerprints_json", "clusters_json", "exploded_json")
//   as |u1, its UTF-8 bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load_result.h"

namespace velkora {

inline constexpr int DISK_CACHE_VERSION = 5;
// Fewer segments than this are quicker to read from the drawing than from a cache file.
inline constexpr std::size_t kDiskCacheMinSegments = 5;

// "<home>/.qirana_cache".
std::filesystem::path cache_dir();

// The size cap in bytes from TOMREL_CACHE_MAX_MB (trimmed): unset, empty or not an integer gives
// 1024 MB; an integer gives max(64, value) MB.
std::uint64_t cache_max_bytes();

// 16 lower-case hexadecimal digits naming the cache version and the engine build (a digest of the
// texts of the reader, drawing and takeoff sources and the shipped fonts, remade by the build
// whenever one of them changes). The same for every run of one build.
const std::string& app_fingerprint();

// The mode key as the disk cache uses it: empty for none, otherwise without leading and trailing
// white space.
std::string normalize_mode_key(std::optional<std::string_view> mode_key);

// The cache file for (drawing, mode key): the first 32 hex digits of the SHA-256 of
// "<resolved path>|mode=<normalized key>" (bytes that are not UTF-8 replaced by "?"), ".npz".
std::filesystem::path disk_cache_file(const std::filesystem::path& drawing,
                                      std::optional<std::string_view> mode_key);

// The cached scene for (drawing, mode key), carrying the drawing's current modification time;
// null on any mismatch or failure (never throws). A hit sets the file's access time to now.
// Arrays whose sizes disagree with the scene (line buffer not 7 per segment, fill buffer not
// 9 per triangle, per-segment arrays of another length), segment kinds that are missing or
// unknown, and texts that are not UTF-8 make the file a miss. The large members are read on helper threads, side by side.
CachedDxfPtr disk_cache_load(const std::filesystem::path& drawing,
                             std::optional<std::string_view> mode_key = std::nullopt);

// The modification time and size of a drawing file, as the caches compare them.
struct DrawingStamp {
  std::int64_t mtime_ns = 0;
  std::uint64_t size = 0;
  bool operator==(const DrawingStamp&) const = default;
};

// The drawing's stamp now; nullopt when it cannot be examined.
std::optional<DrawingStamp> drawing_stamp(const std::filesystem::path& drawing);

// Writes the scene's file atomically (a complete file or the old one, never half of one), then
// enforces the size cap. The file is filed under `stamp`, the drawing's time and size when the
// scene was read from it; without one, under the drawing's current time and size. A load passes
// the stamp it took before reading, so that a drawing saved again while it loaded is not filed
// with the new time and the old geometry. False, writing nothing, when the drawing cannot be
// examined, the scene
// has fewer than five segments or a malformed line buffer, the meta data cannot be written as
// UTF-8 JSON, or the write fails. Empty fill buffers and per-segment arrays of the wrong length
// are left out of the file. Never throws.
bool disk_cache_save(const std::filesystem::path& drawing, const CachedDxf& entry,
                     std::optional<std::string_view> mode_key = std::nullopt,
                     std::optional<DrawingStamp> stamp = std::nullopt);

// What the program does after a worker load: the record of the result (see
// cached_dxf_from_load_result) with the drawing's current modification time, saved as above.
bool save_disk_cache_entry(const std::filesystem::path& drawing, std::string_view mode_key,
                           const DxfLoadResult& result,
                           std::optional<std::string> clusters_json = std::nullopt,
                           std::optional<std::string> exploded_json = std::nullopt);

// Size cap pass over `dir`: deletes stray "*.tmp" and "*.pkl" files, then the least recently
// accessed "*.npz" files (ties: smaller first, then by name) until their total is at most
// `cap_bytes`, never deleting `keep`. Returns the number of ".npz" files deleted. File-system
// failures are skipped.
std::size_t enforce_disk_cache_cap(const std::filesystem::path& dir, std::uint64_t cap_bytes,
                                   const std::filesystem::path& keep);

// Start-up clean-up: deletes every "*.npz" in the cache folder that cannot be read, has no
// readable JSON object "meta", or was written by another cache version or engine build, and every
// temporary file an interrupted save left behind. Returns the number of ".npz" files deleted.
// Never throws.
int disk_cache_purge_invalid();

}  // namespace velkora
