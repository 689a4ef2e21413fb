// SPDX-License-Identifier: GPL-3.0-or-later
// A realtime message as the events service receives it; the first byte says whether this
// device's id is "dev-1".
#include "core/data/services/sharing/team_events_service.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const std::optional<QString> own = data[0] & 1 ? std::optional<QString>(QStringLiteral("dev-1")) : std::nullopt;
    const auto message = readRealtimeMessage(text, own);
    if (message && message->type != QLatin1String("data") && (message->shareSync || message->membershipSync))
        std::abort();
    return 0;
}
