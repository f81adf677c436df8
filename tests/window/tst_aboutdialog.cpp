// The about dialog: its texts, the address link handed to the desktop, the logo that is a
// picture rather than a control, and the ways it ends.
#include "aboutdialog.h"
#include "cvreport_version.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

using TestSupport::child;

namespace {
// The maker's address as the about box must show it.
const QString makerAddress = QStringLiteral("https://www.corvane.example");
} // namespace

// Stands in for the desktop's web handler.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

class AboutDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { TestSupport::stopDialogPolls(); }
    void texts_data();
    void texts();
    void addressIsALinkToItself();
    void clickingTheAddressOpensIt();
    void logoIsAPicture();
    void ending_data();
    void ending();
};

void AboutDialogTest::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    QTest::newRow("window") << "AboutDialog" << QByteArray("windowTitle") << "About";
    QTest::newRow("group box") << "groupBox" << QByteArray("title") << "Corvane Report Viewer";
    QTest::newRow("OK") << "okButton" << QByteArray("text") << "&OK";
    QTest::newRow("logo has no text") << "logoLabel" << QByteArray("text") << "";
}

void AboutDialogTest::texts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    AboutDialog dialog;
    QObject *object = dialog.objectName() == name ? &dialog : dialog.findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    QCOMPARE(object->property(property.constData()).toString(), text);
}

void AboutDialogTest::addressIsALinkToItself()
{
    AboutDialog dialog;
    auto *about = child<QLabel>(&dialog, "aboutLabel");
    const QStringList lines = about->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // name line, notice line, and the final line break
    // The version is the project's, as the build states it.
    QCOMPARE(lines.first(), QStringLiteral("Corvane Report Viewer v" CVREPORT_VERSION));
    QVERIFY(!lines.at(1).isEmpty());
    QVERIFY(lines.at(2).isEmpty());

    // Read the link the way the label does: as rich text.
    auto *address = child<QLabel>(&dialog, "addressLabel");
    QTextDocument document;
    document.setHtml(address->text());
    const QTextFragment fragment = document.begin().begin().fragment();
    QVERIFY(fragment.charFormat().isAnchor());
    const QString shown = document.toPlainText();
    QCOMPARE(fragment.charFormat().anchorHref(), shown);
    QCOMPARE(shown, makerAddress);
    QVERIFY(QUrl(shown, QUrl::StrictMode).isValid());
    QVERIFY(shown.startsWith(QLatin1String("http")));

    QCOMPARE(address->textInteractionFlags(), Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse));
    QVERIFY(address->openExternalLinks());
}

// The address goes to the desktop's handler, and the dialog stays open.
void AboutDialogTest::clickingTheAddressOpensIt()
{
    UrlCatcher catcher;
    const QString scheme = QUrl(makerAddress).scheme();
    QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *address = child<QLabel>(&dialog, "addressLabel");
    const QPoint onLink(address->contentsRect().left() + 3, address->contentsRect().center().y());
    QTest::mouseClick(address, Qt::LeftButton, Qt::NoModifier, onLink);
    QDesktopServices::unsetUrlHandler(scheme);

    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(makerAddress)});
    QVERIFY(dialog.isVisible());
}

// The logo is an image to the eye and to a screen reader: no control to click or reach.
void AboutDialogTest::logoIsAPicture()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *logo = child<QLabel>(&dialog, "logoLabel");
    QCOMPARE(logo->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(logo->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    const QImage shown = logo->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(
        shown.convertToFormat(QImage::Format_ARGB32),
        QImage(QStringLiteral(":/new/prefix1/logo.png")).convertToFormat(QImage::Format_ARGB32));

    QAccessibleInterface *image = QAccessible::queryAccessibleInterface(logo);
    QVERIFY(image);
    QCOMPARE(image->role(), QAccessible::Graphic);
    QCOMPARE(image->text(QAccessible::Name), QStringLiteral("Corvane Report Viewer logo"));
    QCOMPARE(logo->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(logo, Qt::LeftButton);
    QVERIFY(QApplication::focusWidget() != logo);
    QVERIFY(dialog.isVisible());
}

void AboutDialogTest::ending_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "close";
}

// Every way out ends the modal run; nothing is accepted, there being nothing to accept.
void AboutDialogTest::ending()
{
    QFETCH(QString, way);

    AboutDialog dialog;
    bool handled = false;
    TestSupport::onNextModal(
        [&](QWidget *) {
            if (way == QLatin1String("ok"))
                QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
            else if (way == QLatin1String("escape"))
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        },
        &handled);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(handled);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(AboutDialogTest)
#include "tst_aboutdialog.moc"
