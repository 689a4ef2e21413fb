// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of screens measure with: the process's processor time and a main loop run
// for a set time.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace qf::bench {

// Processor seconds used by the whole process so far.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the main loop for ms milliseconds, sleeping while nothing happens.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace qf::bench
