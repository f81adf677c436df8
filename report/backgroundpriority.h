#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

// The workers' threads (and those of the ranges they read) run at a lower priority than the
// window's, so that the window still repaints at once while a report keeps every core busy.
// Linux gives each thread a niceness of its own; raising it needs no privilege.
inline void lowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
#endif
}
