// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/query_decode.h"

namespace qf {

namespace {

// Turns URL query text into decoded pairs and encodes single components. decodeQuery() cuts the
// raw text at its separators before decodeQueryComponent() sees a piece, so an escaped %26 or %3D
// lands inside a key or value and splits nothing. Decoding gathers bytes and converts them to a
// QString only at the end, because one character can span several escapes. hexValue() answers -1
// for a character that is no hex digit, which marks the escape as malformed.
int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QString decodeQueryComponent(QStringView component)
{
    QByteArray bytes;
    bytes.reserve(component.size());
    const qsizetype n = component.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = component[i].unicode();
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < n) {
            // Both digits exist here; a % nearer the end falls to the ASCII branch below and is
            // kept.
            const int hi = hexValue(component[i + 1].unicode());
            const int lo = hexValue(component[i + 2].unicode());
            if (hi >= 0 && lo >= 0) {
                // For %41, hi is 4 and lo is 1, giving byte 0x41, "A".
                bytes.append(static_cast<char>((hi << 4) | lo));
                i += 2;
            } else {
                bytes.append('%');
            }
        } else if (c < 0x80) {
            bytes.append(static_cast<char>(c));
        } else {
            bytes.append(QString(component[i]).toUtf8());
        }
    }
    return QString::fromUtf8(bytes);
}

QList<QPair<QString, QString>> decodeQuery(QStringView query)
{
    QList<QPair<QString, QString>> out;
    if (query.startsWith(u'?'))
        query = query.mid(1);
    if (query.isEmpty())
        return out;
    for (const auto part : query.split(u'&')) {
        if (part.isEmpty())
            continue;
        // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            out.append({decodeQueryComponent(part), QString()});
        else
            out.append({decodeQueryComponent(part.left(eq)), decodeQueryComponent(part.mid(eq + 1))});
    }
    return out;
}

std::optional<QString> queryValue(const QList<QPair<QString, QString>> &pairs, QStringView key)
{
    for (const auto &p : pairs) {
        if (p.first == key)
            return p.second;
    }
    return std::nullopt;
}

QString encodeUriComponent(QStringView text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Unsigned, so that c >> 4 stays within 0..15 as an index for bytes from 0x80 up.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\''
            || c == '(' || c == ')';
        if (keep) {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else {
            out.append(u'%');
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xF]));
        }
    }
    return out;
}

}  // namespace qf
