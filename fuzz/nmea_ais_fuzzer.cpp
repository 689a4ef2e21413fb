// SPDX-License-Identifier: GPL-3.0-or-later
// Every line of the input through one AIS parser, from two sources in turn so that fragments
// meet and miss each other; decoded reports must hold sane values and the pending table stays
// bounded.
#include "core/data/services/instruments/ais_parser.h"
#include "core/utils/clock.h"
#include "fuzz/fuzz_lines.h"

#include <cmath>
#include <cstdlib>

namespace {

class FixedClock final : public qf::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC); }
    qint64 monotonicMs() const override { return 0; }
    std::unique_ptr<qf::ClockTimer> createTimer() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    static const FixedClock clock;
    AisParser parser(clock);
    int n = 0;
    fuzz::forEachLine(data, size, [&](QByteArrayView line) {
        const auto v = parser.parse(line, (n++ % 3) ? QStringView() : QStringView(u"second"));
        if (parser.pendingMessages() > AisParser::kMaxPending + 1)
            std::abort();
        if (!v)
            return;
        if (v->mmsi < 0 || v->mmsi >= (1 << 30) || std::abs(v->lat) > 90 || std::abs(v->lon) > 180)
            std::abort();
        if ((v->sog && *v->sog > 102.2) || (v->heading && *v->heading > 510) || (v->draught && *v->draught > 25.5))
            std::abort();
        if (v->eta && !v->eta->isValid())
            std::abort();
        (void)v->toString();
        (void)v->merge(*v);
    });
    return 0;
}
