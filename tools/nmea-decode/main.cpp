// SPDX-License-Identifier: GPL-3.0-or-later
// Reads NMEA 0183 lines on standard input and writes one JSON object per line that decodes:
//   AIS:  {"kind":"ais", the vessel record's fields by name, absent ones left out,
//          "eta" in ISO 8601 UTC, no "lastUpdated"}
//   GNSS: {"kind":"gnss","type":"RMC", lat, lon, heading, speedMps as decoded}
// Lines that decode to nothing print nothing. Exit status 0, or 1 on a read or write error.
#include "core/data/services/instruments/ais_parser.h"
#include "core/data/services/instruments/gnss_position_parser.h"
#include "core/data/services/instruments/nmea_sentence.h"
#include "core/data/services/instruments/vessel_json.h"
#include "core/utils/clock.h"
#include "core/utils/number_text.h"
#include "core/utils/ordered_json.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace qf;

// One output object: {"kind":...} with the members added while it lives.
class JsonLine : public JsonMembers {
public:
    JsonLine(QByteArray &out, const char *kind) : JsonMembers(out.append("{\"kind\":\"").append(kind).append('"')), m_out(out) {}
    ~JsonLine() { m_out.append("}\n"); }

private:
    QByteArray &m_out;
};

void writeVessel(QByteArray &out, const VesselData &v)
{
    appendVesselJson(out, v);
    out.append('\n');
}

void writeNav(QByteArray &out, QByteArrayView line, const OwnShipNavUpdate &u)
{
    JsonLine j(out, "gnss");
    // The parser accepted the line, so the address stands at the start of the stripped text.
    j.raw("type", NmeaSentence::stripToMarker(line, '$').sliced(3, 3));
    j.optional("lat", u.lat);
    j.optional("lon", u.lon);
    j.optional("heading", u.heading);
    j.optional("speedMps", u.speedMps);
}

bool flush(QByteArray &out)
{
    const bool ok = std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size());
    out.clear();
    return ok;
}

}  // namespace

int main()
{
    AisParser ais(Clock::system());
    const GnssPositionParser gnss;
    QByteArray out;
    out.reserve(1 << 17);
    std::vector<char> buffer(1 << 20);
    size_t kept = 0;  // bytes of an unfinished line at the start of the buffer
    bool ok = true;

    auto decode = [&](QByteArrayView line) {
        if (NmeaSentence::isAisSentence(line)) {
            if (const auto v = ais.parse(line))
                writeVessel(out, *v);
        } else if (const auto u = gnss.parse(line)) {
            writeNav(out, line, *u);
        }
        if (out.size() > (1 << 16))
            ok = flush(out) && ok;
    };

    for (;;) {
        if (kept == buffer.size())
            buffer.resize(buffer.size() * 2);  // a line longer than the buffer
        const size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, stdin);
        const size_t end = kept + got;
        size_t start = 0;
        for (;;) {
            const void *nl = std::memchr(buffer.data() + start, '\n', end - start);
            if (!nl)
                break;
            const size_t at = size_t(static_cast<const char *>(nl) - buffer.data());
            decode(QByteArrayView(buffer.data() + start, qsizetype(at - start)));
            start = at + 1;
        }
        if (got == 0) {
            if (start < end)
                decode(QByteArrayView(buffer.data() + start, qsizetype(end - start)));
            break;
        }
        std::memmove(buffer.data(), buffer.data() + start, end - start);
        kept = end - start;
    }
    ok = flush(out) && ok;
    ok = !std::ferror(stdin) && std::fflush(stdout) == 0 && ok;
    return ok ? 0 : 1;
}
