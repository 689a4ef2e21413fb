// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/productivity_sources.h"

#include <cstdint>

namespace qf {

namespace {

// 31-multiplier hash over UTF-16 code units, modulo 2^32, in lower-case hex ("abc" -> 17862).
QString hashOf(const QString &text)
{
    std::uint32_t h = 0;
    for (QChar c : text)
        h = h * 31u + c.unicode();
    return QString::number(h, 16);
}

}  // namespace

QString ProductivitySources::cacheSignature() const
{
    return QStringLiteral("v=39&sst=") + hashOf(sst) + QStringLiteral("&chl=") + hashOf(chl)
           + QStringLiteral("&agg=") + hashOf(agg) + QStringLiteral("&dem=")
           + (dem ? hashOf(*dem) : QStringLiteral("none")) + QStringLiteral("&fish=") + fish
           + QStringLiteral("&env=") + hashOf(envelope.cacheKey());
}

}  // namespace qf
