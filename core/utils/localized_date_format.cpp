// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/localized_date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qf {

namespace {

// Formats dates through ICU. A skeleton is first turned into the locale's best pattern and then
// formatted; a ready pattern goes to the formatter directly. An ICU failure while building the
// generator, pattern or formatter ends in an empty text. Generator and formatter are built anew on
// each call, so calls share no state here.
icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), int32_t(s.size()));
}

// The length is passed because the buffer need not end in a zero; the characters are copied, so
// the result outlives s.
QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Encoding and modifier are cut off before the separators change: "en_US.UTF-8" becomes "en_US",
// then "en-US".
icu::Locale icuLocale(const QString &name)
{
    // ICU reads BCP 47; the platform form only differs in its separators.
    QString tag = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    // ICU calls do nothing when handed a status that already holds a failure, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getRoot();
    return locale;
}

QString format(const QDateTime &time, const icu::UnicodeString &pattern, const icu::Locale &locale,
               bool utc = false)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    // Without this the formatter uses ICU's default zone. setTimeZone copies the zone, so the
    // shared GMT object stays ICU's own.
    if (utc)
        formatter.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch, so only the instant is passed on, not the zone
    // stored in the QDateTime.
    formatter.format(UDate(time.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

}  // namespace

namespace {

QString formatSkeleton(const QDateTime &time, const QString &skeleton, const QString &locale, bool utc)
{
    if (!time.isValid())
        return {};
    const icu::Locale loc = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    // createInstance hands over ownership; the smart pointer frees the generator on the early
    // returns too.
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return format(time, best, loc, utc);
}

}  // namespace

QString LocalizedDateFormat::skeleton(const QDateTime &time, const QString &skeleton, const QString &locale)
{
    return formatSkeleton(time, skeleton, locale, false);
}

QString LocalizedDateFormat::skeletonUtc(const QDateTime &time, const QString &skeleton, const QString &locale)
{
    return formatSkeleton(time, skeleton, locale, true);
}

QString LocalizedDateFormat::pattern(const QDateTime &time, const QString &pattern, const QString &locale)
{
    if (!time.isValid())
        return {};
    return format(time, toIcu(pattern), icuLocale(locale));
}

}  // namespace qf
