// SPDX-License-Identifier: GPL-3.0-or-later
// A page that tries WebRTC gets no way out: no network candidate, and no packet leaves. Runs in
// a network namespace of its own (in_network_namespace.sh), whose one interface off loopback
// is a tun device this test reads, so what the engine sends is caught here and goes nowhere.
#include "app/ui/map/chart_web_engine.h"
#include "app/ui/map/loopback_request_interceptor.h"
#include "tests/support/test_util.h"
#include "tests/support/webview_util.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Takes the tun interface the namespace was given: its carrier comes up, so the engine sees a
// usable network, and every packet routed into it is read and counted here.
class TunCapture {
public:
    bool open(const char *name)
    {
        m_fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
        if (ioctl(m_fd, TUNSETIFF, &request) < 0)
            return false;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        return true;
    }
    ~TunCapture()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Each packet as "ip<protocol> <destination>".
    QStringList packets() const { return m_packets; }

    void drain()
    {
        unsigned char buffer[2048];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            // The kernel's own group reports when the carrier comes up are not the page's.
            static constexpr unsigned char kIgmp = 2;
            if (n >= 20 && (buffer[0] >> 4) == 4 && buffer[9] == kIgmp)
                continue;
            if (n >= 20 && (buffer[0] >> 4) == 4)
                m_packets << QStringLiteral("ip%1 %2.%3.%4.%5")
                                 .arg(buffer[9])
                                 .arg(buffer[16])
                                 .arg(buffer[17])
                                 .arg(buffer[18])
                                 .arg(buffer[19]);
            else
                m_packets << QStringLiteral("other");
        }
    }

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_packets;
};

TEST(ChartPageWebRtc, APageGetsNoCandidateAndSendsNothing)
{
    if (!qEnvironmentVariableIsSet("QF_PROBE_NAMESPACE"))
        GTEST_SKIP() << "runs only inside the namespace in_network_namespace.sh makes";
    TunCapture capture;
    ASSERT_TRUE(capture.open("t0"));

    // The offline chart's profile: the interceptor stays, and WebRTC has no UDP of its own.
    qf::LoopbackRequestInterceptor interceptor;
    QWebEngineProfile profile;
    profile.setUrlRequestInterceptor(&interceptor);
    QWebEnginePage page(&profile);
    ASSERT_TRUE(qf::test::loadHtml(page, QStringLiteral("<html><body>probe</body></html>"),
                                   QStringLiteral("http://127.0.0.1/")));
    const auto started = qf::test::evaluate(page, QStringLiteral(R"JS(
      window.__candidates = []; window.__done = false; window.__error = '';
      try {
        var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:192.0.2.1:3478'}]});
        pc.createDataChannel('probe');
        pc.onicecandidate = function (e) {
          if (e.candidate) window.__candidates.push(e.candidate.candidate); else window.__done = true;
        };
        pc.createOffer().then(function (offer) { return pc.setLocalDescription(offer); })
          .catch(function (e) { window.__error = String(e); window.__done = true; });
        'started';
      } catch (e) { window.__error = String(e); window.__done = true; 'failed'; }
    )JS"));
    ASSERT_TRUE(started);
    EXPECT_TRUE(qf::test::waitUntil(
        [&] { return qf::test::evaluate(page, QStringLiteral("window.__done")).value_or(false).toBool(); }, 30000))
        << "ICE gathering never ended";
    capture.drain();

    const QString candidates =
        qf::test::evaluate(page, QStringLiteral("JSON.stringify(window.__candidates)")).value_or(QVariant()).toString();
    const QJsonArray list = QJsonDocument::fromJson(candidates.toUtf8()).array();
    for (const auto &c : list) {
        // "candidate:<foundation> <component> <protocol> <priority> <address> <port> typ ..."
        const QString address = c.toString().section(QLatin1Char(' '), 4, 4);
        EXPECT_TRUE(address.startsWith(QLatin1String("127."))) << c.toString().toStdString();
    }
    EXPECT_TRUE(capture.packets().isEmpty()) << capture.packets().join(QLatin1String(", ")).toStdString();
    std::printf("candidates: %s; packets caught: %lld; page error: %s\n", qPrintable(candidates),
                static_cast<long long>(capture.packets().size()),
                qPrintable(qf::test::evaluate(page, QStringLiteral("window.__error")).value_or(QVariant()).toString()));
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the application starts its engine.
    qf::prepareWebEngineForChart();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
