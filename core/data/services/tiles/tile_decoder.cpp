// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_decoder.h"

#include "core/data/services/tiles/color_stops.h"
#include "core/data/services/tiles/rgba_image.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qf {

namespace {

// Turns the colours of colour-mapped PNG tiles back into palette values, and from those makes
// 16-bit data tiles or repainted tiles. fromColorMap parses the palette and precomputes the lookup
// tables and one code per entry; the tables are const from then on, so the reading methods share
// them without changing state. Pixels go through Tables::entryOf, which gives a palette index or
// kNoEntry, and paintEntries applies that lookup to a whole image for both transcode and colorize.
// decodePointValue reads a pixel of a transcoded tile by arithmetic alone, without a palette
// lookup.
constexpr int kCells = 32 * 32 * 32;
constexpr std::int16_t kNoEntry = -1;
// Farthest a cell centre may lie from its palette colour, squared (eight colour units).
constexpr int kMaxCellDistance2 = 64;

struct Entry {
    int r;
    int g;
    int b;
    double value;
};

// Parses strictly: three decimal numbers in 0..255 with single commas between them and nothing
// after the last. "12,34,56" is accepted, while "12, 34,56", "256,0,0" and "1,2,3,4" give none,
// since from_chars skips no blanks and the end of the text is checked.
std::optional<Entry> parseEntry(const ColorMapEntry &e)
{
    std::array<int, 3> rgb{};
    const char *p = e.key;
    const char *end = e.key + std::strlen(e.key);
    for (int i = 0; i < 3; ++i) {
        const auto [next, ec] = std::from_chars(p, end, rgb[std::size_t(i)]);
        if (ec != std::errc() || rgb[std::size_t(i)] < 0 || rgb[std::size_t(i)] > 255)
            return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != ',')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end)
        return std::nullopt;
    return Entry{rgb[0], rgb[1], rgb[2], e.value};
}

inline std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r << 16) | (g << 8) | b;
}

// Five high bits per channel select the cell, so (200, 17, 255) falls in 25, 2, 31 and gives 25 *
// 1024 + 2 * 32 + 31 = 25695. The fill of nearest in fromColorMap must use the same order of axes.
inline int cellOf(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return int((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
}

double identity(double x)
{
    return x;
}

}  // namespace

// The palette is read into entry indices: the exact colours through a small open-addressing
// table (one probe in the common case) and every other colour through its 8x8x8 cell. Values,
// codes and colours per entry are then plain array reads per pixel.
struct TileDecoder::Tables {
    static constexpr std::uint32_t kSlots = 1024;  // power of two, above twice the palette

    QString id;
    double min = 0;
    double max = 0;
    EncodingFunction to = identity;
    EncodingFunction from = identity;
    std::vector<Entry> entries;
    std::vector<ColorStop> stops;
    // The + 1 keeps black, which packs to 0, apart from an empty slot.
    std::array<std::uint32_t, kSlots> slotKey{};  // packed colour + 1; 0 is empty
    std::array<std::int16_t, kSlots> slotEntry{};
    std::vector<std::int16_t> nearest = std::vector<std::int16_t>(kCells, kNoEntry);
    std::vector<std::int32_t> code;  // transcoded code per entry, -1 when skipped

    // Multiplicative hash whose product wraps at 32 bits; the top 10 bits are the slot. The shift
    // of 22 belongs to kSlots = 1024 and has to change with it.
    static std::uint32_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> 22; }

    void insertExact(std::uint32_t key, std::int16_t index)
    {
        // Linear probing that wraps at the end of the table. It terminates because fromColorMap
        // stops at 512 entries, so at least half of the slots stay empty.
        for (std::uint32_t s = slotOf(key);; s = (s + 1) & (kSlots - 1)) {
            if (slotKey[s] == 0 || slotKey[s] == key + 1) {
                // A repeated key keeps its last value, as a map assignment would.
                slotKey[s] = key + 1;
                slotEntry[s] = index;
                return;
            }
        }
    }

    std::int16_t exact(std::uint32_t key) const
    {
        for (std::uint32_t s = slotOf(key);; s = (s + 1) & (kSlots - 1)) {
            if (slotKey[s] == key + 1)
                return slotEntry[s];
            // An empty slot proves the colour absent, because insertion takes the first free slot
            // of the probe path and nothing is deleted afterwards.
            if (slotKey[s] == 0)
                return kNoEntry;
        }
    }

    std::int16_t entryOf(const std::uint8_t *px) const
    {
        if (px[3] < 250)
            return kNoEntry;
        const std::int16_t e = exact(pack(px[0], px[1], px[2]));
        // The cell is a fallback and may hold kNoEntry itself, when no palette colour lies near
        // enough to its centre.
        return e != kNoEntry ? e : nearest[std::size_t(cellOf(px[0], px[1], px[2]))];
    }
};

namespace {

// A clear image of the source's size in which paint(entry, pixel) fills every pixel whose
// palette entry (entryOf) is known.
template <typename EntryOf, typename Paint>
RgbaImage paintEntries(EntryOf entryOf, const RgbaImage &source, Paint paint)
{
    RgbaImage out = RgbaImage::transparent(source.width, source.height);
    const std::size_t count = out.pixels.size() / 4;
    const std::uint8_t *src = source.pixels.data();
    std::uint8_t *dst = out.pixels.data();
    for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const std::int16_t e = entryOf(src);
        if (e != kNoEntry)
            paint(e, dst);
    }
    return out;
}

}  // namespace

TileDecoder::TileDecoder(std::unique_ptr<const Tables> tables) : m_tables(std::move(tables)) {}
TileDecoder::~TileDecoder() = default;

std::unique_ptr<TileDecoder> TileDecoder::fromColorMap(const QString &id,
                                                       std::span<const ColorMapEntry> colorMap,
                                                       double min, double max,
                                                       EncodingFunction toEncodingDomain,
                                                       EncodingFunction fromEncodingDomain)
{
    auto t = std::make_unique<Tables>();
    t->id = id;
    t->min = min;
    t->max = max;
    t->to = toEncodingDomain ? toEncodingDomain : identity;
    t->from = fromEncodingDomain ? fromEncodingDomain : identity;
    for (const ColorMapEntry &raw : colorMap) {
        const auto e = parseEntry(raw);
        // Entries that do not parse are skipped, and so is whatever follows the 512th accepted
        // one. The limit keeps the exact table at most half full and the indices well inside
        // int16.
        if (!e || t->entries.size() >= std::size_t(Tables::kSlots / 2))
            continue;
        // The index is taken before the push, so it is the position the entry gets. A repeated
        // colour still adds an entry of its own; the exact table is what points to the later one.
        const auto index = std::int16_t(t->entries.size());
        t->entries.push_back(*e);
        t->insertExact(pack(std::uint32_t(e->r), std::uint32_t(e->g), std::uint32_t(e->b)), index);
        t->stops.push_back({std::uint8_t(e->r), std::uint8_t(e->g), std::uint8_t(e->b),
                            t->to(e->value)});
    }
    std::stable_sort(t->stops.begin(), t->stops.end(),
                     [](const ColorStop &a, const ColorStop &b) { return a.value < b.value; });

    // Nearest palette colour of every cell centre within eight units. Only the cells whose
    // centre can lie that close to an entry are visited (at most three per axis); entries are
    // taken in palette order and replace a candidate only when strictly nearer, so ties go to
    // the earlier entry exactly as a full search would.
    std::vector<int> best(kCells, std::numeric_limits<int>::max());
    for (std::size_t n = 0; n < t->entries.size(); ++n) {
        const Entry &e = t->entries[n];
        // Cells whose centre 8 * i + 4 lies within eight units of c on one axis. For c = 100 this
        // gives 11..13, with centres 92, 100 and 108; for c = 0 the lower bound is clamped and
        // cell 0 alone remains. Adding 7 rounds the lower bound up.
        const auto range = [](int c) {
            return std::pair{std::max(0, (c - 12 + 7) / 8), std::min(31, (c + 4) / 8)};
        };
        const auto [i0, i1] = range(e.r);
        const auto [j0, j1] = range(e.g);
        const auto [k0, k1] = range(e.b);
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                for (int k = k0; k <= k1; ++k) {
                    const int dr = e.r - (8 * i + 4), dg = e.g - (8 * j + 4), db = e.b - (8 * k + 4);
                    const int d2 = dr * dr + dg * dg + db * db;
                    const std::size_t cell = std::size_t(i * 1024 + j * 32 + k);
                    // The ranges bound a cube, so the distance itself is still tested: offsets (8,
                    // 0, 0) give 64 and pass, (8, 1, 0) give 65 and do not.
                    if (d2 <= kMaxCellDistance2 && d2 < best[cell]) {
                        best[cell] = d2;
                        t->nearest[cell] = std::int16_t(n);
                    }
                }
            }
        }
    }

    t->code.reserve(t->entries.size());
    for (const Entry &e : t->entries) {
        const double enc = t->to(e.value);
        std::int32_t c = -1;
        // The negated comparisons keep both ends of the range inside. An empty or NaN range fails
        // the last test, so the division below is not reached and the entry stays at -1.
        if (std::isfinite(enc) && !(enc < min) && !(enc > max) && max - min > 0) {
            // With min 0, max 10 and an encoded value of 2.5, 0.25 * 65535 = 16383.75 rounds to
            // code 16384. Code 0 is a real value, the minimum, which is why skipped entries use
            // -1.
            const double scaled = std::round((enc - min) / (max - min) * 65535);
            c = std::int32_t(std::clamp(scaled, 0.0, 65535.0));
        }
        t->code.push_back(c);
    }
    return std::unique_ptr<TileDecoder>(new TileDecoder(std::move(t)));
}

QString TileDecoder::id() const { return m_tables->id; }
double TileDecoder::min() const { return m_tables->min; }
double TileDecoder::max() const { return m_tables->max; }
double TileDecoder::toEncodingDomain(double v) const { return m_tables->to(v); }
double TileDecoder::fromEncodingDomain(double v) const { return m_tables->from(v); }
const std::vector<ColorStop> &TileDecoder::stops() const { return m_tables->stops; }

// Gives the palette's own number, with neither the encoding nor the rounding to 65536 codes
// applied. A value outside [min, max] is therefore still returned here, although transcode leaves
// its pixels unpainted.
std::optional<double> TileDecoder::valueOf(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                           std::uint8_t a) const
{
    const std::uint8_t px[4] = {r, g, b, a};
    const std::int16_t e = m_tables->entryOf(px);
    if (e == kNoEntry)
        return std::nullopt;
    return m_tables->entries[std::size_t(e)].value;
}

std::optional<QByteArray> TileDecoder::transcode(const QByteArrayView png) const
{
    const Tables &t = *m_tables;
    auto source = decodePng(png);
    // Written as a negation so that a NaN range is refused as well as an empty or reversed one.
    if (!source || !(t.max - t.min > 0))
        return std::nullopt;
    const auto entryOf = [&t](const std::uint8_t *px) { return t.entryOf(px); };
    return encodePng(paintEntries(entryOf, *source, [&t](std::int16_t e, std::uint8_t *dst) {
        const std::int32_t code = t.code[std::size_t(e)];
        if (code < 0)
            return;
        // High byte in red, low byte in green: code 300 is stored as (1, 44), and decodePointValue
        // reads 1 * 256 + 44 = 300 back. Changing this layout means changing both methods.
        dst[0] = std::uint8_t(code >> 8);
        dst[1] = std::uint8_t(code & 255);
        dst[3] = 255;
    }));
}

std::optional<QByteArray> TileDecoder::colorize(const QByteArray &png, double maskMin,
                                                double maskMax) const
{
    const Tables &t = *m_tables;
    auto source = decodePng(png);
    if (!source)
        return std::nullopt;
    const double lo = t.to(maskMin);
    const double hi = t.to(maskMax);
    // A window that cannot be scaled, such as maskMin equal to maskMax, hands back the input tile
    // unchanged rather than none; none is kept for input that does not decode.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 0) || !(t.max - t.min > 0))
        return png;

    // Every pixel with a value takes one of the palette's values, so colour the palette once.
    struct Paint {
        bool visible;
        Rgb rgb;
    };
    std::vector<Paint> paint(t.entries.size(), Paint{false, {0, 0, 0}});
    for (std::size_t n = 0; n < t.entries.size(); ++n) {
        const double v = t.entries[n].value;
        // The mask is compared in the layer's unit, before encoding, and both of its ends are
        // visible. Entries passed over here keep visible = false, so their pixels stay clear.
        if (v < maskMin || v > maskMax)
            continue;
        const double e = t.to(v);
        if (!std::isfinite(e))
            continue;
        // Stretches the window over the full palette. With identity encoding, a window of 10..20
        // and a palette of 0..100, the value 15 has position 0.5 and takes the colour at 50.
        const double pos = std::clamp((e - lo) / (hi - lo), 0.0, 1.0);
        paint[n] = {true, color_stops::colorAt(t.stops, t.min + pos * (t.max - t.min))};
    }

    const auto entryOf = [&t](const std::uint8_t *px) { return t.entryOf(px); };
    return encodeColourTilePng(
        paintEntries(entryOf, *source,
                     [&paint](std::int16_t e, std::uint8_t *dst) {
                         if (!paint[std::size_t(e)].visible)
                             return;
                         const Rgb c = paint[std::size_t(e)].rgb;
                         dst[0] = c.r;
                         dst[1] = c.g;
                         dst[2] = c.b;
                         dst[3] = 255;
                     }),
        ColourTileContent::palette);
}

std::optional<double> TileDecoder::decodePointValue(std::uint8_t r, std::uint8_t g, std::uint8_t,
                                                    std::uint8_t a) const
{
    if (a == 0)
        return std::nullopt;
    const Tables &t = *m_tables;
    const double code = double(r) * 256 + double(g);
    const double value = t.from(t.min + code / 65535 * (t.max - t.min));
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace qf
