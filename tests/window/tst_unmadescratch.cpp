// A viewer whose scratch folder cannot be made shows the report in table order, which writes
// nothing, and refuses every view and export that would write, with the system's reason; nothing
// goes to the temporary folder in its stead.
#include "browsing.h"
#include "mainwindow.h"
#include "outputdriving.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <cstring>
#include <memory>

using Browsing::Session;

class UnmadeScratchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusesWhatWouldWrite();

private:
    QTemporaryDir dir;
    QString temporary;
};

void UnmadeScratchTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // A file where the cache folder would be: nothing can be made under it.
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QFile blocker(cache);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    temporary = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
}

void UnmadeScratchTest::refusesWhatWouldWrite()
{
    Browsing::Report report;
    QVERIFY(report.isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));

    Session session;
    session.open(report.path());
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QStatusBar *status = session.window()->statusBar();
    QCOMPARE(status->currentMessage(),
             QStringLiteral("The filter values could not be read: %1").arg(reason));
    const QList<QStringList> shown = session.entryRows();
    QCOMPARE(shown, report.query(QString::fromLatin1(Browsing::entrySelect)));

    Browsing::clickHeader(session.entryView, 2);
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QCOMPARE(status->currentMessage(),
             QStringLiteral("The entries could not be read: %1").arg(reason));
    QCOMPARE(session.entryRows(), shown);

    const QString target = report.folder() + QStringLiteral("/out.csv");
    OutputDriving::ModalScript script({OutputDriving::typeFileName(target)});
    session.exportAction->trigger();
    QVERIFY(script.finished());
    QVERIFY(TestSupport::waitUntilIdle(session.window()));
    QCOMPARE(
        status->currentMessage(),
        QStringLiteral("Export to %1 failed: %2").arg(QDir::toNativeSeparators(target), reason));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(TestSupport::folderListing(temporary), QStringList());
}

QTEST_MAIN(UnmadeScratchTest)
#include "tst_unmadescratch.moc"
