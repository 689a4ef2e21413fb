// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of screens measure with: the process's processor time, a main loop run
// for a set time, and the paints and processor share of a window left alone.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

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

// Screens draw on the offscreen platform unless the caller names another.
inline void defaultToOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

struct IdlePaint {
    int firstPaints = 0;  // in the first half second
    double paintsPerSecond = 0;
    double cpuPercent = 0;  // of one processor, the whole process
};

// Runs the main loop for the first frames of a window just shown (half a second), then for
// `seconds` more, with `paints` counting the paints (set to 0 at each start).
inline IdlePaint measureIdlePaint(int &paints, double seconds)
{
    IdlePaint result;
    paints = 0;
    runFor(500);  // the first frames
    result.firstPaints = paints;
    paints = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(int(seconds * 1000));
    const double elapsed = double(wall.elapsed()) / 1000.0;
    result.paintsPerSecond = paints / elapsed;
    result.cpuPercent = 100.0 * (cpuSeconds() - cpu0) / elapsed;
    return result;
}

}  // namespace qf::bench
