#include "preferences.h"

#include <QDir>
#include <QSettings>

namespace Preferences {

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

} // namespace Preferences
