// SPDX-License-Identifier: GPL-3.0-or-later
// Every line of the input through the sentence operations and the GNSS decoder; a decoded
// position must lie on the globe.
#include "core/data/services/instruments/gnss_position_parser.h"
#include "core/data/services/instruments/nmea_sentence.h"
#include "fuzz/fuzz_lines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    const GnssPositionParser parser;
    fuzz::forEachLine(data, size, [&](QByteArrayView line) {
        const auto parts = NmeaSentence::splitBody(NmeaSentence::stripToMarker(line, '!'));
        (void)NmeaSentence::checksumOk(parts.body, parts.checksum);
        if (NmeaSentence::isOwnShipVdo(line) && !NmeaSentence::isAisSentence(line))
            std::abort();
        if (const auto u = parser.parse(line)) {
            if (u->hasPosition != (u->lat && u->lon))
                std::abort();
            if ((u->lat && std::abs(*u->lat) > 90) || (u->lon && std::abs(*u->lon) > 180))
                std::abort();
            if (!u->hasPosition && !u->heading && !u->speedMps)
                std::abort();
        }
    });
    return 0;
}
