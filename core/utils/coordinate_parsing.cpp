// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/coordinate_parsing.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace qf::CoordinateParsing {

namespace {

// Sign, digits with an optional point and fraction (or a fraction alone), optional exponent.
// "nan", "inf" and hexadecimal forms that toDouble() would take are not numbers here.
const QRegularExpression &realPattern()
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    return re;
}

// One half: degrees°minutes'seconds" then the hemisphere letter, blanks allowed before it.
QString halfPattern(const char *letters)
{
    return QStringLiteral("([0-9]+)\u00B0([0-9]+)'([0-9]+(?:\\.[0-9]+)?)\"\\s*([") + QLatin1String(letters)
        + QStringLiteral("])");
}

const QRegularExpression &pairPattern()
{
    static const QRegularExpression re(halfPattern("NSns") + QStringLiteral("\\s*") + halfPattern("EWew"));
    return re;
}

const QRegularExpression &singlePattern(bool isLatitude)
{
    static const QRegularExpression lat(halfPattern("NSns"));
    static const QRegularExpression lon(halfPattern("EWew"));
    return isLatitude ? lat : lon;
}

std::optional<double> parseReal(const QString &text)
{
    if (!realPattern().match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))  // "1e999" overflows
        return std::nullopt;
    return v;
}

bool inRange(double v, bool isLatitude)
{
    const double limit = isLatitude ? 90.0 : 180.0;
    return std::isfinite(v) && v >= -limit && v <= limit;
}

// The value of one matched half starting at capture group first; none when a part does not
// read as a finite number (a run of digits too long for a double).
std::optional<double> halfValue(const QRegularExpressionMatch &m, int first)
{
    const double degrees = m.captured(first).toDouble();
    const double minutes = m.captured(first + 1).toDouble();
    const double seconds = m.captured(first + 2).toDouble();
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    if (!std::isfinite(value))
        return std::nullopt;
    const QChar letter = m.captured(first + 3).front().toUpper();
    return (letter == u'S' || letter == u'W') ? -value : value;
}

std::optional<CoordinatePair> parseDecimalPair(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const auto lat = parseReal(parts[0].trimmed());
    const auto lon = parseReal(parts[1].trimmed());
    if (!lat || !lon || !inRange(*lat, true) || !inRange(*lon, false))
        return std::nullopt;
    return CoordinatePair{*lat, *lon};
}

std::optional<CoordinatePair> parseDmsPair(const QString &text)
{
    const auto m = pairPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto lat = halfValue(m, 1);
    const auto lon = halfValue(m, 5);
    if (!lat || !lon || !inRange(*lat, true) || !inRange(*lon, false))
        return std::nullopt;
    return CoordinatePair{*lat, *lon};
}

}  // namespace

std::optional<CoordinatePair> parsePair(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (auto decimal = parseDecimalPair(trimmed))
        return decimal;
    return parseDmsPair(trimmed);
}

std::optional<double> parseSingle(const QString &text, bool isLatitude)
{
    const QString trimmed = text.trimmed();
    if (const auto v = parseReal(trimmed))
        return inRange(*v, isLatitude) ? v : std::nullopt;
    const auto m = singlePattern(isLatitude).match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    const auto v = halfValue(m, 1);
    return v && inRange(*v, isLatitude) ? v : std::nullopt;
}

}  // namespace qf::CoordinateParsing
