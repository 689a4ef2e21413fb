// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <vector>

namespace qf {

class Clock;

// Turns received AIS encapsulation sentences (VDM from other stations, VDO from the own
// transponder) into vessel reports. Decodes message types 1, 2, 3, 5, 18 and 24 with the bit
// layouts of ITU-R M.1371; everything else, and every malformed line, yields none.
//
// Its only state is the table of pending fragments of multi-sentence messages, keyed by the
// source the line came from, the address field, the channel and the sequential identifier, so
// two receivers that reuse a sequential identifier never splice one message from both.
class AisParser {
public:
    explicit AisParser(const Clock &clock);

    // `source` names the link the line came from; lines without one share a single key space.
    std::optional<VesselData> parse(QByteArrayView line, QStringView source = {});
    void clearBuffers();
    qsizetype pendingMessages() const { return qsizetype(m_pending.size()); }

    // Pending messages beyond this many are dropped together when the next fragment arrives.
    static constexpr qsizetype kMaxPending = 32;
    // Fragments of one message at most; a larger announced count is refused.
    static constexpr int kMaxFragments = 9;

private:
    struct MultipartBuffer {
        int total = 0;
        std::map<long long, QByteArray> parts;
        int fillBits = 0;

        void add(long long number, QByteArrayView payload, int fill);
        bool isComplete() const { return qsizetype(parts.size()) == total; }
        QByteArray payload() const;
    };
    struct Pending {
        QString source;
        QByteArray key;
        MultipartBuffer buffer;
    };

    std::optional<VesselData> decodePayload(QByteArrayView payload, int fillBits) const;

    const Clock *const m_clock;
    std::vector<Pending> m_pending;  // in insertion order
};

}  // namespace qf
