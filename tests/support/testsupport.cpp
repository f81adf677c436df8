#include "testsupport.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace TestSupport {

namespace {

void pollFor(std::function<QWidget *()> find, std::function<void(QWidget *)> handler,
             bool *handled, int remainingMs)
{
    if (handled)
        *handled = false;
    QTimer::singleShot(10, qApp, [=] {
        if (QWidget *widget = find(); widget && widget->isVisible()) {
            if (handled)
                *handled = true;
            handler(widget);
        } else if (remainingMs > 0) {
            pollFor(find, handler, handled, remainingMs - 10);
        }
    });
}

} // namespace

void onNextModal(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    pollFor([] { return QApplication::activeModalWidget(); }, std::move(handler), handled,
            timeoutMs);
}

void onNextMessageBox(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    pollFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
            std::move(handler), handled, timeoutMs);
}

void onNextPopup(std::function<void(QWidget *)> handler, bool *handled, int timeoutMs)
{
    pollFor([] { return QApplication::activePopupWidget(); }, std::move(handler), handled,
            timeoutMs);
}

void answerNextFileDialog(const QString &path, bool *handled)
{
    onNextModal(
        [path](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                qWarning("the active modal widget is no file dialog");
                widget->close();
                return;
            }
            if (path.isEmpty()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            typeIntoFileDialog(dialog, path);
        },
        handled);
}

void typeIntoFileDialog(QWidget *dialog, const QString &path)
{
    // The dialog drops the selections of earlier typed prefixes only while its name field has
    // the focus, which it gets once the dialog is the active window. Its window handle counts as
    // active as soon as its parent window is, so wait for the dialog itself.
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        qWarning("the file dialog did not become active");
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, path);
    QTest::keyClick(edit, Qt::Key_Return);
}

QList<QStringList> modelRows(QAbstractItemModel *model, int firstColumn)
{
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = firstColumn; c < model->columnCount(); ++c)
            row << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << row;
    }
    return rows;
}

QStringList headerTexts(const QAbstractItemModel *model, int firstColumn)
{
    QStringList texts;
    for (int c = firstColumn; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

void clickCell(QAbstractItemView *view, int row, int column, Qt::MouseButton button)
{
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, centre);
}

void openReport(QWidget *window, const QString &path)
{
    bool handled = false;
    answerNextFileDialog(path, &handled);
    auto *open = window->findChild<QAction *>(QStringLiteral("openDatabaseAction"));
    open->trigger();
    if (!handled)
        qWarning("the Open dialog did not come");
}

} // namespace TestSupport
