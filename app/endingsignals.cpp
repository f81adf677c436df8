#include "endingsignals.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler's end of the pair, and the window thread's. A signal handler may do next to
// nothing safely: it writes one byte, and the window's thread reads it in its event loop.
int signalEnd = -1;
int readEnd = -1;

extern "C" void noteSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pair already holds a signal that has not been read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(signalEnd, &byte, 1);
    errno = saved;
}

bool prepare(int descriptor)
{
    return ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0
           && ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK) == 0;
}

void drain()
{
    char bytes[64];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

void catchSignal(int number)
{
    struct sigaction previous;
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

void endOnTerminationSignals()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || !prepare(pair[0])
        || !prepare(pair[1])) {
        qWarning() << "SIGTERM, SIGHUP and SIGINT end the viewer at once, its scratch folder left:"
                   << std::strerror(errno);
        return;
    }
    signalEnd = pair[0];
    readEnd = pair[1];
    auto *notifier =
        new QSocketNotifier(readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    // quit() closes every window as File > Exit closes the main one, a modal box first, and
    // ends the event loops once they are closed.
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        drain();
        QCoreApplication::quit();
    });
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        catchSignal(number);
}

#else

void endOnTerminationSignals() {}

#endif
