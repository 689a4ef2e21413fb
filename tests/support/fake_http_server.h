// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace qf::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: it speaks the real wire protocol to real
// clients and can delay, fail, reset or hang on request. One request per connection.
class FakeHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // path and query as sent
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
        QString path() const;
        QString query() const;
    };
    enum class Action { Answer, Reset, Hang };
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        Action action = Action::Answer;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    void setHandler(Handler h) { m_handler = std::move(h); }

    int requestCount() const { return m_requests.size(); }
    const QList<Request> &requests() const { return m_requests; }
    int requestCount(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    static Response text(int status, const QByteArray &body, const QByteArray &type = "text/plain");

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};

}  // namespace qf::test
