// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qf {

// The team account that limits what a member may delete: present while the user is signed in,
// belongs to a team and that team names its owner.
struct SharedTeamAccount {
    QString teamOwnerEmail;
    // The user's role in the active team ("owner", "member", ...); none when unknown.
    std::optional<QString> role;

    bool isOwner() const { return role && *role == QLatin1String("owner"); }
};

using SharedTeamAccountLookup = std::function<std::optional<SharedTeamAccount>()>;

}  // namespace qf
