// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace qf {

// Dates in the words and order of a locale. A skeleton ("Md", "MMMEd", "Hm") names the fields
// and lets the locale choose their order and separators (3/14 in English, 14/3 in French); a
// pattern ("ha", "yyyyMMdd") is used as it stands, only the names and markers are localised.
// Times are written in the local time zone. The locale is a platform name or a BCP 47 tag
// ("en_US", "zh_Hant_TW", "pt-BR"); one that cannot be read falls back to the root locale.
// An invalid date gives an empty text.
class LocalizedDateFormat {
public:
    static QString skeleton(const QDateTime &time, const QString &skeleton, const QString &locale);
    // The same in UTC: the fields of a time that is kept in UTC, as they stand.
    static QString skeletonUtc(const QDateTime &time, const QString &skeleton, const QString &locale);
    static QString pattern(const QDateTime &time, const QString &pattern, const QString &locale);
};

}  // namespace qf
