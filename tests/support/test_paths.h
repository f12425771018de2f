#pragma once
// Paths the tests need: the source tree, the shared corpus of real drawings, the built programs.
#include <filesystem>
#include <string>

namespace velkora::test {

inline std::filesystem::path source_dir() { return VELKORA_SOURCE_DIR; }
inline std::filesystem::path corpus_dir() { return VELKORA_CORPUS_DIR; }
inline std::filesystem::path corpus_file(const std::string& name) { return corpus_dir() / name; }
inline std::filesystem::path bin_dir() { return VELKORA_BIN_DIR; }

}  // namespace velkora::test
