// Window geometry, splitter layout and the three output preferences in the settings store.
#include "diskchores.h"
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

// The detail tree's height at first: a few of its fields, the entries take the rest.
constexpr int firstDetailHeight = 120;
// The filter panel's width at first: a user name and its count; the entries take the rest.
constexpr int firstFilterWidth = 350;

// QSplitter applies a damaged state up to where it breaks off, which leaves a splitter of no
// orientation with a collapsed panel; it is tried on a stand-in first, and a state that does not
// read back whole leaves the splitter as the form laid it out.
bool restoreSplitter(QSplitter *splitter, const QByteArray &state)
{
    QSplitter probe(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i)
        probe.addWidget(new QWidget);
    return probe.restoreState(state) && probe.orientation() == splitter->orientation()
           && splitter->restoreState(state);
}

// A first start fills most of the screen it opens on, frame and status bar included, and no
// more than an ordinary large window.
QRect firstGeometry(const QScreen *screen)
{
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(), QSize(1024, 700));
    const QSize size(qMin(1400, available.width() - qMax(40, available.width() / 20)),
                     qMin(900, available.height() - qMax(60, available.height() / 10)));
    QRect geometry(QPoint(), size);
    geometry.moveCenter(available.center());
    return geometry;
}

} // namespace

void MainWindow::readSettings()
{
    Preferences::guardStoreSize();
    QSettings settings(Preferences::organisation, Preferences::application);
    const std::optional<QPoint> position =
        storedGeometry<QPoint>(settings, Preferences::mainWindowPositionKey);
    const std::optional<QSize> size =
        storedGeometry<QSize>(settings, Preferences::mainWindowSizeKey);
    const QRect first = firstGeometry(screen());
    // The entries get the room a window gains; the filter panel and the detail tree keep theirs.
    ui->mainSplitter->setStretchFactor(0, 0);
    ui->mainSplitter->setStretchFactor(1, 1);
    ui->entrySplitter->setStretchFactor(0, 1);
    ui->entrySplitter->setStretchFactor(1, 0);
    if (!restoreSplitter(ui->mainSplitter,
                         settings.value(Preferences::mainSplitterStateKey).toByteArray()))
        ui->mainSplitter->setSizes({firstFilterWidth, first.width() - firstFilterWidth});
    if (!restoreSplitter(ui->entrySplitter,
                         settings.value(Preferences::entrySplitterStateKey).toByteArray()))
        ui->entrySplitter->setSizes({first.height() - firstDetailHeight, firstDetailHeight});
    readColumnWidths();
    applyOutputPreferences();
    // A stored window that would not fit its screen is brought onto it; one without a position
    // of its own is centred as a first start is.
    QRect centred(QPoint(), size.value_or(first.size()));
    centred.moveCenter(first.center());
    const QRect stored(position.value_or(centred.topLeft()), centred.size());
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
    auto settings =
        std::make_unique<QSettings>(Preferences::organisation, Preferences::application);
    settings->setValue(Preferences::mainWindowPositionKey, pos());
    settings->setValue(Preferences::mainWindowSizeKey, size());
    settings->setValue(Preferences::mainSplitterStateKey, ui->mainSplitter->saveState());
    settings->setValue(Preferences::entrySplitterStateKey, ui->entrySplitter->saveState());
    writeColumnWidths(*settings);
    writeEntryColumns(*settings);
    DiskChores::flush(std::move(settings), true);
    // The window is going: waiting here costs no one a frozen window, and whatever reads the
    // store next, in this process or another, finds the file whole.
    DiskChores::finish();
}

void MainWindow::applyOutputPreferences()
{
    const Preferences::OutputPreferences preferences = Preferences::readOutputPreferences();
    httpApplication = preferences.httpApplication;
    delimiter = preferences.delimiter;
    csvContainsHeaders = preferences.csvContainsHeaders;
}
