// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_tag.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qf {

// The entries that the user's preferred locales are matched against, in order: one per language
// and Chinese in Traditional script ("zh" with script "Hant") last. The first, English, is the
// fallback.
const QList<LocaleTag> &supportedLocales();

// True when the locale's language has a catalogue; country and script are not looked at.
bool isSupportedLocale(const LocaleTag &locale);

// The supported entry for the user's preferred locales, most preferred first (as
// QLocale::uiLanguages() gives them): the first whose language has a catalogue, else English.
// Chinese in Traditional script, or without a script in Taiwan, Hong Kong or Macau, gets the
// Traditional entry.
LocaleTag resolveLocale(const QStringList &preferred);

struct CatalogueLookup {
    std::unique_ptr<const AppLocalizations> catalogue;  // null for an unsupported locale
    QString error;
};

// A new catalogue for the locale: Traditional Chinese for "zh" in script "Hant", or in country
// TW, HK or MO without a script; otherwise the catalogue of the language. An unsupported
// locale gives no catalogue and the error text.
CatalogueLookup lookupAppLocalizations(const LocaleTag &locale);

}  // namespace qf
