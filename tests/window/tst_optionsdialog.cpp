// The options dialog: what it shows from the store, what OK writes, that every other way out
// writes nothing, the file chooser, the path completion and its model.
#include "optionsdialog.h"
#include "filesystemmodel.h"
#include "preferences.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::child;

namespace {

// QSettings cannot be copied; the object is built directly in the caller's place. As a temporary
// it lasts for one expression, and a named one writes its changes out at the latest when it is
// destroyed.
QSettings store()
{
    return TestSupport::settingsStore();
}

// Runs the dialog modally; `handler` acts on it once it is up and must end it.
int runDialog(OptionsDialog &dialog, std::function<void(OptionsDialog *)> handler)
{
    // exec() does not return before the dialog ends, so the handler is arranged first and runs
    // inside exec()'s event loop. An unused handler gives a warning here, and the caller judges
    // the result code that is passed back.
    bool handled = false;
    TestSupport::onNextModal([&](QWidget *) { handler(&dialog); }, &handled);
    const int result = dialog.exec();
    if (!handled)
        qWarning("the options dialog was not handled");
    return result;
}

// Creates the parent folders first, as opening a file does not make them. The steps are chained,
// so the first one that fails gives false. The file is not made executable.
bool makeFile(const QString &path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write("#!/bin/sh\n") > 0;
}

} // namespace

// The tests drive the real dialog through its named child widgets and read the outcome back from
// the settings store, not from the dialog.
class OptionsDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too, so a row never sees the keys that an earlier one wrote.
    void init() { settings.clear(); }
    // The handlers capture locals of their test by reference, so none may be left waiting once the
    // test has returned.
    void cleanup() { TestSupport::stopDialogPolls(); }

    void form_data();
    void form();
    void tabOrderAndBuddy();

    void emptyStoreShowsDefaults();
    void storedValuesAreShown_data();
    void storedValuesAreShown();
    void okWritesEveryKeyAsEntered_data();
    void okWritesEveryKeyAsEntered();
    void leavingWithoutOkWritesNothing_data();
    void leavingWithoutOkWritesNothing();

    void selectFile_data();
    void selectFile();

    void completer();
    void modelDisplaysFullNativePaths_data();
    void modelDisplaysFullNativePaths();

private:
    TestSupport::IsolatedSettings settings;
};

// A row names a widget, one of its properties and the text expected there. An "&" marks the
// mnemonic and is part of the property's value, so a lost or moved mnemonic fails the row.
void OptionsDialogTest::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    QTest::newRow("group box") << "groupBox" << QByteArray("title") << "External Applications";
    QTest::newRow("browser label") << "httpLabel" << QByteArray("text") << "&Web Browser:";
    QTest::newRow("select file") << "httpSelectFileButton" << QByteArray("text")
                                 << "Select &File...";
    QTest::newRow("CSV group box") << "groupBox_2" << QByteArray("title") << "CSV Settings";
    QTest::newRow("header check") << "firstRowCheck" << QByteArray("text")
                                  << "First row contains header";
    QTest::newRow("semicolon") << "semicolonRadio" << QByteArray("text")
                               << "Use &semicolon ( ; ) as delimiter";
    QTest::newRow("comma") << "commaRadio" << QByteArray("text") << "Use &comma ( , ) as delimiter";
    QTest::newRow("OK") << "okButton" << QByteArray("text") << "&OK";
    QTest::newRow("Cancel") << "cancelButton" << QByteArray("text") << "&Cancel";
    QTest::newRow("window") << "OptionsDialog" << QByteArray("windowTitle") << "Options";
}

void OptionsDialogTest::form()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    OptionsDialog dialog;
    // findChild() searches the descendants and not the object itself, so the row for the dialog's
    // own title needs the first branch.
    QObject *object = dialog.objectName() == name ? &dialog : dialog.findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    QCOMPARE(object->property(property.constData()).toString(), text);
}

void OptionsDialogTest::tabOrderAndBuddy()
{
    OptionsDialog dialog;
    const QStringList order = {
        QStringLiteral("httpEdit"),      QStringLiteral("httpSelectFileButton"),
        QStringLiteral("firstRowCheck"), QStringLiteral("semicolonRadio"),
        QStringLiteral("commaRadio"),    QStringLiteral("okButton"),
        QStringLiteral("cancelButton")};
    // One round of the focus chain from the browser field, keeping the named widgets.
    auto *first = child<QLineEdit>(&dialog, "httpEdit");
    // The loop below starts at this widget and stops on coming back to it, so it must exist.
    QVERIFY(first);
    QStringList chain;
    QWidget *widget = first;
    // The focus chain is a ring that also runs through labels, boxes and the dialog. Keeping the
    // listed names leaves their relative order, and a widget missing from the ring would be
    // missing from the result.
    do {
        if (order.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first);
    QCOMPARE(chain, order);

    // Without the buddy, the label's mnemonic would have no field to move the focus to.
    QCOMPARE(child<QLabel>(&dialog, "httpLabel")->buddy(), first);
}

// init() has emptied the store, so the values seen here are the dialog's own defaults.
void OptionsDialogTest::emptyStoreShowsDefaults()
{
    OptionsDialog dialog;
    QCOMPARE(child<QLineEdit>(&dialog, "httpEdit")->text(), QStringLiteral("firefox"));
    QVERIFY(child<QCheckBox>(&dialog, "firstRowCheck")->isChecked());
    QVERIFY(child<QRadioButton>(&dialog, "semicolonRadio")->isChecked());
    QVERIFY(!child<QRadioButton>(&dialog, "commaRadio")->isChecked());
}

// `semicolon` is the choice expected on opening, `savedDelimiter` what the store holds after OK
// was pressed without any edit.
void OptionsDialogTest::storedValuesAreShown_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<bool>("headers");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("semicolon");
    QTest::addColumn<QString>("savedDelimiter");

    QTest::newRow("semicolon") << "/opt/web/browse" << true << ";" << true << ";";
    QTest::newRow("comma") << "C:/Tools/web.exe" << false << "," << false << ",";
    // The empty browser is a stored value and shows as empty; the default "firefox" stands in just
    // where the key is missing.
    QTest::newRow("tab shows as comma") << "" << true << "\t" << false << ",";
    QTest::newRow("bar shows as comma") << " spaced " << false << "|" << false << ",";
    // The whole stored text is compared, so "; " with its trailing space does not count as the
    // semicolon.
    QTest::newRow("semicolon with space") << "web" << true << "; " << false << ",";
}

// Any stored delimiter but ";" shows as the comma choice, and OK then turns it into ",".
void OptionsDialogTest::storedValuesAreShown()
{
    QFETCH(QString, browser);
    QFETCH(bool, headers);
    QFETCH(QString, delimiter);
    QFETCH(bool, semicolon);
    QFETCH(QString, savedDelimiter);

    {
        // The block ends before the dialog is built, so the values are written out by the time it
        // reads them.
        QSettings s = store();
        s.setValue(Preferences::httpApplicationKey, browser);
        s.setValue(Preferences::csvContainsHeadersKey, headers);
        s.setValue(Preferences::delimiterKey, delimiter);
    }
    OptionsDialog dialog;
    QCOMPARE(child<QLineEdit>(&dialog, "httpEdit")->text(), browser);
    QCOMPARE(child<QCheckBox>(&dialog, "firstRowCheck")->isChecked(), headers);
    QCOMPARE(child<QRadioButton>(&dialog, "semicolonRadio")->isChecked(), semicolon);
    QCOMPARE(child<QRadioButton>(&dialog, "commaRadio")->isChecked(), !semicolon);

    // OK is pressed with nothing touched, so a changed delimiter in the store, such as "|" turned
    // into ",", comes from saving the radio choice.
    const int result = runDialog(dialog, [](OptionsDialog *d) {
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(store().value(Preferences::delimiterKey).toString(), savedDelimiter);
    QCOMPARE(store().value(Preferences::httpApplicationKey).toString(), browser);
}

// With `edit` false the field is left alone and `typed` has no effect. `browser` and `delimiter`
// are the values expected in the store afterwards.
void OptionsDialogTest::okWritesEveryKeyAsEntered_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("headers");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("delimiter");

    // OK writes the defaults out even though nothing was changed, so the three keys exist from
    // then on.
    QTest::newRow("unchanged defaults") << false << "" << true << false << "firefox"
                                        << ";";
    QTest::newRow("forward slashes kept")
        << true << "/usr/local/bin/web browser" << false << true << "/usr/local/bin/web browser"
        << ",";
    // Typed text is stored with its slashes as they are, unlike a picked file, whose path is put
    // into native form.
    QTest::newRow("drive path kept")
        << true << "C:/Program Files/Web/web.exe" << true << false << "C:/Program Files/Web/web.exe"
        << ";";
    QTest::newRow("spaces not trimmed") << true << "  web  " << false << false << "  web  "
                                        << ";";
    QTest::newRow("empty kept") << true << "" << true << true << ""
                                << ",";
}

void OptionsDialogTest::okWritesEveryKeyAsEntered()
{
    QFETCH(bool, edit);
    QFETCH(QString, typed);
    QFETCH(bool, headers);
    QFETCH(bool, comma);
    QFETCH(QString, browser);
    QFETCH(QString, delimiter);

    OptionsDialog dialog;
    const int result = runDialog(dialog, [&](OptionsDialog *d) {
        if (edit) {
            auto *line = child<QLineEdit>(d, "httpEdit");
            // The field opens with "firefox" in it and typing inserts, so it is emptied first. In
            // the row "empty kept" nothing is typed after that and the empty text is what OK
            // saves.
            line->clear();
            QTest::keyClicks(line, typed);
            // Typing opens the completion popup; close it so it takes no clicks.
            if (QWidget *popup = line->completer()->popup(); popup->isVisible())
                popup->hide();
        }
        auto *check = child<QCheckBox>(d, "firstRowCheck");
        // A click toggles the box, so it is made just when the present state differs from the
        // wanted one.
        if (check->isChecked() != headers)
            QTest::mouseClick(check, Qt::LeftButton);
        // The semicolon is the default on an empty store, so its rows need no click.
        if (comma)
            QTest::mouseClick(child<QRadioButton>(d, "commaRadio"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(d, "okButton"), Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QSettings s = store();
    // Exactly the three keys checked below may be written; a further one would fail here.
    QCOMPARE(s.allKeys().size(), 3);
    QCOMPARE(s.value(Preferences::httpApplicationKey).toString(), browser);
    QCOMPARE(s.value(Preferences::csvContainsHeadersKey).toBool(), headers);
    QCOMPARE(s.value(Preferences::delimiterKey).toString(), delimiter);
}

void OptionsDialogTest::leavingWithoutOkWritesNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window closed") << "close";
}

void OptionsDialogTest::leavingWithoutOkWritesNothing()
{
    QFETCH(QString, way);

    {
        // The handler changes all three of these values, to "other", unchecked and the comma, so a
        // write of any one of them would show in the comparisons at the end.
        QSettings s = store();
        s.setValue(Preferences::httpApplicationKey, QStringLiteral("/opt/web"));
        s.setValue(Preferences::csvContainsHeadersKey, true);
        s.setValue(Preferences::delimiterKey, QStringLiteral(";"));
    }
    OptionsDialog dialog;
    const int result = runDialog(dialog, [&](OptionsDialog *d) {
        child<QLineEdit>(d, "httpEdit")->setText(QStringLiteral("other"));
        QTest::mouseClick(child<QCheckBox>(d, "firstRowCheck"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(d, "commaRadio"), Qt::LeftButton);
        if (way == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(d, "cancelButton"), Qt::LeftButton);
        else if (way == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->close();
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QSettings s = store();
    QCOMPARE(s.allKeys().size(), 3);
    QCOMPARE(s.value(Preferences::httpApplicationKey).toString(), QStringLiteral("/opt/web"));
    QCOMPARE(s.value(Preferences::csvContainsHeadersKey).toBool(), true);
    QCOMPARE(s.value(Preferences::delimiterKey).toString(), QStringLiteral(";"));
}

void OptionsDialogTest::selectFile_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("picked") << true;
    QTest::newRow("cancelled") << false;
}

// The file dialog opens at the file the field names, and a picked file replaces the text.
void OptionsDialogTest::selectFile()
{
    QFETCH(bool, pick);

    QTemporaryDir dir;
    // The two files lie in different folders, so the start folder tells which path the chooser
    // went by. The chosen name has a space in it, which must come through whole.
    const QString current = dir.filePath(QStringLiteral("current/web"));
    const QString chosen = dir.filePath(QStringLiteral("chosen/other web"));
    QVERIFY(makeFile(current));
    QVERIFY(makeFile(chosen));

    OptionsDialog dialog;
    auto *line = child<QLineEdit>(&dialog, "httpEdit");
    line->setText(current);
    // The dialog is shown without exec(); the modal window the handler waits for is the file
    // chooser.
    dialog.show();

    QString startFolder;
    bool handled = false;
    TestSupport::onNextModal(
        [&](QWidget *widget) {
            auto *fileDialog = qobject_cast<QFileDialog *>(widget);
            // Any other window is closed so that the click below can return; startFolder then
            // stays empty and its comparison fails.
            if (!fileDialog) {
                widget->close();
                return;
            }
            // Read before a name is typed, while the chooser still shows the folder it opened
            // with.
            startFolder = fileDialog->directory().absolutePath();
            if (!pick) {
                QTest::keyClick(fileDialog, Qt::Key_Escape);
                return;
            }
            TestSupport::typeIntoFileDialog(fileDialog, chosen);
        },
        &handled);
    // The click returns after the chooser has ended, so the handler was set up before it and the
    // results can be checked directly afterwards.
    QTest::mouseClick(child<QPushButton>(&dialog, "httpSelectFileButton"), Qt::LeftButton);

    QVERIFY(handled);
    QCOMPARE(startFolder, QFileInfo(current).absolutePath());
    // A picked path is shown with native separators, backslashes on Windows. After Escape the
    // field keeps its text, which was set without conversion.
    QCOMPARE(line->text(), pick ? QDir::toNativeSeparators(chosen) : current);
}

void OptionsDialogTest::completer()
{
    OptionsDialog dialog;
    QCompleter *completer = child<QLineEdit>(&dialog, "httpEdit")->completer();
    QVERIFY(completer);
    // The dialog owns the completer and the completer owns the model, so both go when the dialog
    // is destroyed.
    QCOMPARE(completer->parent(), &dialog);
    QCOMPARE(completer->maxVisibleItems(), 10);
    // dynamic_cast finds the class even if it has no Q_OBJECT macro, which qobject_cast would
    // need.
    auto *model = dynamic_cast<FileSystemModel *>(completer->model());
    QVERIFY(model);
    QCOMPARE(model->parent(), completer);
    QCOMPARE(model->rootPath(), QString());
}

void OptionsDialogTest::modelDisplaysFullNativePaths_data()
{
    QTest::addColumn<QString>("relative"); // to a temporary folder; "/" is the file system root
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    // "@" + relative: that entry's full native path; "=": what QFileSystemModel itself gives.
    QTest::addColumn<QString>("expected");

    QTest::newRow("folder") << "tools" << 0 << int(Qt::DisplayRole) << "@tools";
    QTest::newRow("file") << "tools/web" << 0 << int(Qt::DisplayRole) << "@tools/web";
    // The root's path is nothing but the separator, which the rule removes.
    QTest::newRow("root") << "/" << 0 << int(Qt::DisplayRole) << "";
    // The full path belongs to the display role; the edit role goes on giving the bare name.
    QTest::newRow("edit role keeps the name") << "tools/web" << 0 << int(Qt::EditRole) << "web";
    // The wording of the type column comes from Qt and the system, so the row compares with a
    // plain model and not with a fixed text.
    QTest::newRow("type column") << "tools" << 2 << int(Qt::DisplayRole) << "=";
}

void OptionsDialogTest::modelDisplaysFullNativePaths()
{
    QFETCH(QString, relative);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // Creating the file creates the folder "tools" on the way, so both entries named by the rows
    // exist.
    QVERIFY(makeFile(dir.filePath(QStringLiteral("tools/web"))));
    const QString path = relative == QLatin1String("/") ? QDir::rootPath() : dir.filePath(relative);
    // For "@tools/web" the mark is cut off and the rest becomes the full path below the temporary
    // folder, in native form. It can be worked out only here, since the folder is new in each run.
    if (expected.startsWith(QLatin1Char('@')))
        expected = QDir::toNativeSeparators(dir.filePath(expected.mid(1)));

    FileSystemModel model;
    model.setRootPath(QString());
    const QModelIndex index = model.index(path, column);
    // An invalid index gives empty data, which would pass for the right answer in the row "root".
    QVERIFY(index.isValid());
    if (expected == QLatin1String("=")) {
        // An index belongs to the model that made it, so the plain model looks up the same path
        // and column for itself.
        QFileSystemModel plain;
        plain.setRootPath(QString());
        expected = plain.index(path, column).data(role).toString();
        // Two empty texts would be equal and prove nothing.
        QVERIFY(!expected.isEmpty());
    }
    QCOMPARE(model.data(index, role).toString(), expected);
}

// Supplies main() with a QApplication; the include below brings in the meta-object code for the
// class defined in this file.
QTEST_MAIN(OptionsDialogTest)
#include "tst_optionsdialog.moc"
