// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/loopback_request_interceptor.h"

#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Tests the rule that keeps the map page's requests on the local machine, first as a plain
// function over a table of URLs and then inside a real web view. In the second test a page fetches
// from a local server, then from an outside address, and records both outcomes in window variables
// that the test polls.
TEST(LoopbackRequestInterceptor, AllowsOnlyLoopbackAndLocalSchemes)
{
    struct Row {
        const char *url;
        bool allowed;
    };
    const Row rows[] = {
        {"http://127.0.0.1:8080/tiles", true},   {"http://127.9.9.9/x", true},
        {"http://localhost/x", true},            {"http://[::1]:99/x", true},
        {"ws://127.0.0.1:1/x", true},            {"data:text/plain,hi", true},
        {"qrc:/page.html", true},                {"blob:http://127.0.0.1/uuid", true},
        {"https://api.mapbox.com/x", false},     {"http://10.0.0.1/x", false},
        {"http://192.168.1.1/x", false},         {"http://128.0.0.1/x", false},
        {"file:///etc/passwd", false},           {"http://localhost.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(qf::LoopbackRequestInterceptor::isAllowed(QUrl(QString::fromLatin1(r.url))), r.allowed);
    }
}

// The page may fetch from loopback; everything else never leaves the machine.
TEST(LoopbackRequestInterceptor, RealWebViewReachesOnlyLoopback)
{
    qf::test::FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const auto &) {
        auto r = qf::test::FakeHttpServer::text(200, "pong");
        // A server on another port than the page's base URL is another origin. Without this header
        // the browser would withhold the reply and window.local would never be set.
        r.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
        return r;
    });

    // The interceptor outlives the profile, and the profile the page.
    qf::LoopbackRequestInterceptor interceptor;
    QWebEngineProfile profile;
    profile.setUrlRequestInterceptor(&interceptor);
    QWebEnginePage page(&profile);
    // The outside fetch starts only after the local reply is stored. A failed local fetch also
    // ends in 'blocked', but then window.local stays undefined, so the combined string tells the
    // two cases apart.
    const QString html = QStringLiteral(
        "<html><body><script>"
        "window.result='pending';"
        "fetch('%1/ping').then(r=>r.text()).then(t=>{window.local=t;"
        "return fetch('http://198.51.100.7/x');}).then(()=>{window.result='leaked';},()=>{window.result='blocked';});"
        "</script></body></html>").arg(server.baseUrl());
    ASSERT_TRUE(qf::test::loadHtml(page, html, QStringLiteral("http://127.0.0.1/")));
    // The fetches finish some time after the page has loaded, so the result is polled until it
    // leaves 'pending'.
    const auto v = qf::test::evaluateUntil(page, QStringLiteral("window.result + '|' + window.local"),
                                           [](const QVariant &r) { return !r.toString().startsWith(QLatin1String("pending")); });
    ASSERT_TRUE(v);
    const QString result = v->toString();
    EXPECT_EQ(result, QStringLiteral("blocked|pong"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/ping")), 1);
    // Shows that the interceptor refused the request, since an unreachable address alone would
    // also make the fetch fail.
    EXPECT_GE(interceptor.blockedCount(), 1);
}

}  // namespace
