#pragma once
// The program's icon and logo from the asset folder (`assets` beside the executable). Every file
// is optional: a missing one means an empty icon or pixmap.
#include <filesystem>
#include <string>

#include <QIcon>
#include <QPixmap>

namespace velkora::app {

// The asset folder: `assets` in the program folder.
std::filesystem::path asset_dir();

// Path of the asset `name` (e.g. "velkora.ico"); the file need not exist.
std::filesystem::path _asset_path(const std::string& name);

// The first of velkora.ico, velkora_256.png, velkora_128.png that exists; else an empty icon.
QIcon _velkora_icon();

// The logo at most size x size pixels: velkora_<size>.png, else the 256 or 128 file scaled down
// smoothly keeping its aspect; a file that does not load is skipped; else an empty pixmap.
QPixmap _velkora_pixmap(int size = 128);

// The same two, looking in `dir` instead of the asset folder.
QIcon velkora_icon_in(const std::filesystem::path& dir);
QPixmap velkora_pixmap_in(const std::filesystem::path& dir, int size);

}  // namespace velkora::app
