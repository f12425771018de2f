// Every real drawing of the shared corpus goes through the whole load pipeline without a crash.
// A drawing may fail only when it is truly unreadable, and then with a text the error messages
// can classify (not "unknown").
#include <filesystem>

#include <gtest/gtest.h>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/load/load_errors.h"
#include "support/test_paths.h"

namespace velkora {
namespace {

TEST(CorpusLoad, EveryDrawingLoadsOrFailsWithAKnownKind) {
  const auto dir = test::corpus_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not present";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".dxf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::size_t loaded = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    DxfLoadOptions options;
    options.print_summary = false;
    try {
      const DxfLoadOutcome o = run_dxf_load(f.string(), options, {});
      const auto& r = o.result;
      const std::size_t n = r.line_buf->size() / 7;
      EXPECT_EQ(r.line_buf->size() % 7, 0u);
      EXPECT_EQ(r.layers->size(), n);
      EXPECT_EQ(r.tags.handles->size(), n);
      EXPECT_EQ(r.tags.blocks->size(), n);
      EXPECT_EQ(r.linetypes->size(), n);
      EXPECT_EQ(r.alphas->size(), n);
      EXPECT_EQ(r.fill_buf->size() % 9, 0u);
      for (double v : *r.line_buf) ASSERT_TRUE(std::isfinite(v));
      for (std::size_t k = 0; k < n; ++k)
        for (int i = 0; i < 4; ++i) ASSERT_LE(std::fabs((*r.line_buf)[7 * k + i]), 50000.0);
      EXPECT_TRUE(r.load_report->contains("dxf_meta"));
      ++loaded;
    } catch (const std::exception& e) {
      EXPECT_NE(classify_dxf_error_message(e.what()), "unknown") << e.what();
    }
  }
  // The corpus is made of readable drawings; most of them must load.
  EXPECT_GE(loaded, files.size() - 2);
}

}  // namespace
}  // namespace velkora
