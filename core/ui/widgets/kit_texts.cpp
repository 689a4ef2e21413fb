// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_texts.h"

#include <QStringList>

namespace qf::kittext {

// Supplies the kit's fixed English wording and puts together short direction and distance texts
// from values the caller has already formatted.
QString privacyPolicy() { return QStringLiteral("Privacy Policy"); }
QString termsOfUse() { return QStringLiteral("Terms of Use"); }
QString supportMessage()
{
    return QStringLiteral("Other problems or questions? Reach out, we're always looking for ways to improve.");
}
QString emailTeam() { return QStringLiteral("Email the team"); }

QString compassDirection(const QString &code)
{
    static const QStringList codes = {QStringLiteral("n"), QStringLiteral("ne"), QStringLiteral("e"),
                                      QStringLiteral("se"), QStringLiteral("s"), QStringLiteral("sw"),
                                      QStringLiteral("w"), QStringLiteral("nw")};
    // The match is exact and in lower case: "ne" gives "NE", while "NE" or "nne" gives the empty
    // text.
    return codes.contains(code) ? code.toUpper() : QString();
}

QString pointDistanceBearing(const QString &distance, const QString &unit, const QString &direction)
{
    // "1.2", "km" and "NE" become "1.2 km NE".
    return distance + QLatin1Char(' ') + unit + QLatin1Char(' ') + direction;
}

}  // namespace qf::kittext
