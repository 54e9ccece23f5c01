#pragma once

// Set-up shared by the fuzz targets of the application's layers.

#include "core/app_logs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace merrow::fuzz {

// A Qt application object (timers and files need one) and the logger in debug mode writing nowhere:
// every line the code under test logs is still formatted (and redacted), only not kept. Files the
// code writes go to Qt's test folders, never the user's.
inline void start(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    log().ensureInitialized(true);
    log().setSinkForTesting([](const QString &) {});
}

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

} // namespace merrow::fuzz
