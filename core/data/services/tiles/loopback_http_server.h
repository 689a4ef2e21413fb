// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/http_request_reader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#ifndef Q_MOC_RUN  // moc cannot read the C++20 library headers
#include <QCoro/QCoroTask>
#endif

#include <functional>
#include <memory>
#include <vector>

namespace qf {

struct HttpResponse {
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    int status = 200;
    Headers headers;
    QByteArray body;
    QString filePath;  // when set, the body is this file, streamed from an open handle

    static HttpResponse text(int status, const QString &text);
    static HttpResponse file(const QString &path, Headers headers);
};

// A small HTTP/1.1 server on 127.0.0.1 with a path router, for the tile proxy's worker thread.
// Handlers are coroutines, so one slow upstream never holds the others. Connections are kept
// alive and answer their requests in order; a connection that goes away while its handler
// runs is simply not answered. A path that matches no GET route answers 404 "Not Found"; a
// handler that throws answers 500 "Internal Server Error".
//
// Qt 6.4's QHttpServer is not used: its moved QHttpServerResponder keeps a raw pointer to the
// socket, which the server deletes when the client disconnects (the chart cancels tile requests
// all the time while panning), and it streams files through a 512-byte buffer with an event-loop
// round trip per chunk.
class LoopbackHttpServer final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Pattern: a path whose "<name>" parts each match a non-empty run without "/"
    // ("/tiles/<z>/<x>/<y>.<ext>"). Routes are tried in the order added.
    void route(const QString &pattern, Handler handler);

    bool listen();  // 127.0.0.1, a port chosen by the system
    quint16 port() const;
    QString errorString() const;

    // Test hook: while set, requests are read but never answered, as by a hung server.
    void setAnswering(bool answering);

    class Connection;

private:
    friend class Connection;
    class Acceptor;
    struct Route {
        QRegularExpression pattern;
        Handler handler;
    };

    void onNewConnection(qintptr descriptor);
    QCoro::Task<HttpResponse> dispatch(HttpRequest request);

    std::unique_ptr<QTcpServer> m_server;
    std::vector<Route> m_routes;
    bool m_answering = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qf
