#pragma once
// Project packages (".qelm"): one ZIP file holding "manifest.json", "state.json", normally a copy
// of the drawing under "dxf/", and an optional "thumbnail.png", so that a project opens on another
// machine. Writing is all-or-nothing (the old package stays until the new one is complete);
// reading checks structure, version and the drawing's digest before anything is returned.
// A package is outside input: every size is checked before memory is taken for it, and member
// names never choose where a file is written.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velkora::reports {

inline constexpr std::string_view PACKAGE_SCHEMA_VERSION = "1.0";  // package layout written and accepted
inline constexpr std::string_view PACKAGE_EXTENSION = ".qelm";
inline constexpr std::string_view MANIFEST_NAME = "manifest.json";
inline constexpr std::string_view STATE_NAME = "state.json";
inline constexpr std::string_view DXF_DIR = "dxf";
inline constexpr std::string_view THUMBNAIL_NAME = "thumbnail.png";
inline constexpr std::uint64_t DEFAULT_MAX_DXF_BYTES = 209715200;  // 200 MiB
inline constexpr int PACKAGE_COMPRESSION_LEVEL = 9;                 // deflate, every member

// The family of package errors; every message is a Turkish text meant for the user. The base is
// thrown itself for a missing package file, a state that is not an object, a drawing to pack that
// does not exist, and a state too large to be read back.
class ProjectIOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Not a ZIP archive, damaged member data, a missing member, unreadable or non-object JSON, an
// embedded drawing that is missing.
class ProjectFormatError : public ProjectIOError {
 public:
  using ProjectIOError::ProjectIOError;
};
// A manifest schema version that is invalid or of another major version.
class ProjectVersionError : public ProjectIOError {
 public:
  using ProjectIOError::ProjectIOError;
};
// An embedded drawing whose SHA-256 differs from the manifest's.
class ProjectIntegrityError : public ProjectIOError {
 public:
  using ProjectIOError::ProjectIOError;
};
// A drawing larger than the embedding limit (when packing) or the reading limit (when opening).
class ProjectSizeError : public ProjectIOError {
 public:
  using ProjectIOError::ProjectIOError;
};

// An opened package in memory.
struct ProjectPackage {
  nlohmann::ordered_json manifest;                // as read
  nlohmann::ordered_json state;                   // "state.json" as read (an object)
  std::optional<std::string> dxf_filename;        // the manifest's name; nothing when not embedded
  std::optional<std::string> dxf_bytes;           // the embedded drawing's content
  std::optional<std::string> thumbnail_bytes;     // the preview's content

  // The manifest's "schema_version" as text, "" when missing.
  std::string schema_version() const;
  // True when the drawing's bytes are present and not empty.
  bool has_embedded_dxf() const;
  // Writes the embedded drawing into `target_dir` (created with its parents when missing) under
  // the last component of its name (after the last '/', '\' or ':'), replacing a file of that
  // name; a link at that name is replaced, never followed. A file already there with the same
  // size and content (so the same SHA-256) is kept as it is, modification time included, so that
  // the geometry caches still know it. Returns the drawing's path. Throws ProjectFormatError "Pakete gömülü DXF yok."
  // when there is no drawing or no usable name (see usable_embedded_name), and ProjectIOError
  // when `target_dir` is a link or something other than a folder: nothing is written then.
  std::filesystem::path write_dxf_to(const std::filesystem::path& target_dir) const;
};

// What pack_project writes besides the state.
struct PackOptions {
  std::optional<std::filesystem::path> dxf_path{};  // the drawing; nothing for none
  std::string thumbnail{};                          // PNG bytes; empty for none
  std::string app_version{};                        // the writing application's name
  std::uint64_t max_dxf_bytes = DEFAULT_MAX_DXF_BYTES;
  bool embed_dxf = true;                            // false: a lite package naming the drawing
};

// Largest members unpack_project reads. The drawing limit matches the embedding default, so every
// package packed with the default opens with the default.
struct UnpackLimits {
  std::uint64_t max_dxf_bytes = DEFAULT_MAX_DXF_BYTES;
  // A package of well under a megabyte can inflate to this, so it stays modest: far above any
  // takeoff state, far below what would strain the machine.
  std::uint64_t max_state_bytes = std::uint64_t{64} << 20;
  std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;
  std::uint64_t max_thumbnail_bytes = std::uint64_t{32} << 20;
};

// Writes a package and returns its path: `out_path` with its last extension replaced by ".qelm"
// unless it already ends in ".qelm" in any case; the folder is created when missing. Members in
// the order manifest, state, drawing, thumbnail, deflated at level 9. The package replaces the
// target atomically: on any failure the target is as it was and no temporary file is left.
// Throws ProjectIOError (state not an object, drawing missing, state too large to read back),
// ProjectSizeError (drawing above the limit); file-system errors and a state value without a JSON
// form reach the caller as they are.
std::filesystem::path pack_project(const std::filesystem::path& out_path,
                                   const nlohmann::ordered_json& state,
                                   const PackOptions& opts = {});

// The path pack_project writes for `out_path`: its last extension replaced by ".qelm" unless it
// already ends in ".qelm" in any case ("plan" and "plan.zip" give "plan.qelm").
std::filesystem::path package_target_path(const std::filesystem::path& out_path);

// The file name an embedded drawing is written under: the last component of `name` (after the
// last '/', '\' or ':'); none when that is empty, "." or "..", or holds a control character
// (C0, DEL or C1). With `windows_rules` also none for a device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with or without an extension) and for a name ending in a dot or a blank, which Windows
// would silently change or refuse.
std::optional<std::string> usable_embedded_name(std::string_view name, bool windows_rules);

// Reads and checks a whole package. Throws the family's errors with their Turkish texts; an
// unreadable file (permissions) reaches the caller as std::filesystem::filesystem_error.
ProjectPackage unpack_project(const std::filesystem::path& src_path, const UnpackLimits& limits = {});

// Reads and checks the manifest alone (archive, member, JSON object, version) and returns it.
nlohmann::ordered_json validate_package(const std::filesystem::path& src_path,
                                        const UnpackLimits& limits = {});

// Lower-case hexadecimal SHA-256 of a file, read in pieces of `chunk` bytes. Throws
// std::filesystem::filesystem_error when the file cannot be read, std::invalid_argument for a
// chunk of 0.
std::string compute_file_sha256(const std::filesystem::path& path, std::size_t chunk = 1048576);

// (major, minor) of a version text: parts split at '.', missing parts "0", each part a decimal
// integer with optional white space and sign; (0, 0) when either cannot be read.
std::pair<std::int64_t, std::int64_t> _parse_version(std::string_view text);
// Accepts a version of major 1; throws ProjectVersionError with the invalid, newer or older text.
void _check_version_compatible(std::string_view text);
// Lower-case hexadecimal SHA-256 of bytes in memory.
std::string _compute_bytes_sha256(std::string_view bytes);

}  // namespace velkora::reports
