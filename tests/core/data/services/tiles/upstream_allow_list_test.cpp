// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/upstream_allow_list.h"

#include "core/utils/build_settings.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(UpstreamAllowList, AllowsOnlyWebUrlsOfListedHosts)
{
    UpstreamAllowList list;
    ASSERT_TRUE(list.addHost(QStringLiteral("tiles.example.org")));
    ASSERT_TRUE(list.addHost(QStringLiteral("127.0.0.1:8080")));
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://tiles.example.org/sst/1/0/0.png", true},
        {"http://TILES.example.org:9999/x", true},  // a bare host allows every port
        {"http://127.0.0.1:8080/a.png", true},
        {"http://127.0.0.1:8081/a.png", false},
        {"http://127.0.0.1/a.png", false},
        {"http://evil.example.org/x", false},
        {"http://tiles.example.org.evil.net/x", false},
        {"http://user@127.0.0.1:8080/x", true},  // the host is what is fetched
        {"file:///etc/passwd", false},
        {"ftp://tiles.example.org/x", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(list.allows(QString::fromLatin1(c.url)), c.allowed);
    }
    for (const char *bad : {"", "a b", "http://x/", "host:port", "user@host"})
        EXPECT_FALSE(list.addHost(QString::fromLatin1(bad))) << bad;
}

TEST(UpstreamAllowList, BuildSettingsNameExactOrigins)
{
    const UpstreamAllowList list = UpstreamAllowList::fromBuildSettings({QStringLiteral("127.0.0.1:5")});
    const QUrl temperature(QString::fromUtf8(build::kHostTemperature));
    EXPECT_TRUE(list.allows(QUrl(QString::fromUtf8(build::kHostTemperature) + QStringLiteral("/20260615/1/0/0.png"))));
    EXPECT_TRUE(list.allows(QStringLiteral("http://127.0.0.1:5/x")));
    QUrl otherPort = temperature;
    // port(80) yields 80 for a URL without a port. The plain port() would yield -1 there, and
    // adding 1 would give port 0.
    otherPort.setPort(temperature.port(80) + 1);
    EXPECT_FALSE(list.allows(otherPort));
}

}  // namespace
}  // namespace qf
