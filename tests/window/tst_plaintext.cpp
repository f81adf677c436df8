// Text from the user or from a report is shown as text: markup in a search is echoed literally
// into the criteria label and leaves the window's size as it was.
#include "browsing.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using Browsing::Report;
using Browsing::Session;

// Runs one search per data row in a window of its own, in either panel, and compares the window
// before and after. The sizes are taken between opening the report and searching, so a difference
// at the end comes from the search. The report is shared by the rows, while the Session is local
// to the test function and ends with it, also when a check fails.
class PlainTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void searchTextIsShownAsText_data();
    void searchTextIsShownAsText();

private:
    TestSupport::IsolatedSettings settings;
    // Made in initTestCase(), where a failed check keeps the test functions from running.
    std::unique_ptr<Report> report;
};

void PlainTextTest::initTestCase()
{
    report = std::make_unique<Report>();
    QVERIFY(report->isValid());
}

void PlainTextTest::searchTextIsShownAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("entryPanel");
    QTest::addColumn<bool>("exact");

    const QStringList texts = {QStringLiteral("<img width=\"20000\" height=\"20000\" src=\"x\">"),
                               QStringLiteral("<b>bruno</b>"),
                               QStringLiteral("<table><tr><td>a</td></tr></table>&amp;")};
    for (const QString &text : texts) {
        for (bool entryPanel : {false, true}) {
            for (bool exact : {false, true}) {
                // Three texts, two panels and two modes give twelve rows. The three-argument arg()
                // fills the places in one pass, so a percent sign in the text would stay as it is.
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2: %3")
                        .arg(entryPanel ? QLatin1String("entries") : QLatin1String("filter"),
                             exact ? QLatin1String("exact") : QLatin1String("like"), text)))
                    << text << entryPanel << exact;
            }
        }
    }
}

void PlainTextTest::searchTextIsShownAsText()
{
    QFETCH(QString, text);
    QFETCH(bool, entryPanel);
    QFETCH(bool, exact);
    Session session;
    session.open(report->path());
    QWidget *window = session.window();
    const QSize size = window->size();
    const QSize minimum = window->minimumSizeHint();

    QLabel *criteria = entryPanel ? session.entryCriteria : session.filterCriteria;
    if (entryPanel) {
        Browsing::click(exact ? session.entryExactRadio : session.entryLikeRadio);
        Browsing::type(session.entrySearchEdit, text);
        Browsing::click(session.entrySearchButton);
    } else {
        Browsing::click(exact ? session.filterExactRadio : session.filterLikeRadio);
        Browsing::type(session.filterSearchEdit, text);
        Browsing::click(session.filterSearchButton);
    }
    // The layouts take the label's new size hint in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Without this the window could still have its old size merely because no layout had run yet.
    window->layout()->activate();

    // text() gives back the string that was set, whatever the label draws, so the size below has
    // to show how it was drawn.
    QCOMPARE(criteria->text(), text);
    // Laid out as one line of its characters: as markup it would take the picture's size, or
    // only that of the bold word.
    const QFontMetrics metrics(criteria->font());
    const QSize literal(metrics.horizontalAdvance(text), metrics.height());
    const QSize hint = criteria->sizeHint();
    const int slack = 16;
    // A text of 200x17 allows a hint 200 to 216 wide and up to 33 high.
    QVERIFY2(hint.width() >= literal.width() && hint.width() <= literal.width() + slack
                 && hint.height() <= literal.height() + slack,
             qPrintable(QStringLiteral("label %1x%2, text %3x%4")
                            .arg(hint.width())
                            .arg(hint.height())
                            .arg(literal.width())
                            .arg(literal.height())));
    QCOMPARE(window->size(), size);
    QCOMPARE(window->minimumSizeHint(), minimum);
}

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
