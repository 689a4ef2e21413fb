// SPDX-License-Identifier: GPL-3.0-or-later
#include "macos/Runner/single_instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

namespace qf {

// Lets launches on one data folder find each other through a local socket whose name is derived
// from the folder. A launch first tries sendToRunningInstance(); only when that fails should it
// call listen(), which may remove a socket nobody answered on. The running side gathers each
// peer's bytes in onNewConnection() and parses them once the peer disconnects. A message is one
// line of compact JSON such as {"open":["/a/b.gpx"]}.
SingleInstanceGuard::SingleInstanceGuard(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_name(serverNameFor(dataFolder))
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::serverNameFor(const QString &dataFolder)
{
    // Spellings such as "/data/x/../q" and "/data/q/" must give one name; symbolic links are not
    // resolved.
    const QString canonical = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    // 24 of the 64 hex digits keep the name short, since socket paths have a small length limit.
    return QStringLiteral("quillfin-helmdeck-") + QString::fromLatin1(digest.left(24));
}

QStringList SingleInstanceGuard::gpxPathsOf(const QStringList &arguments)
{
    QStringList paths;
    // Relative paths are resolved here, against this process's working directory, which the
    // running instance need not share.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].toLower().endsWith(QLatin1String(".gpx")))
            paths.append(QFileInfo(arguments[i]).absoluteFilePath());
    return paths;
}

bool SingleInstanceGuard::sendToRunningInstance(const QStringList &paths) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    QJsonObject message{{QStringLiteral("open"), QJsonArray::fromStringList(paths)}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
    socket.write("\n");
    socket.flush();
    // Each pass waits up to kConnectTimeoutMs, so the limit is on a stall and not on the whole
    // transfer.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kConnectTimeoutMs))
            return false;
    // The receiver parses on disconnect, so closing is what gets the message acted on.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool SingleInstanceGuard::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    if (m_server->listen(m_name))
        return true;
    // Nobody answered on the name (sendToRunningInstance came first): the socket file is left
    // from an instance that did not end cleanly.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessageBytes) {
                // Cleared before abort(), so the disconnected handler finds no newline and emits
                // nothing.
                buffer->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            // Bytes may still be unread when the peer has closed.
            buffer->append(socket->readAll());
            socket->deleteLater();
            // Without the newline the message was cut off and is dropped.
            const int end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(buffer->left(end));
            if (!doc.isObject() || !doc.object().value(QStringLiteral("open")).isArray())
                return;
            QStringList paths;
            for (const QJsonValue &v : doc.object().value(QStringLiteral("open")).toArray())
                if (v.isString())
                    paths.append(v.toString());
            Q_EMIT activationRequested(paths);
        });
    }
}

}  // namespace qf
