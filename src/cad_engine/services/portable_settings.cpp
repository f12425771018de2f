#include "cad_engine/services/portable_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <system_error>

#include "platform/env.h"
#include "platform/paths.h"

namespace velkora {

namespace fs = std::filesystem;

bool _init_portable_settings(const fs::path& program_folder) {
  const std::string program_text = platform::resolved_path_text(program_folder);
  const fs::path settings = fs::path(program_text) / "settings";
  std::error_code ec;
  fs::create_directories(settings, ec);
  // create_directories reports success for a path that already exists, even as a file; only a
  // real folder will do. Without it the program keeps the platform's own stores.
  if (ec || !fs::is_directory(settings, ec)) return false;

  platform::env_set_unless_present("QIRANA_DATA_DIR", program_text);
  platform::env_set("QIRANA_PORTABLE", "1");
  QCoreApplication::setOrganizationName(QStringLiteral("Qirana"));
  QCoreApplication::setApplicationName(QStringLiteral("Dorvantix"));
  const QString folder = QString::fromStdString(settings.string());
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
  return true;
}

}  // namespace velkora
