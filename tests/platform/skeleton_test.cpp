/*
 * Checks that MODEL.dxf exists at the path corpus_file() returns.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include "support/test_paths.h"

TEST(Skeleton, CorpusIsBesideTheCheckout) {
  EXPECT_TRUE(std::filesystem::exists(velkora::test::corpus_file("MODEL.dxf")));
}
