// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/app_localizations_lookup.h"

namespace qf {

namespace {

// Maps a user's locale to one of the message catalogues. The list from catalogueLocales() decides
// what is supported, and resolveLocale() reduces the user's preferences to one entry that
// lookupAppLocalizations() can turn into a catalogue. Both settle the Chinese script through
// prefersTraditional(), so an entry resolved to "Hant" leads to the "zh_TW" catalogue.
const QString kTraditional = QStringLiteral("zh_TW");

// A written script outranks the country: "zh_Hans_TW" is not Traditional, while "zh_TW" is.
bool prefersTraditional(const LocaleTag &locale)
{
    if (!locale.script.isEmpty())
        return locale.script == u"Hant";
    return locale.country == u"TW" || locale.country == u"HK" || locale.country == u"MO";
}

// The catalogue locale of a supported locale; empty when there is none.
QString catalogueLocaleFor(const LocaleTag &locale)
{
    if (!isSupportedLocale(locale))
        return {};
    if (locale.language == u"zh" && prefersTraditional(locale))
        return kTraditional;
    return locale.language;
}

}  // namespace

const QList<LocaleTag> &supportedLocales()
{
    static const QList<LocaleTag> entries = [] {
        QList<LocaleTag> out;
        for (const auto &name : catalogueLocales())
            out << (name == kTraditional ? LocaleTag{QStringLiteral("zh"), QStringLiteral("Hant"), {}}
                                         : LocaleTag{name, {}, {}});
        return out;
    }();
    return entries;
}

bool isSupportedLocale(const LocaleTag &locale)
{
    if (locale.language.isEmpty())
        return false;
    // The bare language is compared, so "zh" needs its own entry; "zh_TW" does not match it.
    for (const auto &name : catalogueLocales())
        if (name == locale.language)
            return true;
    return false;
}

LocaleTag resolveLocale(const QStringList &preferred)
{
    for (const auto &name : preferred) {
        const LocaleTag tag = LocaleTag::fromName(name);
        if (!isSupportedLocale(tag))
            continue;
        if (tag.language == u"zh" && prefersTraditional(tag))
            return {tag.language, QStringLiteral("Hant"), {}};
        // Dropping the country makes "de_DE" and "de_AT" resolve to equal tags.
        return {tag.language, {}, {}};
    }
    // front() needs a non-empty list, so there must be at least one catalogue.
    return supportedLocales().front();
}

CatalogueLookup lookupAppLocalizations(const LocaleTag &locale)
{
    const QString name = catalogueLocaleFor(locale);
    if (auto catalogue = createAppLocalizations(name))
        return {std::move(catalogue), {}};
    return {nullptr,
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + locale.name() +
                QStringLiteral("\". The message catalogues were generated without it, which is a fault in "
                               "their generation; please report it with a reproducible sample.")};
}

}  // namespace qf
