// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qf {

// The link between one local item and its shared copy on the backend.
struct ShareMeta {
    QString cloudId;
    QString orgId;       // the team the item was last shared with or pulled from
    QDateTime updatedAt;  // UTC: the last local change, or the backend's time of the pulled copy
    std::optional<QString> ownerUserId;

    // "ownerUserId" is left out when none.
    OrderedJson toJson() const;
    // "cloudId" and "orgId" texts; an unreadable "updatedAt" gives readTime; "ownerUserId" text
    // or absent.
    static std::optional<ShareMeta> fromJson(const OrderedJson &json, const QDateTime &readTime);
    friend bool operator==(const ShareMeta &, const ShareMeta &) = default;
};

// Local id to link, in insertion order.
using ShareMetaTable = std::vector<std::pair<QString, ShareMeta>>;

struct ShareMetas {
    ShareMetaTable annotations;
    ShareMetaTable routes;

    // {"annotations": {id: meta}, "routes": {id: meta}}
    QString toJsonText() const;
    // Missing sections are empty; anything else that does not fit gives none.
    static std::optional<ShareMetas> fromJsonText(QByteArrayView text, const QDateTime &readTime);
};

enum class OutboxKind { upsertAnnotation, deleteAnnotation, upsertRoute, deleteRoute };

// One backend operation waiting for a retry.
struct OutboxOp {
    OutboxKind kind = OutboxKind::upsertAnnotation;
    QString cloudId;
    QString orgId;        // the team it is addressed to
    QDateTime updatedAt;  // UTC
    std::optional<QString> localId;              // upserts
    std::optional<QStringList> waypointCloudIds;  // upsertRoute
    std::optional<QString> title;                 // upsertRoute
    // Tells apart two queued operations with equal fields; never stored.
    quint64 serial = 0;

    OrderedJson toJson() const;
    static std::optional<OutboxOp> fromJson(const OrderedJson &json, const QDateTime &readTime);
    static QString kindName(OutboxKind kind);
};

// A JSON array of operations in queue order; an unknown kind or any other misfit gives none.
std::optional<QList<OutboxOp>> readOutbox(QByteArrayView text, const QDateTime &readTime);
QString writeOutbox(const QList<OutboxOp> &outbox);

}  // namespace qf
