// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qf {

// One FAQ entry. id is the key of its question message, the same in every language, so
// telemetry of an opened entry reads alike everywhere.
struct FaqItem {
    QString id;
    QString question;
    QString answer;

    friend bool operator==(const FaqItem &, const FaqItem &) = default;
};

}  // namespace qf
