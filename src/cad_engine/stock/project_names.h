#pragma once
// How the project of a stock movement is named: derived from a drawing for a takeoff deduction,
// and shown for a movement from its project name or its note.
#include <string>
#include <string_view>

namespace velkora::stock {

// The stem of a text read as a Windows path: the part after the last "/" or "\" (a leading drive
// such as "C:" removed), without the part from its last "." on unless that "." is its first
// character. 'C:\proj\Plan A.dxf' -> "Plan A", "a.b.dxf" -> "a.b", ".dxf" -> ".dxf".
std::string file_stem(std::string_view path_text);

// True when `text`, case-folded, begins with "dxf:".
bool starts_with_dxf_tag(std::string_view text);

// The rest after a leading "dxf:" tag: the text after its first four characters, trimmed,
// stripped of leading colons and trimmed again.
std::string after_dxf_tag(std::string_view text);

// Project name booked with a takeoff deduction: the trimmed project name when not empty; else
// the first non-empty of the drawing file name and the reference, with a leading "dxf:" tag
// removed, as its file stem; else "".
std::string resolve_dxf_project_name(std::string_view project_name = {},
                                     std::string_view dxf_filename = {}, std::string_view ref = {});

// Project text shown for a movement: the trimmed project name when not empty; else from the note:
// "" for an empty note and for the automatic card notes ("yeni kart", "kart güncelleme",
// "barkod okutma"), the stem of the drawing for a "dxf:" note, the trimmed note otherwise.
std::string movement_display_project(std::string_view project_name, std::string_view note = {});

}  // namespace velkora::stock
