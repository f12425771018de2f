#pragma once
// The fonts shipped with the program (assets/fonts) and the mapping from a text style's font
// file to one of them.
#include <filesystem>
#include <string>
#include <string_view>

#include "cad_engine/dxf/document.h"

namespace velkora::dxf {

// The shipped font every unmapped style falls back to.
inline constexpr std::string_view kDefaultFontFile = "DejaVuSans.ttf";

// The folder the shipped fonts are read from: the one set with set_font_folder, else
// <program folder>/assets/fonts.
std::filesystem::path font_folder();
// Sets the folder (tests, tools); an empty path returns to the default. Takes effect for fonts
// not loaded yet.
void set_font_folder(const std::filesystem::path& folder);

// The shipped font file name for a style's font: a shipped TrueType file by its own name
// (case-blind), Arial/Helvetica-like names to Liberation Sans, Times-like to Liberation Serif,
// Courier/mono names to DejaVu Sans Mono, SHX and everything else to kDefaultFontFile.
std::string shipped_font_for(std::string_view style_font_file, std::string_view truetype_family = {});
// The shipped font of a text style (null: the default font).
std::string shipped_font_for_style(const TextStyle* style);

}  // namespace velkora::dxf
