#pragma once

#include "testsupport.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QAbstractItemView;
class QWidget;

// Helpers of the output tests: answering a chain of modal dialogs, setting the output
// preferences the way a user makes them take effect, and right-clicks that ask for a context
// menu as the platform does.
namespace OutputDriving {

// While it lives, hands each new modal widget to the next step, in order; nested dialogs (a
// question asked by a dialog a step is answering) reach the following step. A modal widget
// that comes when no step is left is noted in unexpected() and closed.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *)>;
    struct State;

    explicit ModalScript(QList<Step> steps);
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    bool finished() const; // every step has run
    QStringList unexpected() const;

private:
    std::shared_ptr<State> state;
    std::unique_ptr<TestSupport::ModalWatch> watch;
};

// Steps: type `path` into the name edit of Qt's own file dialog and press Return; press Escape;
// click the Yes button of a question box (the file dialog's "replace it?").
ModalScript::Step typeFileName(const QString &path);
ModalScript::Step cancelDialog();
ModalScript::Step clickYes();

// Writes the values to the settings store, then runs the real options dialog of `window` and
// presses its OK, so that the window reads them again. False when the dialog did not come.
bool applyPreferences(QWidget *window, const QList<std::pair<QString, QVariant>> &values);

// Right-button press on the view's viewport at `position`, then the mouse context-menu request
// that goes with it, then the release. Any menu shown for it has closed when this returns.
void rightClick(QAbstractItemView *view, QPoint position);

// The entries of a popup menu in order: action texts, "---" for a separator.
QStringList menuEntries(QWidget *popup);

// Clicks the popup menu's entry of that text.
void clickMenuEntry(QWidget *popup, const QString &text);

// Right-clicks and returns the entries of the menu that came, choosing `choice` in it (or
// closing it with Escape when empty). No menu gives an empty list.
QStringList useMenu(QAbstractItemView *view, QPoint position, const QString &choice = QString());

} // namespace OutputDriving
