// Window geometry, splitter layout and the three output preferences in the settings store.
#include "mainwindow.h"
#include "preferences.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

#include <optional>

namespace {

// No window system places a window beyond 16-bit coordinates (X11's limit): a stored value past
// them is damage, and a window that large would cost hundreds of megabytes.
constexpr int farOut = 32767;

bool sensible(const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1 && size.width() <= farOut
           && size.height() <= farOut;
}

bool sensible(const QPoint &point)
{
    return qAbs(point.x()) <= farOut && qAbs(point.y()) <= farOut;
}

// The stored value of `key` when it is a T in the sensible range; none when there is no value,
// and none with a note on stderr when it is anything else.
template <typename T>
std::optional<T> storedGeometry(const QSettings &settings, QLatin1StringView key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<T>() && sensible(value.value<T>()))
        return value.value<T>();
    QString shown;
    QDebug(&shown) << value;
    qWarning().noquote() << QStringLiteral("Settings: %1 %2 is no window geometry and is ignored.")
                                .arg(key, shown.trimmed().left(200));
    return std::nullopt;
}

// A window larger than the screen's free area is made to fit it, and one that is partly or
// wholly off it is moved onto it.
QRect onScreen(QRect window, const QRect &available)
{
    window.setSize(window.size().boundedTo(available.size()));
    if (window.right() > available.right())
        window.moveRight(available.right());
    if (window.bottom() > available.bottom())
        window.moveBottom(available.bottom());
    if (window.left() < available.left())
        window.moveLeft(available.left());
    if (window.top() < available.top())
        window.moveTop(available.top());
    return window;
}

// QSplitter applies a damaged state up to where it breaks off, which leaves a splitter of no
// orientation with a collapsed panel; it is tried on a stand-in first, and a state that does not
// read back whole leaves the splitter as the form laid it out.
void restoreSplitter(QSplitter *splitter, const QByteArray &state)
{
    QSplitter probe(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i)
        probe.addWidget(new QWidget);
    if (probe.restoreState(state) && probe.orientation() == splitter->orientation())
        splitter->restoreState(state);
}

} // namespace

void MainWindow::readSettings()
{
    Preferences::guardStoreSize();
    QSettings settings(Preferences::organisation, Preferences::application);
    const QPoint position = storedGeometry<QPoint>(settings, Preferences::mainWindowPositionKey)
                                .value_or(Preferences::defaultMainWindowPosition);
    const QSize size = storedGeometry<QSize>(settings, Preferences::mainWindowSizeKey)
                           .value_or(Preferences::defaultMainWindowSize);
    restoreSplitter(ui->mainSplitter,
                    settings.value(Preferences::mainSplitterStateKey).toByteArray());
    restoreSplitter(ui->entrySplitter,
                    settings.value(Preferences::entrySplitterStateKey).toByteArray());
    applyOutputPreferences();
    const QRect stored(position, size);
    const QScreen *shownOn = QGuiApplication::screenAt(stored.center());
    if (shownOn == nullptr)
        shownOn = screen();
    const QRect fitted = shownOn ? onScreen(stored, shownOn->availableGeometry()) : stored;
    resize(fitted.size());
    move(fitted.topLeft());
    qDebug() << "Settings loaded.";
}

void MainWindow::writeSettings()
{
    QSettings settings(Preferences::organisation, Preferences::application);
    settings.setValue(Preferences::mainWindowPositionKey, pos());
    settings.setValue(Preferences::mainWindowSizeKey, size());
    settings.setValue(Preferences::mainSplitterStateKey, ui->mainSplitter->saveState());
    settings.setValue(Preferences::entrySplitterStateKey, ui->entrySplitter->saveState());
    settings.sync();
    if (settings.status() == QSettings::NoError)
        qDebug() << "Settings written.";
    else
        qWarning() << "Settings not written:" << settings.fileName() << settings.status();
}

void MainWindow::applyOutputPreferences()
{
    const Preferences::OutputPreferences preferences = Preferences::readOutputPreferences();
    httpApplication = preferences.httpApplication;
    delimiter = preferences.delimiter;
    csvContainsHeaders = preferences.csvContainsHeaders;
}
