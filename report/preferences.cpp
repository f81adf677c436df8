#include "preferences.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace Preferences {

namespace {

// Where the native store is a file, as QSettings names it.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#define CVREPORT_STORE_IS_A_FILE
#endif

#ifdef CVREPORT_STORE_IS_A_FILE
bool readNothing(QIODevice &, QSettings::SettingsMap &)
{
    return true;
}

bool writeNothing(QIODevice &, const QSettings::SettingsMap &)
{
    return false;
}

// The store's file, named without reading it: QSettings reads every file of a store when it
// opens it, but a format of its own that reads nothing has its files in the same folders (those
// of the INI format, which are the native format's here).
QString storeFile()
{
    const QString extension = QStringLiteral("size-probe");
    static const QSettings::Format probe =
        QSettings::registerFormat(extension, readNothing, writeNothing);
    const QString probed =
        QSettings(probe, QSettings::UserScope, organisation, application).fileName();
    return probed.chopped(extension.size()) + QStringLiteral("conf");
}

// Holds the session's own store while the program runs.
std::unique_ptr<QTemporaryDir> &sessionStore()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}
#endif

} // namespace

OutputPreferences readOutputPreferences()
{
    QSettings settings(organisation, application);
    OutputPreferences preferences;
    preferences.httpApplication = QDir::toNativeSeparators(
        settings.value(httpApplicationKey, defaultHttpApplication).toString());
    preferences.delimiter = settings.value(delimiterKey, defaultDelimiter).toString();
    preferences.csvContainsHeaders =
        settings.value(csvContainsHeadersKey, defaultCsvContainsHeaders).toBool();
    return preferences;
}

void guardStoreSize()
{
#ifdef CVREPORT_STORE_IS_A_FILE
    const QString file = storeFile();
    const qint64 bytes = QFileInfo(file).size();
    if (bytes <= maxStoreBytes)
        return;
    sessionStore() = std::make_unique<QTemporaryDir>();
    // The probe above looks where the INI format's files are.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, sessionStore()->path());
    qWarning().noquote() << QStringLiteral("Settings not read: %1 has %2 bytes, more than the %3 "
                                           "settings can have. It is left as it is, and the "
                                           "settings of this session are not kept.")
                                .arg(QDir::toNativeSeparators(file))
                                .arg(bytes)
                                .arg(maxStoreBytes);
#endif
}

} // namespace Preferences
