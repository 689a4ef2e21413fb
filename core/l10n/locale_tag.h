// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace qf {

// A locale as language, script and country, always in canonical form: language in lower case
// with deprecated codes replaced ("iw" -> "he", "in" -> "id"), script in title case ("Hant"),
// country in upper case with deprecated codes replaced ("ZR" -> "CD"). Empty parts are absent.
struct LocaleTag {
    QString language;
    QString script;
    QString country;

    // Reads BCP 47 ("zh-Hant-TW") and POSIX ("pt_BR.UTF-8", "sr_RS@latin") names. Variants,
    // extensions, encodings and modifiers are dropped. A name without a readable language
    // gives an empty language.
    static LocaleTag fromName(QStringView name);

    // The platform's text form: parts joined by "_" ("de_DE", "zh_Hant_TW", "de").
    QString name() const;

    friend bool operator==(const LocaleTag &, const LocaleTag &) = default;
};

}  // namespace qf
