// SPDX-License-Identifier: GPL-3.0-or-later
// sample-upstream: every upstream service of the offline configuration on one loopback port.
#include "core/utils/build_settings.h"
#include "tools/sample-upstream/sample_upstream_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Reads the command line, checks the values and runs one SampleUpstreamServer on the Qt event
// loop. Nothing listens until all the values have passed, and the address is printed only once
// listening has succeeded. The exit status is 2 for values out of range, 1 when the port can't be
// opened, and otherwise that of the event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sample-upstream"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves synthetic ocean data, a base style and the map library on 127.0.0.1 in place of every "
        "upstream service. GET /__stats gives the request counts."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                                  QStringLiteral("N"), QString::number(qf::build::kSampleUpstreamPort));
    const QCommandLineOption dist(QStringLiteral("dist"), QStringLiteral("The map library's dist folder."),
                                  QStringLiteral("DIR"), QStringLiteral(QF_MAP_DIST_DIR));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("Hold every answer back this long."),
                                   QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption failRate(QStringLiteral("fail-rate"),
                                      QStringLiteral("Answer this share of requests (0 to 1) with 503."),
                                      QStringLiteral("RATE"), QStringLiteral("0"));
    parser.addOptions({port, dist, delay, failRate});
    // Handles --help and unknown options by itself and ends the process there. The option values
    // are still unchecked text afterwards.
    parser.process(app);

    // A failed conversion returns 0, which is a valid value for all three options. Only these
    // flags tell "abc" from "0".
    bool portOk = false, delayOk = false, rateOk = false;
    const uint portValue = parser.value(port).toUInt(&portOk);
    const int delayValue = parser.value(delay).toInt(&delayOk);
    const double rateValue = parser.value(failRate).toDouble(&rateOk);
    if (!portOk || portValue > 65535 || !delayOk || delayValue < 0 || !rateOk || rateValue < 0 || rateValue > 1) {
        std::fprintf(stderr, "sample-upstream: --port must be 0-65535, --delay-ms >= 0, --fail-rate 0-1\n");
        return 2;
    }
    const QString distDir = QDir(parser.value(dist)).absolutePath();
    // A missing folder only earns a warning, and the server starts all the same.
    if (!QDir(distDir).exists())
        std::fprintf(stderr, "sample-upstream: no map library at %s (run npm ci); its files will answer 404\n",
                     qPrintable(distDir));

    qf::sample::SampleUpstreamServer server({distDir, delayValue, rateValue});
    if (!server.listen(quint16(portValue))) {
        std::fprintf(stderr, "sample-upstream: cannot listen on 127.0.0.1:%u: %s\n", portValue,
                     qPrintable(server.errorString()));
        return 1;
    }
    std::printf("sample-upstream: serving on %s\n", qPrintable(server.origin()));
    // Output to a pipe is buffered in blocks. Without the flush, a script that started the server
    // with port 0 would wait in vain for the line that tells it the chosen port.
    std::fflush(stdout);
    return app.exec();
}
