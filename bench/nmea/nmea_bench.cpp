// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of the test corpus decoded per second on one core. items_per_second is the figure.
#include "core/data/services/instruments/ais_parser.h"
#include "core/data/services/instruments/gnss_position_parser.h"
#include "core/data/services/instruments/nmea_sentence.h"
#include "core/utils/clock.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace qf;

// Returns either the AIS lines of the corpus or all the others, without empty lines. If the file
// cannot be opened the list is empty, and the benchmarks then report no items.
QList<QByteArray> corpusLines(bool ais)
{
    QFile file(QStringLiteral(QF_NMEA_CORPUS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty() && NmeaSentence::isAisSentence(line) == ais)
            out.append(line);
    }
    return out;
}

// One parser serves every iteration, so any state it keeps carries over from pass to pass. The
// rate counts the lines offered, including those that give no value.
template <typename Parser>
void decodeAll(benchmark::State &state, const QList<QByteArray> &lines, Parser &parser)
{
    qint64 decoded = 0;
    for (auto _ : state) {
        for (const QByteArray &line : lines)
            decoded += parser.parse(line).has_value();
    }
    benchmark::DoNotOptimize(decoded);
    state.SetItemsProcessed(state.iterations() * lines.size());
}

void aisSentences(benchmark::State &state)
{
    // The lines are read as an argument, before the timed loop starts.
    AisParser parser(Clock::system());
    decodeAll(state, corpusLines(true), parser);
}
BENCHMARK(aisSentences);

void classAPositionReports(benchmark::State &state)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : corpusLines(true)) {
        // The prefix fills indexes 0 to 11, the channel letter 12 and a comma 13, so line[14] is
        // the first payload character. There '1' to '3' stand for message types 1 to 3.
        if (line.startsWith("!AIVDM,1,1,,") && line.size() > 14 && line[14] >= '1' && line[14] <= '3')
            lines.append(line);
    }
    AisParser parser(Clock::system());
    decodeAll(state, lines, parser);
}
BENCHMARK(classAPositionReports);

void gnssSentences(benchmark::State &state)
{
    const GnssPositionParser parser;
    decodeAll(state, corpusLines(false), parser);
}
BENCHMARK(gnssSentences);

}  // namespace

BENCHMARK_MAIN();
