#pragma once
// Crash-safe replacement of a file's whole content.
#include <filesystem>
#include <string_view>

namespace velkora::platform {

// Replaces the content of `target` with `bytes` so that a reader sees either the old file or the
// new one, never a mix. The bytes go to a new file `.<name>.<random>.tmp` in the target's folder
// (exclusive create, links never followed), are flushed to disk, and the file is renamed over the
// target; the folder is flushed afterwards. On any failure a std::runtime_error with a Turkish
// message naming the file is thrown, the temporary file is gone and the old target is untouched.
void write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Keeps a copy of a store that could not be parsed as `NAME.bad-<YYYYmmdd-HHMMSS>` (local time)
// beside it, before the program writes the store anew. Returns the copy's path; an existing copy
// with that name gets a numeric suffix rather than being replaced. Throws std::runtime_error when
// the copy cannot be made, so that the caller does not go on and overwrite the only copy.
std::filesystem::path keep_bad_copy(const std::filesystem::path& p);

}  // namespace velkora::platform
