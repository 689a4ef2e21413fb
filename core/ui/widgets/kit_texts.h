// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The kit's own words. English until the message catalogue is wired in here; every text the kit
// shows goes through this one place so that the switch-over touches nothing else.
namespace qf::kittext {

QString privacyPolicy();
QString termsOfUse();
QString supportMessage();
QString emailTeam();
// The eight codes "n" to "nw" give their short names; anything else the empty text.
QString compassDirection(const QString &code);
QString pointDistanceBearing(const QString &distance, const QString &unit, const QString &direction);

}  // namespace qf::kittext
