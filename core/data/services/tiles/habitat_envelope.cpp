// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/habitat_envelope.h"

#include "core/data/models/fish_base_data.h"
#include "core/utils/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace qf {

namespace {

// Converts a habitat window between its struct, its query text and a species row. One table ties
// each text key to its struct member, and parsing, writing and approximate comparison all loop
// over it, so they cover the same fields. Stored text passes through habitatQueryPairs and then
// fromQuery, which fills gaps from a default envelope; toQueryParams and cacheKey go the other
// way. fromFish and copyWith name the fields by hand and have to be extended separately when a
// field is added.
struct Field {
    const char *key;
    double HabitatEnvelope::*member;
};

// The row order is the order of the pairs in toQueryParams and so part of cacheKey; moving a row
// changes every key. Renaming a key makes fromQuery pass over the old name in stored text and keep
// the default.
constexpr std::array<Field, 12> kFields = {{
    {"sstTypMin", &HabitatEnvelope::sstTypicalMinC},
    {"sstIdealMin", &HabitatEnvelope::sstIdealMinC},
    {"sstIdealMax", &HabitatEnvelope::sstIdealMaxC},
    {"sstTypMax", &HabitatEnvelope::sstTypicalMaxC},
    {"chlTypMin", &HabitatEnvelope::chlTypicalMinMgPerM3},
    {"chlIdealMin", &HabitatEnvelope::chlIdealMinMgPerM3},
    {"chlIdealMax", &HabitatEnvelope::chlIdealMaxMgPerM3},
    {"chlTypMax", &HabitatEnvelope::chlTypicalMaxMgPerM3},
    {"depthMin", &HabitatEnvelope::bottomDepthMinM},
    {"aggFloor", &HabitatEnvelope::aggregationFloor},
    {"aggSat", &HabitatEnvelope::aggregationSaturation},
    {"structFloor", &HabitatEnvelope::structureFloor},
}};

// A decimal real as the number text writes it back ("19.0", "-1e-7", "NaN", "Infinity"),
// surrounding blanks allowed. Hex, "inf" and partial numbers do not parse.
std::optional<double> parseReal(QStringView text)
{
    const QByteArray s = text.trimmed().toLatin1();
    if (s == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity")
        return std::numeric_limits<double>::infinity();
    if (s == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    const char *begin = s.constData();
    const char *end = begin + s.size();
    if (begin != end && (*begin == '+' || *begin == '-'))
        ++begin;
    // Requiring a digit or a point first keeps from_chars from accepting its own spellings "inf"
    // and "nan".
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.'))
        return std::nullopt;
    // from_chars takes a leading minus but no plus, so the minus is put back while a plus stays
    // skipped.
    if (s.startsWith('-'))
        --begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // A number has to use up the whole text: "0x10" stops after the 0 and "12abc" after the 12, so
    // both give none. "1e999" is out of range and gives none too.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace

// The row supplies the temperature, chlorophyll and depth limits. The last three fields are the
// same constants for every species and equal the struct's initial values.
HabitatEnvelope HabitatEnvelope::fromFish(const FishBaseData &row)
{
    HabitatEnvelope e;
    e.sstTypicalMinC = row.sstTypicalMinC;
    e.sstIdealMinC = row.sstIdealMinC;
    e.sstIdealMaxC = row.sstIdealMaxC;
    e.sstTypicalMaxC = row.sstTypicalMaxC;
    e.chlTypicalMinMgPerM3 = row.chlTypicalMinMgPerM3;
    e.chlIdealMinMgPerM3 = row.chlIdealMinMgPerM3;
    e.chlIdealMaxMgPerM3 = row.chlIdealMaxMgPerM3;
    e.chlTypicalMaxMgPerM3 = row.chlTypicalMaxMgPerM3;
    e.bottomDepthMinM = row.bottomDepthMinM;
    e.aggregationFloor = 0.6;
    e.aggregationSaturation = 0.7;
    e.structureFloor = 0.8;
    return e;
}

HabitatEnvelope HabitatEnvelope::fromQuery(const QHash<QString, QString> &params,
                                           const HabitatEnvelope &defaults)
{
    HabitatEnvelope e = defaults;
    for (const Field &f : kFields) {
        const auto it = params.constFind(QLatin1String(f.key));
        if (it == params.constEnd())
            continue;
        // "NaN" and "Infinity" count as readable, so they do replace the default.
        if (const auto v = parseReal(*it))
            e.*f.member = *v;
    }
    return e;
}

QStringList HabitatEnvelope::toQueryParams() const
{
    QStringList out;
    out.reserve(int(kFields.size()));
    for (const Field &f : kFields)
        out << QLatin1String(f.key) + QLatin1Char('=') + formatNumber(this->*f.member);
    return out;
}

// The pairs come in a fixed order, so keys can be compared as plain text.
QString HabitatEnvelope::cacheKey() const
{
    return toQueryParams().join(QLatin1Char('&'));
}

// An empty optional keeps the current value, so an edit can set a field to 0 without being
// mistaken for no change. aggregationSaturation comes over with the initial copy.
HabitatEnvelope HabitatEnvelope::copyWith(const HabitatEdit &edit) const
{
    HabitatEnvelope e = *this;
    const auto put = [](double &field, const std::optional<double> &v) {
        if (v)
            field = *v;
    };
    put(e.sstTypicalMinC, edit.sstTypicalMinC);
    put(e.sstIdealMinC, edit.sstIdealMinC);
    put(e.sstIdealMaxC, edit.sstIdealMaxC);
    put(e.sstTypicalMaxC, edit.sstTypicalMaxC);
    put(e.chlTypicalMinMgPerM3, edit.chlTypicalMinMgPerM3);
    put(e.chlIdealMinMgPerM3, edit.chlIdealMinMgPerM3);
    put(e.chlIdealMaxMgPerM3, edit.chlIdealMaxMgPerM3);
    put(e.chlTypicalMaxMgPerM3, edit.chlTypicalMaxMgPerM3);
    put(e.bottomDepthMinM, edit.bottomDepthMinM);
    put(e.aggregationFloor, edit.aggregationFloor);
    put(e.structureFloor, edit.structureFloor);
    return e;
}

// The tolerance is absolute and the same for every field, whatever its unit. Two equal infinities
// also give false, since their difference is NaN.
bool HabitatEnvelope::nearlyEquals(const HabitatEnvelope &other) const
{
    for (const Field &f : kFields) {
        // Written so that NaN fails the comparison.
        if (!(std::abs(this->*f.member - other.*f.member) < 0.001))
            return false;
    }
    return true;
}

// Nothing is percent-decoded. "a=b=c" gives key "a" with value "b=c", and "a=" gives an empty
// value, which fromQuery treats as unreadable.
QHash<QString, QString> habitatQueryPairs(QStringView text)
{
    QHash<QString, QString> out;
    for (QStringView part : text.split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.insert(part.left(eq).toString(), part.mid(eq + 1).toString());
    }
    return out;
}

}  // namespace qf
