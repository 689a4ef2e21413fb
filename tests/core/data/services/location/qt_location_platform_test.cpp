// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/qt_location_platform.h"

#include "core/data/services/location/own_location_service.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QGeoPositionInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

using test::runTask;
using test::waitUntil;

QByteArray withChecksum(const QByteArray &body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= static_cast<quint8>(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// A receiver on the loopback: every client gets the same RMC sentence every 100 ms.
class NmeaFeed {
public:
    NmeaFeed()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_clients << s;
        });
        QObject::connect(&m_timer, &QTimer::timeout, &m_server, [this] {
            const QByteArray line = withChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,150626,003.1,W");
            for (const auto &c : m_clients)
                if (c && c->state() == QAbstractSocket::ConnectedState)
                    c->write(line);
        });
        m_timer.start(100);
    }
    quint16 port() const { return m_server.serverPort(); }
    QVariantMap parameters() const
    {
        return {{QStringLiteral("nmea.source"), QStringLiteral("socket://127.0.0.1:%1").arg(port())}};
    }

private:
    QTcpServer m_server;
    QTimer m_timer;
    QList<QPointer<QTcpSocket>> m_clients;
};

void expectMunichSample(const PositionFix &fix)
{
    EXPECT_NEAR(fix.latitude, 48 + 7.038 / 60, 1e-9);
    EXPECT_NEAR(fix.longitude, 11 + 31.0 / 60, 1e-9);
    EXPECT_NEAR(fix.speed, 22.4 * 1852 / 3600, 1e-3);
    EXPECT_NEAR(fix.heading, 84.4, 1e-9);
    EXPECT_EQ(fix.timestamp, QDateTime(QDate(2026, 6, 15), QTime(12, 35, 19), Qt::UTC));
    EXPECT_FALSE(fix.mocked);
}

TEST(QtLocationPlatformTest, RecordsMapOntoFixesWithTheirNoneValues)
{
    const QDateTime at(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    QGeoPositionInfo bare(QGeoCoordinate(-33.5, 151.25), at);
    const auto plain = QtLocationPlatform::fromGeoPositionInfo(bare);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->latitude, -33.5);
    EXPECT_EQ(plain->longitude, 151.25);
    EXPECT_EQ(plain->timestamp, at);
    EXPECT_EQ(plain->heading, -1);
    EXPECT_EQ(plain->speed, 0);
    EXPECT_EQ(plain->altitude, 0);
    EXPECT_EQ(plain->accuracy, 0);

    QGeoPositionInfo full(QGeoCoordinate(1, 2, 30), at);
    full.setAttribute(QGeoPositionInfo::Direction, 270);
    full.setAttribute(QGeoPositionInfo::GroundSpeed, 4.5);
    full.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 8);
    full.setAttribute(QGeoPositionInfo::VerticalAccuracy, 12);
    full.setAttribute(QGeoPositionInfo::DirectionAccuracy, 3);
    const auto rich = QtLocationPlatform::fromGeoPositionInfo(full);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->heading, 270);
    EXPECT_EQ(rich->speed, 4.5);
    EXPECT_EQ(rich->accuracy, 8);
    EXPECT_EQ(rich->altitudeAccuracy, 12);
    EXPECT_EQ(rich->headingAccuracy, 3);
    EXPECT_EQ(rich->altitude, 30);

    EXPECT_FALSE(QtLocationPlatform::fromGeoPositionInfo(QGeoPositionInfo()));
    EXPECT_FALSE(QtLocationPlatform::fromGeoPositionInfo(QGeoPositionInfo(QGeoCoordinate(95, 0), at)));
    EXPECT_FALSE(QtLocationPlatform::fromGeoPositionInfo(QGeoPositionInfo(QGeoCoordinate(1, 2), QDateTime())));
}

TEST(QtLocationPlatformTest, AReceiverOnTheLoopbackFeedsStreamAndRequests)
{
    NmeaFeed feed;
    QtLocationPlatform platform(QStringLiteral("nmea"), feed.parameters());
    EXPECT_EQ(runTask(platform.isLocationServiceEnabled()), true);
    EXPECT_EQ(runTask(platform.checkPermission()), LocationAccess::whileInUse);
    EXPECT_EQ(runTask(platform.requestPermission()), LocationAccess::whileInUse);

    QList<PositionFix> fixes;
    QStringList errors;
    Subscription sub = platform.startUpdates(
        {}, [&](const PositionFix &f) { fixes << f; }, [&](const QString &e) { errors << e; });
    ASSERT_TRUE(waitUntil([&] { return !fixes.isEmpty(); }, 10000)) << errors.join('\n').toStdString();
    expectMunichSample(fixes.first());

    std::optional<PositionFix> current;
    try {
        current = runTask(platform.getCurrentPosition(5000), 10000);
    } catch (const std::exception &e) {
        FAIL() << e.what();
    }
    ASSERT_TRUE(current);
    expectMunichSample(*current);
    const auto known = runTask(platform.getLastKnownPosition());
    ASSERT_TRUE(known && *known);
    expectMunichSample(**known);

    sub.cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto heard = fixes.size();
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(fixes.size(), heard) << "a cancelled stream is silent";
}

TEST(QtLocationPlatformTest, AReceiverThatNeverAnswersEndsInAFailureWithinTheLimit)
{
    // A port with nobody listening on it.
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QtLocationPlatform platform(QStringLiteral("nmea"),
                                {{QStringLiteral("nmea.source"), QStringLiteral("socket://127.0.0.1:%1").arg(port)}});
    bool failed = false;
    auto tBody = [&]() -> QCoro::Task<void> {
        try {
            co_await platform.getCurrentPosition(300);
        } catch (const LocationPlatformError &) {
            failed = true;
        }
    };
    auto t = tBody();
    EXPECT_TRUE(waitUntil([&] { return failed; }, 5000));
}

TEST(QtLocationPlatformTest, NoLocationSourceMeansTheServiceIsOff)
{
    QtLocationPlatform platform(QStringLiteral("no-such-position-plugin"));
    EXPECT_EQ(runTask(platform.isLocationServiceEnabled()), false);
    QStringList errors;
    Subscription sub = platform.startUpdates({}, [](const PositionFix &) {}, [&](const QString &e) { errors << e; });
    EXPECT_FALSE(sub);
    EXPECT_EQ(errors.size(), 1);

    test::FakeClock clock;
    OwnLocationService service(platform, clock);
    EXPECT_EQ(runTask(service.ensureLocationPermission()), false);
    EXPECT_EQ(runTask(service.checkPermission()), LocationAccess::denied);
    EXPECT_EQ(runTask(service.getCurrentPosition()), std::optional<std::optional<PositionFix>>(std::in_place));
    ASSERT_TRUE(test::runVoidTask(service.startDeviceUpdates()));
    EXPECT_FALSE(service.deviceUpdatesActive());
}

}  // namespace
}  // namespace qf
