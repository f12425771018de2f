#pragma once
// Runs /usr/bin/python3 as an independent reference for the text forms the program writes.
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace velkora::test {

inline bool python_available() { return std::filesystem::exists("/usr/bin/python3"); }

// Runs `script` with `input` on its standard input and returns what it wrote to standard output,
// or nullopt when python3 is missing or the script failed.
inline std::optional<std::string> run_python(const std::string& script, const std::string& input) {
  if (!python_available()) return std::nullopt;
  TempDir dir;
  write_file(dir / "script.py", script);
  write_file(dir / "in.bin", input);
  const std::string cmd = "/usr/bin/python3 '" + (dir / "script.py").string() + "' < '" +
                          (dir / "in.bin").string() + "' > '" + (dir / "out.bin").string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return read_file(dir / "out.bin");
}

}  // namespace velkora::test
