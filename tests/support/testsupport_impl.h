#pragma once

#include <QTest>
#include <QWidget>

namespace TestSupport {

template <class T> T *child(QWidget *window, const char *name)
{
    T *object = window->findChild<T *>(QString::fromLatin1(name));
    if (!object)
        qWarning("no child %s", name);
    return object;
}

} // namespace TestSupport
