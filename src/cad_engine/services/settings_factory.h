#pragma once
// The one factory for settings stores.
#include <QSettings>
#include <QString>
#include <memory>

namespace velkora {

// A new store for (organisation, application), user scope. While QIRANA_PORTABLE holds any
// non-empty text: an INI file `<organisation>/<application>.ini` at the INI user location (the
// portable settings folder after _init_portable_settings), read and written as UTF-8. Otherwise
// the platform's native store for the pair. The variable is read at every call.
std::unique_ptr<QSettings> make_settings(const QString& organisation, const QString& application);

}  // namespace velkora
