#pragma once

#include <QTest>
#include <QWidget>

namespace TestSupport {

// Thrown by child() once it has failed the test.
struct MissingChild
{
};

template <class T> T *child(QWidget *window, const char *name)
{
    T *object = window->findChild<T *>(QString::fromLatin1(name));
    if (!object) {
        // Fails the test, then leaves it: there is nothing to go on with.
        QTest::qFail(qPrintable(QStringLiteral("no child %1 of type %2")
                                    .arg(QLatin1String(name),
                                         QLatin1String(T::staticMetaObject.className()))),
                     __FILE__, __LINE__);
        throw MissingChild();
    }
    return object;
}

} // namespace TestSupport
