// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/locale_tag.h"

#include <QStringList>

namespace qf {

namespace {

bool isAlpha(QStringView s)
{
    for (const QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return !s.isEmpty();
}

bool isDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

// Preferred values of deprecated codes from the IANA language subtag registry. Of the deprecated
// language codes only these two-letter ones occur in platform locale names.
QString canonicalLanguage(const QString &code)
{
    static const std::pair<const char16_t *, const char16_t *> kLanguages[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    };
    for (const auto &[from, to] : kLanguages)
        if (code == QStringView(from))
            return QString::fromUtf16(to);
    return code;
}

QString canonicalCountry(const QString &code)
{
    static const std::pair<const char16_t *, const char16_t *> kCountries[] = {
        {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
    };
    for (const auto &[from, to] : kCountries)
        if (code == QStringView(from))
            return QString::fromUtf16(to);
    return code;
}

}  // namespace

LocaleTag LocaleTag::fromName(QStringView name)
{
    // "sr_RS.UTF-8@latin": the encoding and the modifier say nothing about the catalogue.
    qsizetype end = name.size();
    for (const QChar stop : {QChar(u'.'), QChar(u'@')}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QStringList parts;
    for (const auto part : name.first(end).split(u'-'))
        for (const auto piece : part.split(u'_'))
            parts << piece.toString();

    LocaleTag tag;
    if (parts.isEmpty() || !isAlpha(parts.front()) || parts.front().size() < 2 || parts.front().size() > 8)
        return tag;
    tag.language = canonicalLanguage(parts.front().toLower());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (tag.script.isEmpty() && tag.country.isEmpty() && p.size() == 4 && isAlpha(p)) {
            tag.script = p.left(1).toUpper() + p.mid(1).toLower();
        } else if (tag.country.isEmpty() && ((p.size() == 2 && isAlpha(p)) || (p.size() == 3 && isDigits(p)))) {
            tag.country = canonicalCountry(p.toUpper());
        } else {
            break;  // a variant or an extension: nothing after it is script or country
        }
    }
    return tag;
}

QString LocaleTag::name() const
{
    QString out = language;
    for (const QString *part : {&script, &country})
        if (!part->isEmpty())
            out += QLatin1Char('_') + *part;
    return out;
}

}  // namespace qf
