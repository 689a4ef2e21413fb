// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/sample-upstream/sample_upstream_routes.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThreadPool>

#include <memory>
#include <unordered_map>

class QTcpSocket;

namespace qf::sample {

// The offline stand-in for every upstream service: an HTTP/1.1 server on 127.0.0.1 only, with
// keep-alive. Tiles are drawn on a small worker pool; everything else runs on the thread that
// owns the server. For tests it can hold every answer back, fail a share of the requests with
// 503 and count what it was asked ("/__stats").
class SampleUpstreamServer final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString distDir;       // the map library's dist folder
        int delayMs = 0;       // before every answer but the counts
        double failRate = 0;   // 0 to 1: this share of requests, evenly spread, answers 503
    };
    struct Stats {
        qint64 requests = 0;  // every request but those for the counts
        qint64 failed = 0;    // answered 503 on purpose
        QHash<QString, qint64> byRole;
    };

    explicit SampleUpstreamServer(Options options, QObject *parent = nullptr);
    ~SampleUpstreamServer() override;

    bool listen(quint16 port);  // 0: any free port
    quint16 port() const;
    QString origin() const;  // "http://127.0.0.1:<port>"
    QString errorString() const { return m_server.errorString(); }

    void setDelayMs(int delayMs) { m_options.delayMs = delayMs; }
    void setFailRate(double failRate);
    const Stats &stats() const { return m_stats; }

private:
    struct Connection;
    void onNewConnection();
    void serveNext(Connection &connection);
    void dispatch(QTcpSocket *socket, QByteArray target, bool head);
    void respond(QTcpSocket *socket, const SampleAnswer &answer, bool head);
    bool takeFailure();
    QByteArray statsJson() const;

    Options m_options;
    Stats m_stats;
    double m_failCredit = 0;
    QThreadPool m_pool;
    QTcpServer m_server;
    std::unordered_map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
};

}  // namespace qf::sample
