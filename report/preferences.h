#pragma once

#include <QLatin1StringView>
#include <QPoint>
#include <QSize>
#include <QString>

// Every key of the settings store and its default, in one place. Each access opens a
// short-lived QSettings(organisation, application) in the platform's native format.
namespace Preferences {

inline constexpr QLatin1StringView organisation{"cvreport"};
inline constexpr QLatin1StringView application{"cvreport"};

inline constexpr QLatin1StringView mainWindowPositionKey{"main_window_position"};
inline constexpr QLatin1StringView mainWindowSizeKey{"main_window_size"};
inline constexpr QLatin1StringView mainSplitterStateKey{"main_splitter_state"};
inline constexpr QLatin1StringView entrySplitterStateKey{"entry_splitter_state"};
inline constexpr QLatin1StringView httpApplicationKey{"http_application"};
inline constexpr QLatin1StringView delimiterKey{"delimiter"};
inline constexpr QLatin1StringView csvContainsHeadersKey{"csv_contains_headers"};
// The reports opened last, newest first, as a string list of absolute paths.
inline constexpr QLatin1StringView recentReportsKey{"recent_reports"};

inline constexpr QPoint defaultMainWindowPosition{200, 200};
inline constexpr QSize defaultMainWindowSize{1024, 600};
inline constexpr QLatin1StringView defaultHttpApplication{"firefox"};
inline constexpr QLatin1StringView semicolonDelimiter{";"};
inline constexpr QLatin1StringView commaDelimiter{","};
inline constexpr QLatin1StringView defaultDelimiter = semicolonDelimiter;
inline constexpr bool defaultCsvContainsHeaders = true;
inline constexpr int maxRecentReports = 5;
// This program's settings take a few kilobytes. A larger file is none it wrote, and Qt reads and
// parses the whole file whenever the store is opened: one of 187 MB took seconds and a gigabyte.
inline constexpr qint64 maxStoreBytes = 1 << 20;

// The three preferences the output actions use, as the main window holds them.
struct OutputPreferences
{
    QString httpApplication; // with native separators
    QString delimiter;       // as stored
    bool csvContainsHeaders = defaultCsvContainsHeaders;
};

// Reads the three preferences with their defaults and the main window's conversions.
OutputPreferences readOutputPreferences();

// To be called before the store is read. A settings file larger than maxStoreBytes is left
// unread and unchanged, with a note on stderr: the session works on an empty store of its own,
// which is not kept. Where the native store is no file, does nothing.
void guardStoreSize();

} // namespace Preferences
