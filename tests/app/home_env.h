#pragma once
// Points HOME at a fresh temporary folder for the whole test program, so caches and settings
// never touch the real home folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "support/temp_dir.h"

namespace velkora::test {

class TempHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    setenv("HOME", home_->path().c_str(), 1);
  }
  void TearDown() override { home_.reset(); }
  const std::filesystem::path& home() const { return home_->path(); }

 private:
  std::unique_ptr<TempDir> home_;
};

}  // namespace velkora::test
