#pragma once
// The writers behind `make samples`. Each file of this tool registers the samples of one family
// of writers with a static RegisterSample object; main() runs them all in registration order of
// their names and reports each one.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velkora::samples {

struct SampleWriter {
  std::string name;
  // Writes the family's files into `out_dir` (which exists); throws on failure.
  std::function<void(const std::filesystem::path& out_dir)> write;
};

std::vector<SampleWriter>& sample_writers();

struct RegisterSample {
  RegisterSample(std::string name, std::function<void(const std::filesystem::path&)> write) {
    sample_writers().push_back({std::move(name), std::move(write)});
  }
};

}  // namespace velkora::samples
