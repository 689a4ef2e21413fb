// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/nmea_line_buffer.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using qf::NmeaLineBuffer;

struct Step {
    QString chunk;
    QStringList lines;
    qsizetype pendingAfter;
};

TEST(NmeaLineBuffer, CutsChunksIntoTrimmedLines)
{
    const QString gga = QStringLiteral("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    const struct {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"sentence, CRLF and the start of the next one",
         {{gga + QStringLiteral("\r\n$GPR"), {gga}, 4}, {QStringLiteral("MC,1*00\n"), {QStringLiteral("$GPRMC,1*00")}, 0}}},
        {"only line ends", {{QStringLiteral("\r\n\r\n\n\r"), {}, 1}, {QStringLiteral("\n"), {}, 0}}},
        {"LF endings and blank lines", {{QStringLiteral("a\n\n  b \t\nc"), {QStringLiteral("a"), QStringLiteral("b")}, 1}}},
        {"no line feed keeps everything", {{QStringLiteral("$GPG"), {}, 4}, {QStringLiteral("GA"), {}, 6}}},
        {"a line split over three chunks",
         {{QStringLiteral("$A"), {}, 2}, {QStringLiteral("B,"), {}, 4}, {QStringLiteral("C\r"), {}, 6}, {QStringLiteral("\n"), {QStringLiteral("$AB,C")}, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NmeaLineBuffer buffer;
        for (const Step &s : c.steps) {
            EXPECT_EQ(buffer.append(s.chunk), s.lines);
            EXPECT_EQ(buffer.size(), s.pendingAfter);
        }
    }
}

TEST(NmeaLineBuffer, NeverHoldsMoreThanItsLimit)
{
    NmeaLineBuffer buffer;
    // 70,000 characters without a line feed, in chunks: the held text is dropped at the limit.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(buffer.append(QString(10000, u'x')).isEmpty());
        EXPECT_LE(buffer.size(), NmeaLineBuffer::kMaxChars);
    }
    EXPECT_EQ(buffer.size(), 10000);
    // What follows the drop is a line of its own, not glued to the discarded text.
    EXPECT_EQ(buffer.append(QStringLiteral("\n$GPRMC,1\n")), QStringList({QString(10000, u'x'), QStringLiteral("$GPRMC,1")}));

    // One chunk over the limit is dropped whole, and the held text with it.
    buffer.append(QStringLiteral("$GPG"));
    EXPECT_TRUE(buffer.append(QString(QString(NmeaLineBuffer::kMaxChars, u'y') + QStringLiteral("\n"))).isEmpty());
    EXPECT_EQ(buffer.size(), 0);
    // Exactly the limit is kept.
    EXPECT_TRUE(buffer.append(QString(NmeaLineBuffer::kMaxChars, u'z')).isEmpty());
    EXPECT_EQ(buffer.size(), NmeaLineBuffer::kMaxChars);
}

TEST(Utf8Decoding, StrictJoinsSplitCharactersAndFailsOnMalformedBytes)
{
    qf::Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.decode("$GP\xC3"), QStringLiteral("$GP"));
    EXPECT_EQ(decoder.decode("\xA9\n"), QString::fromUtf8("\xC3\xA9\n"));
    EXPECT_EQ(decoder.decode("ok\xFFmore"), std::nullopt);
    EXPECT_EQ(decoder.decode("fine"), std::nullopt);  // a failed stream stays failed
    decoder.reset();
    EXPECT_EQ(decoder.decode("fine"), QStringLiteral("fine"));

    EXPECT_EQ(qf::decodeUtf8Lenient("a\xFF" "b"), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    // Each chunk stands alone: a character split across two becomes replacement characters.
    EXPECT_EQ(qf::decodeUtf8Lenient("\xC3"), QString(QChar::ReplacementCharacter));
}

}  // namespace
