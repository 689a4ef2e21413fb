// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte picks the reader: the stored links of shared items or the stored outbox. What a
// reader accepts must write back to text that reads back as the same records.
#include "core/data/services/sharing/team_share_state.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QDateTime readTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    if (data[0] & 1) {
        const auto metas = ShareMetas::fromJsonText(text, readTime);
        if (!metas)
            return 0;
        const auto again = ShareMetas::fromJsonText(metas->toJsonText().toUtf8(), readTime);
        if (!again || again->annotations.size() != metas->annotations.size() || again->routes.size() != metas->routes.size())
            std::abort();
        return 0;
    }
    const auto outbox = readOutbox(text, readTime);
    if (!outbox)
        return 0;
    const auto again = readOutbox(writeOutbox(*outbox).toUtf8(), readTime);
    if (!again || again->size() != outbox->size())
        std::abort();
    for (qsizetype i = 0; i < outbox->size(); ++i) {
        const OutboxOp &a = (*outbox)[i];
        const OutboxOp &b = (*again)[i];
        if (a.kind != b.kind || a.cloudId != b.cloudId || a.orgId != b.orgId || a.localId != b.localId
            || a.waypointCloudIds != b.waypointCloudIds || a.title != b.title)
            std::abort();
    }
    return 0;
}
