#pragma once
// The portable set-up that runs first in main: settings and data beside the program.
#include <filesystem>

namespace velkora {

// Makes `<program_folder>/settings` (with missing parents). When that works: QIRANA_DATA_DIR is
// set to the program folder unless present (even empty), QIRANA_PORTABLE is set to "1",
// organisation "Qirana" and application "Dorvantix" become the application-wide names, and INI
// becomes the default settings format with the INI user and system locations at the settings
// folder; returns true. When the folder cannot be made nothing of this happens; returns false.
// Call before any settings store exists; needs no QCoreApplication.
bool _init_portable_settings(const std::filesystem::path& program_folder);

}  // namespace velkora
