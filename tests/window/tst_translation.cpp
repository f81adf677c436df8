// The German translation as the viewer shows it. With the built translation, loaded as the program
// loads it, every text of the main window (form, column labels, status messages, file dialogs,
// message box) and of both dialogs is the catalogue's German, and Qt's own texts in them (dialog
// buttons and labels, shortcut names) are what Qt's German translation makes of them; without
// the file the source texts appear exactly.
#include "aboutdialog.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "optionsdialog.h"
#include "outputdriving.h"
#include "preferences.h"
#include "testsupport.h"
#include "translations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

using TestSupport::child;

namespace {

// Texts that are the same in German: the label "ID", the button "&OK" and the shortcuts, which
// keep their portable form so that they parse whatever the language.
const QStringList sameInGerman = {
    QStringLiteral("ID"),     QStringLiteral("&OK"),    QStringLiteral("Ctrl+Q"),
    QStringLiteral("Ctrl+F"), QStringLiteral("Ctrl+E"), QStringLiteral("Ctrl+C"),
    QStringLiteral("F5"),
};

// Widgets that show data rather than a text of the program: the maker's web address.
const QStringList dataWidgets = {QStringLiteral("addressLabel")};

// "%Ln" is a count with the locale's digit grouping.
const QRegularExpression placeholder(QStringLiteral("%L?(n|\\d)"));

// One text as the user sees it. Texts with the same scope share the keyboard for their
// mnemonics (the window with its menu bar, or one menu); texts without a mnemonic have none.
struct Shown
{
    QString place;
    QString text;
    QString scope;
};

// A text of Qt's own in a window of the program, with the translation context Qt takes it from.
struct QtShown
{
    QString place;
    QString context;
    QString text;
};

struct Recorder
{
    QList<Shown> shown;
    QList<QtShown> qtShown;
    // The translation files the run loaded.
    QString programFile;
    QString qtFile;

    void addQt(const QString &place, const char *context, const QString &text)
    {
        qtShown << QtShown{place, QLatin1String(context), text};
    }

    void add(const QString &place, const QString &text, const QString &scope = QString())
    {
        if (!text.isEmpty())
            shown << Shown{place, text, scope};
    }
};

// The source texts of each context in the translation source, and every entry that is not
// ready to ship: unfinished, empty, or with other placeholders than its source.
struct Catalogue
{
    QHash<QString, QStringList> sources;
    QStringList problems;
};

QStringList placeholders(const QString &text)
{
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    std::sort(found.begin(), found.end());
    return found;
}

Catalogue readCatalogue(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.problems << QStringLiteral("cannot read ") + path;
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context, source;
    bool numerus = false;
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
            catalogue.sources[context] << source;
        } else if (xml.name() == u"translation") {
            const QString where = context + QStringLiteral(": ") + source;
            if (!xml.attributes().value(QLatin1String("type")).isEmpty())
                catalogue.problems
                    << where + QStringLiteral(" is ")
                           + xml.attributes().value(QLatin1String("type")).toString();
            QStringList forms;
            if (numerus) {
                while (xml.readNextStartElement())
                    forms << xml.readElementText();
            } else {
                forms << xml.readElementText();
            }
            for (const QString &form : forms) {
                if (form.isEmpty())
                    catalogue.problems << where + QStringLiteral(" has no translation");
                else if (placeholders(form) != placeholders(source))
                    catalogue.problems << where + QStringLiteral(" changes placeholders: ") + form;
            }
        }
    }
    if (xml.hasError())
        catalogue.problems << path + QStringLiteral(": ") + xml.errorString();
    return catalogue;
}

QString translated(const QString &context, const QString &source, int count = -1)
{
    return QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                       nullptr, count);
}

// The German a shown source text must have: the translation of a source text, or of the template
// it was made from, filled with the German of its arguments (arguments that are no source texts,
// such as file names, stay). Empty when the shown text is neither.
std::optional<QString> expectedGerman(const QString &context, const QStringList &sources,
                                      const QString &shown, bool accessibleName = false)
{
    // A control named after its label: the label's text without its mnemonic and colon.
    const auto asName = [](QString text) {
        text.remove(u'&');
        if (text.endsWith(u':'))
            text.chop(1);
        return text.trimmed();
    };
    for (const QString &source : sources) {
        if (accessibleName && source.endsWith(u':') && asName(source) == shown)
            return asName(translated(context, source));
    }
    if (sources.contains(shown))
        return translated(context, shown);
    QStringList templates;
    for (const QString &source : sources) {
        if (source.contains(placeholder))
            templates << source;
    }
    // A message with four names would also fit the three-name template.
    std::stable_sort(templates.begin(), templates.end(), [](const QString &a, const QString &b) {
        return placeholders(a).size() > placeholders(b).size();
    });
    for (const QString &sourceTemplate : templates) {
        QString pattern;
        QStringList marks;
        qsizetype from = 0;
        for (auto it = placeholder.globalMatch(sourceTemplate); it.hasNext();) {
            const QRegularExpressionMatch mark = it.next();
            pattern +=
                QRegularExpression::escape(sourceTemplate.mid(from, mark.capturedStart() - from));
            pattern +=
                mark.captured(1) == u"n" ? QStringLiteral("([\\d.,]+)") : QStringLiteral("(.+?)");
            marks << mark.captured(1);
            from = mark.capturedEnd();
        }
        pattern += QRegularExpression::escape(sourceTemplate.mid(from));
        // Without a translation the English plural forms show: "1 row", "15 rows".
        pattern.replace(QStringLiteral("\\(s\\)"), QStringLiteral("(?:\\(s\\)|s)?"));
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(shown);
        if (!match.hasMatch())
            continue;
        int count = -1;
        QMap<int, QString> arguments;
        for (int i = 0; i < marks.size(); ++i) {
            if (marks.at(i) == u"n")
                count = match.captured(i + 1).remove(u',').remove(u'.').toInt();
            else
                arguments.insert(marks.at(i).toInt(), match.captured(i + 1));
        }
        QString german = translated(context, sourceTemplate, count);
        for (const QString &argument : std::as_const(arguments))
            german =
                german.arg(sources.contains(argument) ? translated(context, argument) : argument);
        return german;
    }
    return std::nullopt;
}

// How many mnemonics of one scope share a key with another.
int mnemonicClashes(const QStringList &texts)
{
    QHash<QChar, int> keys;
    for (const QString &text : texts) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < text.size())
            ++keys[text.at(at + 1).toLower()];
    }
    int clashes = 0;
    for (int users : std::as_const(keys))
        clashes += users - 1;
    return clashes;
}

// The tool tip Qt gives an action that has none of its own.
QString strippedText(QString text)
{
    return text.remove(QStringLiteral("...")).remove(QLatin1Char('&')).trimmed();
}

// What a form shows at rest: window title, labels, buttons, group boxes, menus, accessible
// names, and the texts, tips and shortcuts of its actions.
void formTexts(Recorder &recorder, QWidget *form)
{
    const QString windowScope = form->objectName();
    recorder.add(windowScope + QStringLiteral(" window title"), form->windowTitle());
    const QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (dataWidgets.contains(widget->objectName()))
            continue;
        const QString at = widget->objectName() + QLatin1Char(' ');
        if (auto *label = qobject_cast<QLabel *>(widget))
            recorder.add(at + QStringLiteral("text"), label->text(), windowScope);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            recorder.add(at + QStringLiteral("text"), button->text(), windowScope);
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            recorder.add(at + QStringLiteral("title"), box->title());
        recorder.add(at + QStringLiteral("accessible name"), widget->accessibleName());
        recorder.add(at + QStringLiteral("tool tip"), widget->toolTip());
    }
    const QList<QAction *> actions = form->findChildren<QAction *>();
    for (QAction *action : actions) {
        // A menu's own action carries its title; it has the name of its menu.
        const QString at =
            (action->objectName().isEmpty() ? action->parent()->objectName() : action->objectName())
            + QLatin1Char(' ');
        QString scope;
        const QList<QObject *> places = action->associatedObjects();
        for (QObject *place : places) {
            if (qobject_cast<QMenuBar *>(place))
                scope = windowScope;
            else if (qobject_cast<QMenu *>(place))
                scope = place->objectName();
        }
        recorder.add(at + QStringLiteral("text"), action->text(), scope);
        if (action->toolTip() != strippedText(action->text()))
            recorder.add(at + QStringLiteral("tool tip"), action->toolTip());
        recorder.add(at + QStringLiteral("status tip"), action->statusTip());
        recorder.add(at + QStringLiteral("shortcut"), action->shortcut().toString());
    }
}

// What a report puts on the main window: its title, the choosers, the titles of the visible
// columns, the field names of the detail tree and the status message.
void reportTexts(Recorder &recorder, QMainWindow *window, const QString &stage)
{
    const QString at = stage + QStringLiteral(": ");
    // The title goes on with the report's file name, which is no text of the program.
    recorder.add(at + QStringLiteral("window title"),
                 window->windowTitle().section(QStringLiteral(" - "), 0, 0));
    const QList<QComboBox *> choosers = window->findChildren<QComboBox *>();
    for (QComboBox *chooser : choosers) {
        for (int i = 0; i < chooser->count(); ++i)
            recorder.add(at + chooser->objectName() + QStringLiteral(" item"),
                         chooser->itemText(i));
    }
    const QList<QTableView *> tables = window->findChildren<QTableView *>();
    for (QTableView *table : tables) {
        for (int column = 0; table->model() && column < table->model()->columnCount(); ++column) {
            if (!table->isColumnHidden(column))
                recorder.add(at + table->objectName() + QStringLiteral(" column"),
                             table->model()->headerData(column, Qt::Horizontal).toString());
        }
    }
    auto *tree = child<QTreeWidget>(window, "detailTree");
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        recorder.add(at + QStringLiteral("detail field"), tree->topLevelItem(i)->text(0));
    recorder.add(at + QStringLiteral("status message"), window->statusBar()->currentMessage());
}

void fileDialogTexts(Recorder &recorder, QWidget *widget, const QString &stage)
{
    auto *dialog = qobject_cast<QFileDialog *>(widget);
    QVERIFY2(dialog, qPrintable(stage + QStringLiteral(": no file dialog")));
    recorder.add(stage + QStringLiteral(" dialog caption"), dialog->windowTitle());
    recorder.add(stage + QStringLiteral(" dialog filter"),
                 dialog->nameFilters().join(QStringLiteral(";;")));

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY2(buttons, qPrintable(stage + QStringLiteral(": no buttons")));
    const QList<QAbstractButton *> all = buttons->buttons();
    for (QAbstractButton *button : all) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            recorder.addQt(stage + QStringLiteral(" accept button"), "QFileDialog", button->text());
    }
    recorder.addQt(stage + QStringLiteral(" cancel button"), "QPlatformTheme",
                   buttons->button(QDialogButtonBox::Cancel)->text());
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        recorder.addQt(stage + u' ' + QLatin1String(name), "QFileDialog",
                       child<QLabel>(dialog, name)->text());
    for (const char *name : {"backButton", "forwardButton", "toParentButton", "newFolderButton",
                             "listModeButton", "detailModeButton"})
        recorder.addQt(stage + u' ' + QLatin1String(name), "QFileDialog",
                       child<QToolButton>(dialog, name)->toolTip());
}

// A session on a report: open it, press a row, group, export, close, and fail to open a file
// that has gone.
void mainWindowTexts(Recorder &recorder, const QString &folder)
{
    const QString report = folder + QStringLiteral("/report.cvr");
    const QString exported = folder + QStringLiteral("/export.csv");
    const QString gone = folder + QStringLiteral("/gone.cvr");
    QFile::remove(exported);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    formTexts(recorder, &window);
    // The menu writes shortcuts with the modifier names of the user's language.
    recorder.addQt(QStringLiteral("exit shortcut modifier"), "QShortcut",
                   child<QAction>(&window, "exitAction")
                       ->shortcut()
                       .toString(QKeySequence::NativeText)
                       .section(u'+', 0, 0));

    TestSupport::openReport(&window, report);
    QVERIFY(child<QComboBox>(&window, "filterComboBox")->count() > 0);
    reportTexts(recorder, &window, QStringLiteral("open"));
    TestSupport::clickCell(child<QTableView>(&window, "entryView"), 0, 1);
    QVERIFY(child<QTreeWidget>(&window, "detailTree")->topLevelItemCount() > 0);
    reportTexts(recorder, &window, QStringLiteral("row pressed"));
    child<QCheckBox>(&window, "groupEntryCheckBox")->click();
    TestSupport::waitUntilIdle(&window);
    QVERIFY(!window.statusBar()->currentMessage().isEmpty());
    reportTexts(recorder, &window, QStringLiteral("grouped"));

    {
        OutputDriving::ModalScript script({[&](QWidget *dialog) {
            fileDialogTexts(recorder, dialog, QStringLiteral("export"));
            TestSupport::answerNextFileDialog(exported);
        }});
        window.statusBar()->clearMessage();
        child<QAction>(&window, "exportReportAction")->trigger();
        TestSupport::waitUntilIdle(&window);
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u'\n')));
        QVERIFY(!window.statusBar()->currentMessage().isEmpty());
    }
    reportTexts(recorder, &window, QStringLiteral("exported"));
    const CsvReader::Result csv =
        CsvReader::read(TestSupport::fileBytes(exported), Preferences::defaultDelimiter.front());
    QVERIFY2(csv.ok() && !csv.rows.isEmpty(), qPrintable(csv.error));
    for (const QString &title : csv.rows.first())
        recorder.add(QStringLiteral("exported column"), title);

    child<QAction>(&window, "closeDatabaseAction")->trigger();
    reportTexts(recorder, &window, QStringLiteral("closed"));

    QFile goneFile(gone);
    QVERIFY(goneFile.open(QIODevice::WriteOnly));
    goneFile.close();
    OutputDriving::ModalScript script({
        [&](QWidget *dialog) {
            fileDialogTexts(recorder, dialog, QStringLiteral("open"));
            // The file goes once it is chosen, so the report cannot be opened.
            QObject::connect(qobject_cast<QFileDialog *>(dialog), &QFileDialog::fileSelected,
                             [gone] { QFile::remove(gone); });
            TestSupport::answerNextFileDialog(gone);
        },
        [&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            recorder.add(QStringLiteral("message box title"), box->windowTitle());
            recorder.add(QStringLiteral("message box text"), box->text());
            recorder.addQt(QStringLiteral("message box button"), "QPlatformTheme",
                           box->button(QMessageBox::Close)->text());
            box->button(QMessageBox::Close)->click();
        },
    });
    child<QAction>(&window, "openDatabaseAction")->trigger();
    TestSupport::waitUntilIdle(&window);
    QVERIFY(script.finished());
    QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u'\n')));
}

void optionsDialogTexts(Recorder &recorder, const QString &)
{
    OptionsDialog dialog;
    formTexts(recorder, &dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    OutputDriving::ModalScript script({[&](QWidget *fileDialog) {
        fileDialogTexts(recorder, fileDialog, QStringLiteral("browser"));
        OutputDriving::cancelDialog()(fileDialog);
    }});
    child<QPushButton>(&dialog, "httpSelectFileButton")->click();
    QVERIFY(script.finished());
    QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u'\n')));
}

void aboutDialogTexts(Recorder &recorder, const QString &)
{
    AboutDialog dialog;
    formTexts(recorder, &dialog);
}

using Scenario = void (*)(Recorder &, const QString &);

// Installed on the application for as long as it lives.
class Installed
{
public:
    explicit Installed(QTranslator *installed) : translator(installed)
    {
        QApplication::installTranslator(translator);
    }
    ~Installed() { QApplication::removeTranslator(translator); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;

private:
    QTranslator *translator;
};

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { TestSupport::stopDialogPolls(); }
    void catalogueIsReadyToShip();
    void shownTexts_data();
    void shownTexts();

private:
    Recorder run(Scenario scenario, const QString &startFolder);

    TestSupport::IsolatedSettings settings;
    QTemporaryDir folder;
    QTemporaryDir folderWithoutTranslation;
    // The catalogue's German and Qt's, loaded here on their own to say what the texts must be.
    QTranslator german;
    QTranslator qtGerman;
    Catalogue catalogue;
};

void TranslationTest::initTestCase()
{
    QVERIFY(folder.isValid());
    QVERIFY(TestSupport::writeReport(folder.filePath(QStringLiteral("report.cvr")),
                                     TestSupport::sampleRows()));
    QVERIFY(german.load(QStringLiteral(CVREPORT_GERMAN_QM)));
    QVERIFY(qtGerman.load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    catalogue = readCatalogue(QStringLiteral(CVREPORT_GERMAN_TS));
}

void TranslationTest::catalogueIsReadyToShip()
{
    QVERIFY2(catalogue.problems.isEmpty(), qPrintable(catalogue.problems.join(u'\n')));
}

void TranslationTest::shownTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<Scenario>("scenario");

    QTest::newRow("main window") << "MainWindow" << &mainWindowTexts;
    QTest::newRow("options dialog") << "OptionsDialog" << &optionsDialogTexts;
    QTest::newRow("about dialog") << "AboutDialog" << &aboutDialogTexts;
}

// Starts as the program does in `startFolder`: the translation there, else none (the folder for
// installed translations has none either, whatever the test's language).
Recorder TranslationTest::run(Scenario scenario, const QString &startFolder)
{
    // A report opened in one run would stand in the next one's File menu.
    settings.clear();
    const QString home = QDir::currentPath();
    QDir::setCurrent(startFolder);
    Translations translations;
    translations.load(folderWithoutTranslation.path());
    QDir::setCurrent(home);
    Recorder recorder;
    recorder.programFile = translations.programFile();
    recorder.qtFile = translations.qtFile();
    scenario(recorder, folder.path());
    return recorder;
}

void TranslationTest::shownTexts()
{
    QFETCH(QString, context);
    QFETCH(Scenario, scenario);

    const Recorder sourceRun = run(scenario, folderWithoutTranslation.path());
    if (QTest::currentTestFailed())
        return;
    const Recorder germanRun = run(scenario, QFileInfo(QStringLiteral(CVREPORT_GERMAN_QM)).path());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sourceRun.programFile, QString());
    QCOMPARE(sourceRun.qtFile, QString());
    QCOMPARE(germanRun.programFile, QStringLiteral("cvreport_tr.qm"));
    QVERIFY2(germanRun.qtFile.endsWith(QStringLiteral("/qtbase_de.qm")),
             qPrintable(germanRun.qtFile));
    const QList<Shown> &source = sourceRun.shown;
    const QList<Shown> &shownGerman = germanRun.shown;
    // Both runs show their texts in the same places; a text that is empty in German (a
    // shortcut that does not parse, say) is missing from its run.
    qsizetype same = 0;
    while (same < qMin(source.size(), shownGerman.size())
           && source.at(same).place == shownGerman.at(same).place)
        ++same;
    QVERIFY2(same == source.size() && same == shownGerman.size(),
             qPrintable(
                 QStringLiteral("missing or extra in German: ")
                 + (same < source.size() ? source.at(same).place : QStringLiteral("-"))
                 + QStringLiteral(" / ")
                 + (same < shownGerman.size() ? shownGerman.at(same).place : QStringLiteral("-"))));

    const Installed installed(&german);
    const QStringList sources = catalogue.sources.value(context);
    QHash<QString, QStringList> sourceScopes, germanScopes;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const Shown &shown = source.at(i);
        const QString &text = shownGerman.at(i).text;
        const std::optional<QString> expected = expectedGerman(
            context, sources, shown.text, shown.place.endsWith(QLatin1String("accessible name")));
        QVERIFY2(expected,
                 qPrintable(shown.place + QStringLiteral(": no source text: ") + shown.text));
        QVERIFY2(text == *expected,
                 qPrintable(shown.place + QStringLiteral(": \"") + text
                            + QStringLiteral("\" instead of \"") + *expected + u'"'));
        QVERIFY2(text != shown.text || sameInGerman.contains(shown.text),
                 qPrintable(shown.place + QStringLiteral(": untranslated: ") + text));
        QVERIFY2(text.count(u'&') == shown.text.count(u'&'),
                 qPrintable(shown.place + QStringLiteral(": mnemonic lost or added: ") + text));
        if (!shown.scope.isEmpty()) {
            sourceScopes[shown.scope] << shown.text;
            germanScopes[shown.scope] << text;
        }
    }
    for (auto it = sourceScopes.cbegin(); it != sourceScopes.cend(); ++it) {
        const QStringList &germanTexts = germanScopes.value(it.key());
        QVERIFY2(
            mnemonicClashes(germanTexts) <= mnemonicClashes(it.value()),
            qPrintable(it.key() + QStringLiteral(": ") + germanTexts.join(QStringLiteral(", "))));
    }

    // Qt's own texts: what Qt's German makes of the source run's text, and never that text.
    QCOMPARE(germanRun.qtShown.size(), sourceRun.qtShown.size());
    for (qsizetype i = 0; i < sourceRun.qtShown.size(); ++i) {
        const QtShown &shown = sourceRun.qtShown.at(i);
        QCOMPARE(germanRun.qtShown.at(i).place, shown.place);
        const QString expected =
            qtGerman.translate(shown.context.toUtf8().constData(), shown.text.toUtf8().constData());
        QVERIFY2(!expected.isEmpty() && expected != shown.text,
                 qPrintable(shown.place + QStringLiteral(": Qt has no German for ") + shown.text));
        QVERIFY2(germanRun.qtShown.at(i).text == expected,
                 qPrintable(shown.place + QStringLiteral(": \"") + germanRun.qtShown.at(i).text
                            + QStringLiteral("\" instead of \"") + expected + u'"'));
    }
}

QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
