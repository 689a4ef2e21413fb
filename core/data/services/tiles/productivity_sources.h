// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/habitat_envelope.h"

#include <QString>

#include <optional>

namespace qf {

// What a productivity request names. The templates hold "__Z__", "__X__" and "__Y__"; a dated
// template carries its date as a path segment of eight digits (yyyyMMdd).
struct ProductivitySources {
    QString sst;
    QString chl;
    QString agg;
    std::optional<QString> dem;
    HabitatEnvelope envelope;
    QString fish;  // a FishId name

    // "v=39&sst=<h>&chl=<h>&agg=<h>&dem=<h or none>&fish=<fish>&env=<h of the envelope>", the
    // key part of cached productivity tiles.
    QString cacheSignature() const;
};

}  // namespace qf
