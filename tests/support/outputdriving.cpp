/*
 * Drives modal dialogs and context menus from inside the nested event loops they run in. A test
 * first builds a ModalScript or calls useMenu(), and then the action that opens the window blocks
 * while a callback answers it. The step functions return closures for such a script, while
 * applyPreferences() and useMenu() wrap the whole exchange of preparing, triggering and checking.
 * A step that meets the wrong kind of window logs a warning and closes it, so that the blocked
 * caller gets control back.
 */
#include "outputdriving.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace OutputDriving {

// Shared by the script and the callback held by its watch, so the callback has a reference of its
// own and needs no pointer to the ModalScript.
struct ModalScript::State
{
    QList<Step> steps;
    qsizetype next = 0;
    QStringList unexpected;
};

namespace {

QString describe(QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(": ")
                   + widget->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(widget))
        text += QStringLiteral(": ") + box->text();
    return text;
}

} // namespace

ModalScript::ModalScript(QList<Step> steps) : state(std::make_shared<State>())
{
    state->steps = std::move(steps);
    // Each dialog takes the next step; one more than the script knows is noted and closed.
    watch = std::make_unique<TestSupport::ModalWatch>([s = state](QWidget *widget) {
        if (s->next < s->steps.size()) {
            // The index moves on before the step runs, because a step can open a further dialog
            // while it is still working. With typeFileName() and clickYes() as steps, next is
            // already 1 while the name is typed, so the replace question reaches clickYes().
            s->steps.at(s->next++)(widget);
            return;
        }
        s->unexpected << describe(widget);
        // A dialog is rejected so that its caller sees it as cancelled; other widgets have no such
        // result and are just closed.
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->close();
    });
}

ModalScript::~ModalScript() = default;

bool ModalScript::finished() const
{
    // True as soon as the last step has been started, and true from the beginning for an empty
    // script.
    return state->next == state->steps.size();
}

QStringList ModalScript::unexpected() const
{
    return state->unexpected;
}

// The path is captured by value because the step runs later, when the caller's string may be gone.
// The name edit is looked up by the object name it has in Qt's own dialog, which a native dialog
// does not offer.
ModalScript::Step typeFileName(const QString &path)
{
    return [path](QWidget *widget) {
        auto *edit = widget->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!qobject_cast<QFileDialog *>(widget) || !edit) {
            qWarning("expected a file dialog, got %s", qPrintable(describe(widget)));
            widget->close();
            return;
        }
        TestSupport::typeIntoFileDialog(widget, path);
    };
}

ModalScript::Step cancelDialog()
{
    return [](QWidget *widget) { QTest::keyClick(widget, Qt::Key_Escape); };
}

ModalScript::Step clickYes()
{
    return [](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // A widget that is no message box and a box without a Yes button both end up as null here
        // and share the warning below.
        QAbstractButton *yes = box ? box->button(QMessageBox::Yes) : nullptr;
        if (!yes) {
            qWarning("expected a question, got %s", qPrintable(describe(widget)));
            widget->close();
            return;
        }
        QTest::mouseClick(yes, Qt::LeftButton);
    };
}

bool applyPreferences(QWidget *window, const QList<std::pair<QString, QVariant>> &values)
{
    {
        // The inner block ends the store's life before the dialog opens, and the QSettings
        // destructor writes out pending values.
        QSettings store = TestSupport::settingsStore();
        for (const auto &[key, value] : values)
            store.setValue(key, value);
    }
    // Has to exist before the action is triggered, since trigger() does not return while the
    // dialog runs modally.
    ModalScript script({[](QWidget *dialog) {
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton"));
        if (!ok) {
            qWarning("the options dialog has no OK button");
            dialog->close();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    }});
    window->findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
    return script.finished() && script.unexpected().isEmpty();
}

void rightClick(QAbstractItemView *view, QPoint position)
{
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, position);
    QContextMenuEvent request(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position),
                              Qt::NoModifier);
    // sendEvent() delivers at once, so a menu that is run with exec() has been answered before the
    // release below is sent.
    QApplication::sendEvent(viewport, &request);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, position);
}

QStringList menuEntries(QWidget *popup)
{
    QStringList entries;
    if (auto *menu = qobject_cast<QMenu *>(popup)) {
        const QList<QAction *> actions = menu->actions();
        for (const QAction *action : actions)
            entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return entries;
}

void clickMenuEntry(QWidget *popup, const QString &text)
{
    auto *menu = qobject_cast<QMenu *>(popup);
    if (!menu)
        return;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // The text must match exactly, including an ampersand that marks a shortcut key; the first
        // match is taken.
        if (!action->isSeparator() && action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return;
        }
    }
    qWarning("the menu has no entry %s", qPrintable(text));
    // Without this the menu would stay open and block the code that is waiting for its choice.
    menu->close();
}

// The handler is set up before the click, because the menu may block inside rightClick() until it
// is answered.
QStringList useMenu(QAbstractItemView *view, QPoint position, const QString &choice)
{
    QStringList entries;
    bool handled = false;
    TestSupport::onNextPopup(
        [&](QWidget *popup) {
            // Read before anything is chosen, since a choice closes the menu and its owner may
            // then delete it.
            entries = menuEntries(popup);
            if (choice.isEmpty())
                QTest::keyClick(popup, Qt::Key_Escape);
            else
                clickMenuEntry(popup, choice);
        },
        &handled);
    rightClick(view, position);
    if (!handled)
        qWarning("no menu came");
    return entries;
}

} // namespace OutputDriving
