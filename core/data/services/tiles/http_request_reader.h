// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qf {

struct HttpRequest {
    QByteArray method;
    QString path;                               // percent-decoded
    QList<QPair<QString, QString>> query;       // decoded, "+" as space
    QStringList params;                         // the route's path parameters, in order
};

// Cuts HTTP/1.1 requests out of the bytes of one connection, in order (pipelining). It never
// holds more than kMaxBufferedBytes: the connection takes from its socket only what room()
// allows, so a client that sends without end is held back by TCP, not by our memory. A
// request it cannot take gives an error status, after which the connection answers it and
// closes: 400 for a malformed request line or length, 431 for a head over kMaxHeaderBytes,
// 413 for a body over kMaxBodyBytes, 501 for a chunked body (no route takes one).
class HttpRequestReader {
public:
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxBufferedBytes = kMaxHeaderBytes + 4 + kMaxBodyBytes;

    struct Next {
        enum class Kind { needMore, request, error };
        Kind kind = Kind::needMore;
        HttpRequest request;
        bool keepAlive = true;
        int errorStatus = 0;
    };

    qsizetype room() const { return m_failed ? 0 : kMaxBufferedBytes - m_buffer.size(); }
    qsizetype buffered() const { return m_buffer.size(); }
    // Takes at most room() bytes of data; the rest is the caller's to keep or drop.
    qsizetype append(QByteArrayView data);
    // The next whole request, an error (final: the reader takes nothing more), or needMore.
    Next next();

private:
    Next fail(int status);

    QByteArray m_buffer;
    bool m_failed = false;
};

}  // namespace qf
