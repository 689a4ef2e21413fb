// SPDX-License-Identifier: GPL-3.0-or-later
// team-fakes: the identity user pool, the team-sharing backend and the realtime event service of
// the offline configuration, on loopback.
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "tools/team-fakes/team_fakes.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Reads ports, timings and teams from the command line, starts one TeamFakes with them on loopback
// and stays in the event loop. Ports, teams and sign-in codes go to stdout as plain lines that
// another program can read, while violations and startup errors go to stderr. Bad option values
// end the program with 2, a port that cannot be opened with 1. The signals are connected before
// listening starts, and teams are added before the loop handles its first request.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("team-fakes"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Identity, backend and realtime services for team sharing on 127.0.0.1. Prints the ports, each "
        "sign-in code as \"code EMAIL CODE\" and every request that breaks the services' contracts."));
    parser.addHelpOption();
    const QCommandLineOption identity(QStringLiteral("identity-port"), QStringLiteral("Identity port (0: any)."),
                                      QStringLiteral("N"), QString::number(qf::build::kTeamFakesIdentityPort));
    const QCommandLineOption backend(QStringLiteral("backend-port"), QStringLiteral("Backend port (0: any)."),
                                     QStringLiteral("N"), QString::number(qf::build::kTeamFakesBackendPort));
    const QCommandLineOption realtime(QStringLiteral("realtime-port"), QStringLiteral("Realtime port (0: any)."),
                                      QStringLiteral("N"), QString::number(qf::build::kTeamFakesRealtimePort));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Id-token lifetime in seconds."),
                                      QStringLiteral("S"), QStringLiteral("3600"));
    const QCommandLineOption rotate(QStringLiteral("rotate-refresh"),
                                    QStringLiteral("Hand out a new refresh token with every renewal; refuse spent ones."));
    const QCommandLineOption team(QStringLiteral("team"),
                                  QStringLiteral("A team owned by EMAIL, labelled PLAN (repeatable)."),
                                  QStringLiteral("EMAIL:PLAN"));
    const QCommandLineOption keepAlive(QStringLiteral("keep-alive"), QStringLiteral("Realtime keep-alive period in seconds (0: none)."),
                                       QStringLiteral("S"), QStringLiteral("60"));
    parser.addOptions({identity, backend, realtime, lifetime, rotate, team, keepAlive});
    parser.process(app);

    // One flag per numeric option: 0 to 2 for the ports, 3 for the token lifetime, 4 for the
    // keep-alive period.
    bool ok[5] = {};
    const uint ports[3] = {parser.value(identity).toUInt(&ok[0]), parser.value(backend).toUInt(&ok[1]),
                           parser.value(realtime).toUInt(&ok[2])};
    qf::fakes::TeamFakes::Options options;
    options.tokenLifetimeSec = parser.value(lifetime).toLongLong(&ok[3]);
    // The option is in seconds and the timer takes milliseconds, so the default 60 becomes 60000.
    options.keepAliveMs = parser.value(keepAlive).toLongLong(&ok[4]) * 1000;
    options.rotateRefresh = parser.isSet(rotate);
    for (int i = 0; i < 5; ++i) {
        // The range check has to come before the casts to quint16 below, which would silently turn
        // 65536 into 0, meaning any port.
        if (!ok[i] || (i < 3 && ports[i] > 65535) || options.tokenLifetimeSec <= 0 || options.keepAliveMs < 0) {
            std::fprintf(stderr, "team-fakes: ports must be 0-65535, --token-lifetime > 0, --keep-alive >= 0\n");
            return 2;
        }
    }

    qf::fakes::TeamFakes fakes(options, qf::Clock::system());
    QObject::connect(&fakes, &qf::fakes::TeamFakes::codeSent, &app, [](const QString &email, const QString &code) {
        std::printf("code %s %s\n", qPrintable(email), qPrintable(code));
        // Stdout is buffered when it is a pipe, so without the flush a waiting reader would not
        // get the code.
        std::fflush(stdout);
    });
    QObject::connect(&fakes, &qf::fakes::TeamFakes::violation, &app, [](const QString &what) {
        std::fprintf(stderr, "violation: %s\n", qPrintable(what));
    });
    if (!fakes.listen(quint16(ports[0]), quint16(ports[1]), quint16(ports[2]))) {
        std::fprintf(stderr, "team-fakes: cannot listen: %s\n", qPrintable(fakes.errorString()));
        return 1;
    }
    // Printed after listen() because port 0 lets the system choose, and the real number is known
    // only then.
    std::printf("identity port %u\nbackend port %u\nrealtime port %u\n", fakes.identityPort(), fakes.backendPort(),
                fakes.realtimePort());
    for (const QString &t : parser.values(team)) {
        const QString email = t.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        const QString id = fakes.addTeam(email, t.section(QLatin1Char(':'), 1));
        std::printf("team %s %s\n", qPrintable(id), qPrintable(email));
    }
    std::fflush(stdout);
    return app.exec();
}
