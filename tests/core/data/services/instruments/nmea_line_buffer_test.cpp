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

TEST(NmeaLineBuffer, LengthGuardDropsOnlyTheUnfinishedLine)
{
    NmeaLineBuffer buffer;
    // 70,000 characters without a line feed, in chunks: the unfinished line is dropped at the
    // limit, and so is the rest of it up to its line feed.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(buffer.append(QString(10000, u'x')).isEmpty());
        EXPECT_LE(buffer.size(), NmeaLineBuffer::kMaxChars);
    }
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.append(QStringLiteral("xx\n$GPRMC,1\n")), QStringList{QStringLiteral("$GPRMC,1")});
    EXPECT_EQ(buffer.overlongLines(), 1);

    // One chunk far over the limit made of good lines loses none of them.
    QString many;
    QStringList expected;
    for (int i = 0; i < 5000; ++i) {
        expected.append(QStringLiteral("$GPGGA,%1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47").arg(i, 6, 10, QLatin1Char('0')));
        many += expected.last() + QStringLiteral("\r\n");
    }
    ASSERT_GT(many.size(), 5 * NmeaLineBuffer::kMaxChars);
    EXPECT_EQ(buffer.append(many), expected);

    // An over-long line between good ones goes alone.
    EXPECT_EQ(buffer.append(QString(QStringLiteral("$A\n") + QString(NmeaLineBuffer::kMaxChars + 1, u'y') + QStringLiteral("\n$B\n"))),
              QStringList({QStringLiteral("$A"), QStringLiteral("$B")}));
    // Exactly the limit is kept.
    EXPECT_TRUE(buffer.append(QString(NmeaLineBuffer::kMaxChars, u'z')).isEmpty());
    EXPECT_EQ(buffer.size(), NmeaLineBuffer::kMaxChars);
}

TEST(NmeaLineBuffer, Utf8LinesAreDecodedOneByOne)
{
    NmeaLineBuffer buffer;
    // A character split across chunks is joined; a malformed line goes alone and is counted.
    EXPECT_EQ(buffer.appendUtf8("$GPGGA,1\n$GP\xC3"), QStringList{QStringLiteral("$GPGGA,1")});
    EXPECT_EQ(buffer.appendUtf8("\xA9\n$BAD\xFF,1\r\n$GPRMC,2\n"),
              QStringList({QString::fromUtf8("$GP\xC3\xA9"), QStringLiteral("$GPRMC,2")}));
    EXPECT_EQ(buffer.malformedLines(), 1);
    EXPECT_EQ(buffer.appendUtf8("\xC3\n$OK\n"), QStringList{QStringLiteral("$OK")});  // a truncated sequence
    EXPECT_EQ(buffer.malformedLines(), 2);

    EXPECT_EQ(qf::decodeUtf8Lenient("a\xFF" "b"), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    EXPECT_EQ(qf::decodeUtf8Lenient("\xC3"), QString(QChar::ReplacementCharacter));
}

}  // namespace
