/*
 * Looks up the program's icon and logo by trying a short list of file names in order. The
 * underscore functions pass the asset folder to the `_in` variants, which do the search and keep
 * no state between calls.
 */
#include "app/shell/assets.h"

#include <system_error>

#include "app/shell/text_util.h"
#include "platform/paths.h"

namespace velkora::app {

namespace {

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code form gives false for a failed lookup instead of throwing.
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path asset_dir() { return platform::program_dir() / "assets"; }

std::filesystem::path _asset_path(const std::string& name) { return asset_dir() / name; }

QIcon _velkora_icon() { return velkora_icon_in(asset_dir()); }

QPixmap _velkora_pixmap(int size) { return velkora_pixmap_in(asset_dir(), size); }

QIcon velkora_icon_in(const std::filesystem::path& dir) {
  for (const char* name : {"velkora.ico", "velkora_256.png", "velkora_128.png"}) {
    const auto p = dir / name;
    if (is_file(p)) return QIcon(qs(p.string()));
  }
  return QIcon();
}

QPixmap velkora_pixmap_in(const std::filesystem::path& dir, int size) {
  const std::string sized = "velkora_" + std::to_string(size) + ".png";
  for (const std::string& name : {sized, std::string("velkora_256.png"), std::string("velkora_128.png")}) {
    const auto p = dir / name;
    if (!is_file(p)) continue;
    QPixmap pm(qs(p.string()));
    if (pm.isNull()) continue;
    // With size 64 and no velkora_64.png, a 256 x 128 image comes out as 64 x 32.
    if (pm.width() != size) {
      pm = pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return pm;
  }
  return QPixmap();
}

}  // namespace velkora::app
