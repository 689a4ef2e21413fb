// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/localized_date_format.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

using qf::LocalizedDateFormat;

// Runs a table of dates through both formatter entry points and compares the text with what is
// expected for that locale. The rows share one moment, 14 March 2026 at 15:30, and the kind column
// picks skeleton() or pattern(). A skeleton names the wanted fields and leaves order and
// separators to the locale, so Md gives 3/14 for en_US and 14/03 for fr, while a pattern keeps its
// own order.
TEST(LocalizedDateFormat, SkeletonsFollowTheLocaleAndPatternsStand)
{
    const QDateTime t(QDate(2026, 3, 14), QTime(15, 30));
    const struct {
        const char *kind;
        const char *format;
        const char *locale;
        QString expected;
    } rows[] = {
        {"skeleton", "Md", "en_US", QStringLiteral("3/14")},
        {"skeleton", "Md", "fr", QStringLiteral("14/03")},
        {"skeleton", "MMMEd", "en", QStringLiteral("Sat, Mar 14")},
        {"skeleton", "MMMEd", "de-DE", QStringLiteral("Sa., 14. März")},
        {"pattern", "ha", "en", QStringLiteral("3PM")},
        {"pattern", "yyyyMMdd", "ja", QStringLiteral("20260314")},
        // An unreadable locale still writes the date.
        {"pattern", "yyyyMMdd", "%%", QStringLiteral("20260314")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.format) + " " + r.locale);
        const QString text = QLatin1String(r.kind) == QLatin1String("skeleton")
                                 ? LocalizedDateFormat::skeleton(t, QLatin1String(r.format), QLatin1String(r.locale))
                                 : LocalizedDateFormat::pattern(t, QLatin1String(r.format), QLatin1String(r.locale));
        EXPECT_EQ(text, r.expected);
    }
    // An invalid date gives empty text.
    EXPECT_EQ(LocalizedDateFormat::skeleton(QDateTime(), QStringLiteral("Md"), QStringLiteral("en")), QString());
}

}  // namespace
