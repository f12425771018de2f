// Icon and logo fallbacks of the asset folder.
#include <gtest/gtest.h>

#include <QImage>

#include "app/shell/assets.h"
#include "support/temp_dir.h"

using namespace velkora;

namespace {

void write_png(const std::filesystem::path& p, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::cyan);
  ASSERT_TRUE(img.save(QString::fromStdString(p.string()), "PNG"));
}

}  // namespace

TEST(Assets, IconAndLogoFallbacks) {
  test::TempDir dir;
  EXPECT_TRUE(app::velkora_icon_in(dir.path()).isNull());
  EXPECT_TRUE(app::velkora_pixmap_in(dir.path(), 64).isNull());

  write_png(dir / "velkora_256.png", 256, 128);
  write_png(dir / "velkora_48.png", 48, 48);
  test::write_file(dir / "velkora_128.png", "not an image");
  // No .ico: the 256-pixel file is the icon.
  EXPECT_FALSE(app::velkora_icon_in(dir.path()).isNull());
  // A file of the asked size is taken as it is.
  EXPECT_EQ(app::velkora_pixmap_in(dir.path(), 48).size(), QSize(48, 48));
  // No such size: the 256 logo scaled to fit, aspect kept.
  EXPECT_EQ(app::velkora_pixmap_in(dir.path(), 40).size(), QSize(40, 20));

  std::filesystem::remove(dir / "velkora_256.png");
  // Only an unreadable 128 file is left: nothing loads.
  EXPECT_TRUE(app::velkora_pixmap_in(dir.path(), 40).isNull());
}
