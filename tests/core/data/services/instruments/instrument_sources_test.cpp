// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/instrument_config_store.h"
#include "core/data/services/instruments/nav_failover_matrix.h"
#include "core/data/services/instruments/nmea_source_config.h"
#include "core/utils/key_value_store.h"
#include "core/utils/ordered_json.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using Kind = NmeaDataKind;

// Fills in the endpoint fields of all three transports, so the result has a valid endpoint
// whichever one is chosen. Tests that need an invalid source clear a field afterwards. The source
// is enabled and keeps the default baud rate.
NmeaSourceConfig source(const char *id, NmeaTransport transport, QList<Kind> provides = allNmeaDataKinds())
{
    NmeaSourceConfig s;
    s.id = QString::fromLatin1(id);
    s.transport = transport;
    s.host = QStringLiteral("10.0.0.1");
    s.port = 10110;
    s.serialPort = QStringLiteral("/dev/ttyUSB0");
    s.provides = provides;
    return s;
}

// Takes the value of the parse result without checking it, so the text must be well-formed JSON.
OrderedJson json(const char *text)
{
    return OrderedJson::parse(QByteArrayView(text)).value();
}

TEST(NmeaSourceConfig, ReadsStoredSources)
{
    const auto full = NmeaSourceConfig::fromJson(json(R"({"id":"src_1","name":"Mast","transport":"serial",
        "enabled":false,"host":"h","port":2000,"serialPort":"/dev/ttyS1","baudRate":4800,
        "provides":["heading","position","heading","depth"],"antennaOffsetSternMeters":2,
        "antennaOffsetStarboardMeters":-0.5})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->transport, NmeaTransport::serial);
    EXPECT_FALSE(full->enabled);
    EXPECT_EQ(full->baudRate, 4800);
    // The repeated heading and the unknown kind are dropped, and the others keep the order in
    // which they were first named.
    EXPECT_EQ(full->provides, (QList<Kind>{Kind::heading, Kind::position}));
    EXPECT_EQ(full->antennaOffsetSternMeters, 2.0);
    EXPECT_EQ(full->antennaOffsetStarboardMeters, -0.5);
    EXPECT_EQ(NmeaSourceConfig::fromJson(full->toJson()), full);

    const auto bare = NmeaSourceConfig::fromJson(json(R"({"id":"src_2","transport":"carrier-pigeon","name":null})"));
    ASSERT_TRUE(bare);
    // An unknown transport name falls back to TCP and does not reject the source. The missing port
    // becomes 0 and the host is empty, so the source loads but has no valid endpoint.
    EXPECT_EQ(bare->transport, NmeaTransport::tcp);
    EXPECT_TRUE(bare->enabled);
    EXPECT_EQ(bare->host, QString());
    EXPECT_EQ(bare->port, 0);
    EXPECT_EQ(bare->baudRate, 38400);
    EXPECT_EQ(bare->provides, allNmeaDataKinds());
    EXPECT_FALSE(bare->hasValidEndpoint());

    // A list that yields no known kind means all kinds, whether it is empty, holds unknown names
    // or is not a list at all. This field is thus more lenient than the ones below.
    for (const char *provides : {R"([])", R"(["depth"])", R"("position")", R"([1,2])"}) {
        SCOPED_TRACE(provides);
        const QByteArray text = QByteArray(R"({"id":"x","provides":)") + provides + '}';
        EXPECT_EQ(NmeaSourceConfig::fromJson(json(text.constData()))->provides, allNmeaDataKinds());
    }
    // A value of the wrong type is not replaced by a default: none of these texts gives a source.
    // Even a port with a fraction is refused.
    for (const char *wrong : {R"({"id":5})", R"({"enabled":"yes"})", R"({"port":"10110"})",
                              R"({"port":10110.5})", R"({"antennaOffsetSternMeters":"2"})", R"([1])"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(NmeaSourceConfig::fromJson(json(wrong)));
    }
}

TEST(NmeaSourceConfig, WritesKeysInOrder)
{
    NmeaSourceConfig s = source("src_1", NmeaTransport::udp, {Kind::speed, Kind::position});
    s.name = QStringLiteral("Log");
    // The text is compared character by character, so the order of the keys, the form 0.0 for
    // offsets and the order of the provided kinds, here speed before position, all belong to the
    // stored format.
    EXPECT_EQ(s.toJson().toJson(),
              R"({"id":"src_1","name":"Log","transport":"udp","enabled":true,"host":"10.0.0.1","port":10110,)"
              R"("serialPort":"/dev/ttyUSB0","baudRate":38400,"provides":["speed","position"],)"
              R"("antennaOffsetSternMeters":0.0,"antennaOffsetStarboardMeters":0.0})");
}

TEST(NmeaSourceConfig, CopyKeepsIdentityAndSwitch)
{
    NmeaSourceConfig s = source("src_1", NmeaTransport::tcp);
    s.enabled = false;
    // Fields that are not named keep their values. The id and the enabled switch come from the
    // original, and the repeated kind is reduced to one, as it is on reading.
    const NmeaSourceConfig c = s.copyWith({.transport = NmeaTransport::udp, .port = 10112,
                                           .provides = QList<Kind>{Kind::ais, Kind::ais}});
    EXPECT_EQ(c.id, s.id);
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.transport, NmeaTransport::udp);
    EXPECT_EQ(c.port, 10112);
    EXPECT_EQ(c.host, s.host);
    EXPECT_EQ(c.provides, QList<Kind>{Kind::ais});
}

TEST(NmeaSourceConfig, EndpointsAndLabels)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // TCP needs a host and a port up to 65535, UDP needs only a port above 0, and serial needs a
    // path and a baud rate above 0. Labels are made for invalid sources too, so "h:65536" can
    // still be shown.
    const struct {
        NmeaTransport transport;
        const char *host, *serial;
        int port, baud;
        // The name is trimmed before use, and one made only of spaces counts as missing, so
        // displayLabel() falls back to the endpoint. transportEndpointLabel() pays no attention to
        // the name.
        const char *name;
        bool valid;
        QString display, transportLabel;
    } cases[] = {
        {NmeaTransport::tcp, "10.0.0.1", "", 10110, 1, "  ", true, QStringLiteral("10.0.0.1:10110"),
         QStringLiteral("TCP") + dot + QStringLiteral("10.0.0.1:10110")},
        {NmeaTransport::tcp, "", "", 10110, 1, " Mast ", false, QStringLiteral("Mast"), QStringLiteral("TCP")},
        {NmeaTransport::tcp, "h", "", 65536, 1, "", false, QStringLiteral("h:65536"), QStringLiteral("TCP") + dot + QStringLiteral("h:65536")},
        {NmeaTransport::udp, "", "", 10110, 1, "", true, QStringLiteral("UDP:10110"), QStringLiteral("UDP") + dot + QStringLiteral("10110")},
        {NmeaTransport::udp, "", "", 0, 1, "", false, QStringLiteral("UDP:0"), QStringLiteral("UDP")},
        {NmeaTransport::serial, "", "/dev/ttyS0", 0, 4800, "", true, QStringLiteral("/dev/ttyS0@4800"),
         QStringLiteral("SERIAL") + dot + QStringLiteral("/dev/ttyS0")},
        {NmeaTransport::serial, "", "", 0, 4800, "", false, QStringLiteral("@4800"), QStringLiteral("Serial")},
        {NmeaTransport::serial, "", "/dev/ttyS0", 0, 0, "", false, QStringLiteral("/dev/ttyS0@0"),
         QStringLiteral("SERIAL") + dot + QStringLiteral("/dev/ttyS0")},
    };
    for (const auto &c : cases) {
        NmeaSourceConfig s;
        s.transport = c.transport;
        s.host = QString::fromLatin1(c.host);
        s.serialPort = QString::fromLatin1(c.serial);
        s.port = c.port;
        s.baudRate = c.baud;
        s.name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.display.toStdString());
        EXPECT_EQ(s.hasValidEndpoint(), c.valid);
        EXPECT_EQ(s.displayLabel(), c.display);
        EXPECT_EQ(s.transportEndpointLabel(), c.transportLabel);
    }
}

// New sources are ranked serial, then TCP, then UDP, and sources of equal rank follow the source
// list. An order that already exists is changed as little as possible.
TEST(NavFailoverMatrix, EnsureSourcesRanksAndKeepsTheUsersOrder)
{
    const auto U = source("U", NmeaTransport::udp);
    const auto S = source("S", NmeaTransport::serial);
    const auto T = source("T", NmeaTransport::tcp);
    const auto T2 = source("T2", NmeaTransport::tcp);
    auto off = source("OFF", NmeaTransport::tcp);
    off.enabled = false;
    auto broken = source("B", NmeaTransport::tcp);
    // Without a host this TCP source has no valid endpoint and loses its place in the order. The
    // disabled source above keeps its place, so switching it on again restores the user's choice.
    broken.host.clear();
    const auto P = source("P", NmeaTransport::serial, {Kind::position});
    const QStringList none;
    // In the newcomer row the stored order is U, S. T ranks above UDP, so it goes in before U, the
    // first entry of worse rank, and gives T, U, S. The existing entries are not sorted, even
    // though S ranks above both.
    const struct {
        const char *what;
        QList<NmeaSourceConfig> sources;
        QStringList old, position, heading;
    } cases[] = {
        {"empty start", {U, S, T}, none, {"S", "T", "U"}, {"S", "T", "U"}},
        {"newcomer before the first worse rank", {U, S, T}, {"U", "S"}, {"T", "U", "S"}, {"S", "T", "U"}},
        {"ties keep list order", {T, T2}, none, {"T", "T2"}, {"T", "T2"}},
        {"user order kept", {T, T2}, {"T2", "T"}, {"T2", "T"}, {"T", "T2"}},
        {"unknown, repeated and device ids dropped", {T, U}, {"device_location", "U", "gone", "U", "T"},
         {"U", "T"}, {"T", "U"}},
        {"switched off keeps its place, invalid leaves", {T, off, broken}, {"OFF", "B", "T"}, {"OFF", "T"}, {"T", "OFF"}},
        {"kinds", {T, P}, none, {"P", "T"}, {"T"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NavFailoverMatrix m;
        // Only the position order starts from stored ids. Heading and speed start empty and are
        // ranked afresh, which is why both are compared with the same list.
        m.positionOrder = c.old;
        const NavFailoverMatrix e = m.ensureSources(c.sources);
        EXPECT_EQ(e.positionOrder, c.position);
        EXPECT_EQ(e.headingOrder, c.heading);
        EXPECT_EQ(e.speedOrder, c.heading);
        // A second pass over the same sources must change nothing, so calling this on every load
        // or edit cannot shift the order.
        EXPECT_EQ(e.ensureSources(c.sources), e);
    }
}

TEST(NavFailoverMatrix, Json)
{
    const auto m = NavFailoverMatrix::fromJson(json(R"({"positionOrder":["a",1,"b"],"headingOrder":"a"})"));
    // The number in the array is skipped and the strings around it stay in order. A value that is
    // not an array gives an empty order, and a root that is not an object gives an empty matrix.
    EXPECT_EQ(m.positionOrder, (QStringList{"a", "b"}));
    EXPECT_TRUE(m.headingOrder.isEmpty());
    EXPECT_TRUE(m.speedOrder.isEmpty());
    EXPECT_EQ(m.toJson().toJson(), R"({"positionOrder":["a","b"],"headingOrder":[],"speedOrder":[]})");
    EXPECT_EQ(NavFailoverMatrix::fromJson(json("[1]")), NavFailoverMatrix());
}

TEST(InstrumentConfigStore, LoadsMigratesAndSaves)
{
    const QByteArray tcp = R"({"id":"src_1","transport":"tcp","host":"10.0.0.5","port":2000})";
    const QByteArray udp = R"({"id":"src_2","transport":"udp","port":10112})";
    // In the first row the number and the entry without an id are skipped one by one. The stored
    // order names only src_2, and src_1 goes before it because TCP ranks above UDP. In the row
    // with the wrong field type, however, one bad entry discards the whole list, src_1 included.
    const struct {
        const char *what;
        // The legacy host and port are used when the source list is missing or is not an array.
        // They become a single TCP source, but only if the host is not empty and the port is not
        // 0.
        std::optional<QString> sources, matrix, legacyHost;
        std::optional<qint64> legacyPort;
        QStringList ids, position;
    } cases[] = {
        {"stored list and matrix", QString::fromLatin1("[" + tcp + ",7," + udp + R"(,{"name":"no id"}])"),
         QStringLiteral(R"({"positionOrder":["src_2"]})"), std::nullopt, std::nullopt, {"src_1", "src_2"}, {"src_1", "src_2"}},
        {"damaged matrix", QString::fromLatin1("[" + udp + "]"), QStringLiteral("{"), std::nullopt, std::nullopt,
         {"src_2"}, {"src_2"}},
        {"legacy source", std::nullopt, std::nullopt, QStringLiteral("192.168.1.20"), 10110, {"src_primary"}, {"src_primary"}},
        {"damaged list migrates", QStringLiteral("{}"), std::nullopt, QStringLiteral("h"), 1, {"src_primary"}, {"src_primary"}},
        {"wrong field type", QString::fromLatin1("[" + tcp + R"(,{"id":"x","port":"1"}])"), std::nullopt,
         std::nullopt, std::nullopt, {}, {}},
        {"legacy port 0", std::nullopt, std::nullopt, QStringLiteral("h"), 0, {}, {}},
        {"legacy without host", std::nullopt, std::nullopt, QStringLiteral(""), 10110, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each row, so no key from an earlier row can influence the next.
        MemoryKeyValueStore store;
        if (c.sources)
            store.setString(InstrumentConfigStore::kSourcesKey, *c.sources);
        if (c.matrix)
            store.setString(InstrumentConfigStore::kMatrixKey, *c.matrix);
        if (c.legacyHost)
            store.setString(InstrumentConfigStore::kLegacyHostKey, *c.legacyHost);
        if (c.legacyPort)
            store.setInt(InstrumentConfigStore::kLegacyPortKey, *c.legacyPort);

        const InstrumentConfig config = InstrumentConfigStore::load(store);
        // No row sets this key, so the value seen here was written by load() itself.
        EXPECT_EQ(store.getBool(InstrumentConfigStore::kEnabledKey), true);
        QStringList ids;
        for (const auto &s : config.sources)
            ids.append(s.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(config.matrix.positionOrder, c.position);
        // Loading writes nothing else back, and the older keys stay.
        EXPECT_EQ(store.getString(InstrumentConfigStore::kSourcesKey), c.sources);
        EXPECT_EQ(store.getString(InstrumentConfigStore::kLegacyHostKey), c.legacyHost);

        // Only rows that set both legacy keys end with this id, so reading the two optionals below
        // is valid.
        if (ids == QStringList{"src_primary"}) {
            const NmeaSourceConfig &s = config.sources.first();
            EXPECT_EQ(s.name, QStringLiteral("NMEA"));
            EXPECT_EQ(s.transport, NmeaTransport::tcp);
            EXPECT_EQ(s.host, *c.legacyHost);
            EXPECT_EQ(s.port, *c.legacyPort);
            EXPECT_EQ(s.provides, allNmeaDataKinds());
        }
        // Saving and loading again must give an equal configuration. That includes migrated
        // sources, which existed only as the older keys until now.
        ASSERT_TRUE(InstrumentConfigStore::save(store, config));
        const InstrumentConfig again = InstrumentConfigStore::load(store);
        EXPECT_EQ(again.sources, config.sources);
        EXPECT_EQ(again.matrix, config.matrix);
    }

    MemoryKeyValueStore failing;
    // With failing writes, save() has to report false and not pretend that the configuration was
    // stored.
    failing.setFailWrites(true);
    EXPECT_FALSE(InstrumentConfigStore::save(failing, {}));
}

}  // namespace
}  // namespace qf
