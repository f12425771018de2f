#include "cad_engine/services/settings_factory.h"

#include "platform/env.h"

namespace velkora {

std::unique_ptr<QSettings> make_settings(const QString& organisation, const QString& application) {
  const auto portable = platform::env_get("QIRANA_PORTABLE");
  const bool ini = portable && !portable->empty();
  auto store = std::make_unique<QSettings>(ini ? QSettings::IniFormat : QSettings::NativeFormat,
                                           QSettings::UserScope, organisation, application);
  // Stored texts hold Turkish letters; Qt's INI default would escape them as Latin-1 codes. On
  // Linux the native store is an INI file too, so the codec applies to both.
  store->setIniCodec("UTF-8");
  return store;
}

}  // namespace velkora
