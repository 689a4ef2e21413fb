// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/productivity_tile_service.h"

#include "core/data/models/species_range.h"
#include "core/data/services/tiles/productivity_scoring_service.h"
#include "core/data/services/tiles/tile_colorizer.h"
#include "core/utils/co_return_copy.h"

#include <QCoro/QCoroFuture>

#include <QFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QPromise>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qf {

namespace {

// Renders a map tile of habitat scores from temperature, chlorophyll and aggregation tiles, with
// an optional elevation source for depth and relief. renderTile resolves each dated template to a
// day that has data, fetches and decodes the tiles, and passes them to renderPixels, which scores
// pixel by pixel and writes either 16-bit values or palette colours. Resolved templates live in a
// State that running coroutines share and keep alive. Elevation is read from a coarser ancestor
// tile at high zooms, so pixel positions are mapped into that ancestor.
constexpr int kMaxDateFallbackDays = 7;
// Beyond these zooms an ancestor tile is read: a tile at zoom 12 takes depth from zoom 9 and
// structure from zoom 7.
constexpr int kDepthMaxZoom = 9;
constexpr int kStructureMaxZoom = 7;
constexpr std::uint8_t kDisplayAlpha = 217;

// Ends of the logarithmic chlorophyll scale: raw 0 decodes to 0.001 and raw 65535 to 21 mg/m³.
const double kChlLog10Min = std::log(0.001) / std::log(10.0);
const double kChlLog10Max = std::log(21.0) / std::log(10.0);

struct LonLatBox {
    double west, east, south, north;
};

// Inland waters that never show a score: the Great Lakes and the Caspian Sea.
constexpr std::array<LonLatBox, 7> kInlandWaters = {{
    {-92.6, -84.0, 46.0, 49.4},
    {-88.3, -84.4, 41.4, 46.3},
    {-84.9, -79.4, 43.0, 46.6},
    {-83.8, -78.6, 41.2, 43.1},
    {-80.0, -75.8, 43.0, 44.5},
    {-83.3, -82.2, 42.1, 42.8},
    {46.2, 54.2, 36.4, 47.4},
}};

// Nine stops evenly spaced over 0 to 1. The 8 and 7 in plasmaAt follow from this count and must
// change with it.
constexpr std::array<Rgb, 9> kPlasma = {{
    {13, 8, 135}, {75, 3, 161}, {125, 3, 168}, {168, 34, 150}, {203, 70, 121},
    {229, 107, 93}, {248, 148, 65}, {253, 195, 40}, {240, 249, 33},
}};

bool isMaskedInlandWater(double lon, double lat)
{
    return std::any_of(kInlandWaters.begin(), kInlandWaters.end(), [&](const LonLatBox &b) {
        return lon >= b.west && lon <= b.east && lat >= b.south && lat <= b.north;
    });
}

// Blends the two nearest stops: s = 0.3 gives b = 2.4, so stop 2 and stop 3 mix at 0.4 and red
// becomes 142. The caller must keep NaN out, since it cannot be converted to an index.
Rgb plasmaAt(double s)
{
    s = std::clamp(s, 0.0, 1.0);
    const double b = 8 * s;
    // At s = 1 the floor is 8, which has no upper neighbour; index 7 with f = 1 gives the last
    // stop exactly.
    const int i = std::clamp(int(std::floor(b)), 0, 7);
    const double f = b - i;
    const Rgb &lo = kPlasma[std::size_t(i)];
    const Rgb &hi = kPlasma[std::size_t(i) + 1];
    const auto mix = [f](std::uint8_t a, std::uint8_t c) {
        return std::uint8_t(std::round(a + (c - a) * f));
    };
    return {mix(lo.r, hi.r), mix(lo.g, hi.g), mix(lo.b, hi.b)};
}

// A tile coordinate at zoom z moved `shift` zooms out (floor division by 2^shift).
std::int64_t shiftDown(std::int64_t c, int shift)
{
    if (shift <= 0)
        return c;
    // A shift as wide as the type is undefined, so large shifts return the floor directly.
    if (shift >= 62)
        return c < 0 ? -1 : 0;
    // The arithmetic shift rounds down: -1 >> 3 stays -1, where a division would give 0.
    return c >> shift;
}

// x mod 2^k, never negative.
double modPow2(std::int64_t c, int k)
{
    if (k >= 62)
        return double(c);
    const std::int64_t m = std::int64_t(1) << k;
    // The % operator keeps the sign of c, hence the second step: -3 with k = 3 gives -3 + 8 = 5.
    return double(((c % m) + m) % m);
}

// Reads a value stored high byte in red, low byte in green: 18 and 52 give 4660. Zero alpha means
// no data, which stays distinct from a raw value of 0.
std::optional<std::uint32_t> rawUint16(const RgbaImage &img, int px, int py)
{
    if (px < 0 || py < 0 || px >= img.width || py >= img.height)
        return std::nullopt;
    const std::uint8_t *p = img.pixel(px, py);
    if (p[3] == 0)
        return std::nullopt;
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::optional<double> sampleDepth(const RgbaImage &img, int px, int py)
{
    if (px < 0 || py < 0 || px >= img.width || py >= img.height)
        return std::nullopt;
    const std::uint8_t *p = img.pixel(px, py);
    if (p[3] == 0)
        return std::nullopt;
    // Three bytes form a 24-bit count of 0.1 m steps from -10000. Raw 155000 gives a height of
    // 5500 and so a depth of 500; heights above 6000 give negative depths.
    const double raw = double(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    const double height = raw * 0.1 - 10000;
    return 6000 - height;
}

std::optional<double> sampleDepthBilinear(const RgbaImage &img, double fx, double fy)
{
    // The finite test must come before the conversion to int, which is undefined for NaN and
    // infinity.
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx < 0 || fy < 0 || fx > img.width - 1
        || fy > img.height - 1)
        return std::nullopt;
    const int x0 = int(std::floor(fx));
    const int y0 = int(std::floor(fy));
    // On the last column or row the neighbour would lie outside the image, so the edge pixel is
    // used twice.
    const int x1 = std::min(x0 + 1, img.width - 1);
    const int y1 = std::min(y0 + 1, img.height - 1);
    const auto d00 = sampleDepth(img, x0, y0);
    const auto d10 = sampleDepth(img, x1, y0);
    const auto d01 = sampleDepth(img, x0, y1);
    const auto d11 = sampleDepth(img, x1, y1);
    // One corner without data voids the sample, so coastlines and gaps are not blended with
    // made-up depths.
    if (!d00 || !d10 || !d01 || !d11)
        return std::nullopt;
    const double tx = fx - x0;
    const double ty = fy - y0;
    return (*d00 * (1 - tx) + *d10 * tx) * (1 - ty) + (*d01 * (1 - tx) + *d11 * tx) * ty;
}

// Repeated mirroring at 0 and size - 1, done in one step so that a huge radius stays cheap.
double foldIntoAxis(double v, int size)
{
    // A one-pixel axis would make the period 0, and fmod by 0 gives NaN.
    if (size <= 1)
        return 0;
    const double hi = size - 1;
    // The mirrored pattern repeats every 2 * hi. With size 11, hi is 10: -3 folds to 3, and 24
    // becomes 4 after removing one period of 20.
    v = std::fmod(std::abs(v), 2 * hi);
    return v > hi ? 2 * hi - v : v;
}

// How strongly relief counts at this depth (0 to 1), and the relief itself scaled to 0 to 1.
struct StructureSignal {
    double weight;
    double relief;
};

// Measures how much the sea floor varies around a point as the largest depth difference to eight
// neighbours. No result means the caller leaves the score unchanged.
std::optional<StructureSignal> structureSignal(const RgbaImage *tile, std::optional<int> zs,
                                               double sx, double sy, double latDeg)
{
    if (!tile || !zs || *zs <= 4)
        return std::nullopt;
    const auto d0 = sampleDepthBilinear(*tile, sx, sy);
    if (!d0)
        return std::nullopt;
    double w;
    if (*d0 <= 500) {
        w = 1;
    } else if (*d0 >= 2500) {
        w = 0;
    } else {
        // The weight fades smoothly between 500 m and 2500 m: 1000 m gives t = 0.25 and a weight
        // of about 0.84, 1500 m gives 0.5.
        const double t = (*d0 - 500) / 2000;
        w = 1 - t * t * (3 - 2 * t);
    }
    if (w <= 0)
        return std::nullopt;
    // Web Mercator ground resolution, which shrinks with the cosine of the latitude: about 1223 m
    // per pixel at zoom 7 on the equator.
    const double metresPerPixel =
        std::cos(latDeg * std::numbers::pi / 180) * 156543.03392 / std::ldexp(1.0, *zs);
    // Written as a negation so that NaN is rejected too.
    if (!(metresPerPixel > 0))
        return std::nullopt;
    // Neighbours lie 1500 m away but at least one pixel: at zoom 5 on the equator 1500 m is only
    // 0.3 pixel, too near the centre to show relief.
    const double radius = std::max(1500 / metresPerPixel, 1.0);
    static constexpr std::array<std::array<int, 2>, 8> kDirections = {{
        {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
    }};
    double relief = 0;
    for (const auto &[dx, dy] : kDirections) {
        // Only this tile is at hand, so positions past its edge are mirrored back inside.
        const double nx = foldIntoAxis(sx + radius * dx, tile->width);
        const double ny = foldIntoAxis(sy + radius * dy, tile->height);
        // Neighbours without data are skipped; if all are missing, relief stays 0.
        if (const auto d = sampleDepthBilinear(*tile, nx, ny))
            relief = std::max(relief, std::abs(*d - *d0));
    }
    // A difference of 200 m or more counts as full relief.
    return StructureSignal{w, std::clamp(relief / 200, 0.0, 1.0)};
}

double tileLon(double x, double z2)
{
    return x / z2 * 360 - 180;
}

// Inverse Web Mercator: y counts tiles southward from the top and may be fractional, and z2 is the
// number of tiles along an axis. y = z2 / 2 is the equator.
double tileLat(double y, double z2)
{
    return std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / z2))) * 180 / std::numbers::pi;
}

// Date segments are yyyyMMdd of a UTC day; counted in days since 1970-01-01 (civil calendar).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // The year is counted from March, which puts the leap day last and keeps the month formula
    // regular. January and February therefore belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Exact inverse of daysFromCivil, so stepping back a day crosses months and leap years correctly:
// the day before 20240301 is 20240229.
QString formatCompactDate(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    return QStringLiteral("%1%2%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// A month or day past its range rolls over, as a calendar constructor would.
std::int64_t parseCompactDate(QStringView digits)
{
    const std::int64_t year = digits.left(4).toInt();
    const std::int64_t month = digits.mid(4, 2).toInt();
    const std::int64_t day = digits.mid(6, 2).toInt();
    const std::int64_t m0 = month - 1;
    // Floor division by 12 for negative months as well: month 13 becomes January of the next year,
    // month 00 December of the year before.
    const std::int64_t yearShift = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    // The day is added after the month is settled, so 20240231 becomes 2 March 2024.
    return daysFromCivil(year + yearShift, m0 - yearShift * 12 + 1, 1) + day - 1;
}

// The first "/dddddddd/" of a template: offset of the first digit, or -1.
qsizetype dateSegmentIn(const QString &tmpl)
{
    // The bound leaves room for the closing slash at i + 9, so eight digits at the very end do not
    // count as a date.
    for (qsizetype i = 0; i + 9 < tmpl.size(); ++i) {
        if (tmpl[i] != QLatin1Char('/') || tmpl[i + 9] != QLatin1Char('/'))
            continue;
        bool digits = true;
        // isDigit also accepts digits of other scripts, hence the ASCII test.
        for (qsizetype k = 1; k <= 8 && digits; ++k)
            digits = tmpl[i + k].isDigit() && tmpl[i + k].unicode() < 128;
        if (digits)
            return i + 1;
    }
    return -1;
}

Q_LOGGING_CATEGORY(lcProductivity, "qf.tiles.productivity")

}  // namespace

// A resolution others can join while it runs: waiters await `done` and then read `value`. A
// promise dropped unfinished (its renderer torn down) still finishes, with no value.
struct Resolution {
    QPromise<void> promise;
    // Must stay below promise, as members are initialised in the order they are declared.
    QFuture<void> done = promise.future();
    std::optional<QString> value;
    qint64 atMs = 0;  // when it finished, on the service's clock
};

using ResolutionCache = QHash<QString, std::shared_ptr<Resolution>>;

// Shared by the service and its running coroutines. It has no lock, so everything that uses one
// service must run on the same thread.
struct ProductivityTileService::State {
    ResolutionCache resolvedTemplates;
    std::function<qint64()> monotonicMs;
    // A negative value turns the retry off, as does a missing clock.
    qint64 earlierDayRetryMs = -1;
};

namespace {

// Looks for the newest day with data, from the asked date back to seven days earlier, one fetch at
// a time. A template without a date is returned unprobed.
QCoro::Task<std::optional<QString>> probeTemplate(ProductivityFetch fetch, QString tmpl,
                                                  QString sourceName)
{
    const qsizetype at = dateSegmentIn(tmpl);
    if (at < 0)
        co_return tmpl;
    const QString templateDate = tmpl.mid(at, 8);
    const std::int64_t day = parseCompactDate(templateDate);
    for (int back = 0; back <= kMaxDateFallbackDays; ++back) {
        const QString date = formatCompactDate(day - back);
        QString candidate = tmpl;
        // The new date is also eight characters long, so only the date segment changes.
        candidate.replace(at, 8, date);
        ProductivitySourceRequest probe;
        probe.tileTemplate = candidate;
        probe.sourceName = sourceName;
        auto pending = fetch(probe);
        const auto tile = co_await std::move(pending);
        // An empty result counts as a missing day whatever its cause, and the search moves on.
        if (!tile)
            continue;
        if (back > 0) {
            qCInfo(lcProductivity).noquote()
                << QStringLiteral("ProductivityTileService: \"%1\" missing for %2; using %3 (%4 day(s) earlier)")
                       .arg(sourceName, templateDate, date)
                       .arg(back);
        }
        co_return candidate;
    }
    qCInfo(lcProductivity).noquote()
        << QStringLiteral("ProductivityTileService: \"%1\" has no data within %2 day(s) of %3")
               .arg(sourceName)
               .arg(kMaxDateFallbackDays)
               .arg(templateDate);
    co_return std::nullopt;
}

// Lets requests for the same template share one probe: the first registers a Resolution and runs
// it, later ones wait for it or take its finished value.
QCoro::Task<std::optional<QString>> resolveTemplate(std::shared_ptr<ProductivityTileService::State> state,
                                                    ProductivityFetch fetch, QString tmpl,
                                                    QString sourceName)
{
    ResolutionCache &cache = state->resolvedTemplates;
    if (const auto existing = cache.value(tmpl)) {
        // A day found earlier than asked for is looked up again after a while, so that a day
        // published late is picked up.
        const bool retry = existing->done.isFinished() && existing->value && *existing->value != tmpl
                           && state->earlierDayRetryMs >= 0 && state->monotonicMs
                           && state->monotonicMs() - existing->atMs >= state->earlierDayRetryMs;
        if (!retry) {
            if (!existing->done.isFinished())
                co_await existing->done;
            // Read from the Resolution held here, not from the cache, whose entry may have been
            // removed during the wait.
            co_return copyOf(existing->value);
        }
        cache.remove(tmpl);
    }
    // Registered before the first wait, so concurrent tiles of one template share it.
    auto resolution = std::make_shared<Resolution>();
    resolution->promise.start();
    cache.insert(tmpl, resolution);
    // tmpl is copied, not moved, because it is needed below as the cache key.
    resolution->value = co_await probeTemplate(std::move(fetch), tmpl, std::move(sourceName));
    resolution->atMs = state->monotonicMs ? state->monotonicMs() : 0;
    if (!resolution->value) {
        // Only a resolution that found nothing is tried again by a later request.
        const auto it = cache.constFind(tmpl);
        // Looked up again because inserts during the wait can invalidate iterators, and erased
        // only if the entry is still this one.
        if (it != cache.constEnd() && *it == resolution)
            cache.erase(it);
    }
    // Comes last: the value must be set, and a failed entry gone, before waiters continue.
    resolution->promise.finish();
    co_return copyOf(resolution->value);
}

}  // namespace

ProductivityTileService::ProductivityTileService(std::function<qint64()> monotonicMs, qint64 earlierDayRetryMs)
    : m_state(std::make_shared<State>())
{
    m_state->monotonicMs = std::move(monotonicMs);
    m_state->earlierDayRetryMs = earlierDayRetryMs;
}
ProductivityTileService::~ProductivityTileService() = default;

int ProductivityTileService::depthZoom(int z)
{
    return std::min(z, kDepthMaxZoom);
}

// Gives no zoom below 5, where relief is not used. renderTile and renderPixels both call it and
// must agree, or pixels would be mapped into the wrong ancestor.
std::optional<int> ProductivityTileService::structureZoom(int z, bool hasDem)
{
    if (!hasDem || z < 5)
        return std::nullopt;
    return std::min(z, kStructureMaxZoom);
}

// Gives no tile when a required source has no data or cannot be decoded, or when renderPixels
// declines. The elevation source may fail without stopping the render.
QCoro::Task<std::optional<QByteArray>> ProductivityTileService::renderTile(
    ProductivityFetch fetch, QString mode, ProductivitySources sources, int x, int y, int z)
{
    // The state is held by the coroutine itself, so a torn-down service cannot leave it dangling.
    const std::shared_ptr<State> state = m_state;

    // Started together: each task runs until its first wait before the next one starts.
    auto sstTemplate = resolveTemplate(state, fetch, sources.sst, QStringLiteral("sst"));
    auto chlTemplate = resolveTemplate(state, fetch, sources.chl, QStringLiteral("chl"));
    auto aggTemplate = resolveTemplate(state, fetch, sources.agg, QStringLiteral("aggregation"));
    const auto sstResolved = co_await std::move(sstTemplate);
    const auto chlResolved = co_await std::move(chlTemplate);
    const auto aggResolved = co_await std::move(aggTemplate);
    if (!sstResolved || !chlResolved || !aggResolved)
        co_return std::nullopt;

    const int zd = depthZoom(z);
    const auto zs = structureZoom(z, sources.dem.has_value());
    const auto request = [&](const QString &tmpl, const QString &name, int zoom) {
        ProductivitySourceRequest r;
        r.tileTemplate = tmpl;
        r.sourceName = name;
        r.z = zoom;
        // Column of the ancestor that covers this tile: x = 2200 at zoom 12 becomes 275 at zoom 9.
        r.x = int(shiftDown(x, z - zoom));
        r.y = int(shiftDown(y, z - zoom));
        return fetch(r);
    };
    // The fetches are started before the first is awaited, so they overlap instead of running one
    // after another.
    auto sstTile = request(*sstResolved, QStringLiteral("sst"), z);
    auto chlTile = request(*chlResolved, QStringLiteral("chl"), z);
    auto aggTile = request(*aggResolved, QStringLiteral("aggregation"), z);
    std::optional<QCoro::Task<std::optional<QByteArray>>> depthTile;
    std::optional<QCoro::Task<std::optional<QByteArray>>> structureTile;
    if (sources.dem)
        depthTile.emplace(request(*sources.dem, QStringLiteral("dem"), zd));
    // At zooms 5 to 7 both uses need the same elevation tile, so it is fetched once and shared
    // below.
    if (sources.dem && zs && *zs != zd)
        structureTile.emplace(request(*sources.dem, QStringLiteral("dem-structure"), *zs));

    const auto sstBytes = co_await std::move(sstTile);
    const auto chlBytes = co_await std::move(chlTile);
    const auto aggBytes = co_await std::move(aggTile);
    // Plain statements: g++ 12 miscompiles co_await inside a conditional expression.
    std::optional<QByteArray> depthBytes;
    if (depthTile)
        depthBytes = co_await std::move(*depthTile);
    std::optional<QByteArray> structureBytes;
    if (structureTile)
        structureBytes = co_await std::move(*structureTile);

    // Checked only after each started fetch has been awaited.
    if (!sstBytes || !chlBytes || !aggBytes)
        co_return std::nullopt;
    const auto sst = decodeTilePng(*sstBytes);
    const auto chl = decodeTilePng(*chlBytes);
    const auto agg = decodeTilePng(*aggBytes);
    if (!sst || !chl || !agg)
        co_return std::nullopt;
    // A missing or undecodable elevation tile becomes null here, and the pixels are scored without
    // it.
    const auto depth = depthBytes ? decodeTilePng(*depthBytes) : std::nullopt;
    const auto structure = structureBytes ? decodeTilePng(*structureBytes) : std::nullopt;

    // Holds plain pointers to the decoded images above, which outlive the synchronous renderPixels
    // call.
    ProductivityTileInputs inputs;
    inputs.sst = &*sst;
    inputs.chl = &*chl;
    inputs.agg = &*agg;
    inputs.depth = depth ? &*depth : nullptr;
    if (zs)
        inputs.structure = *zs == zd ? inputs.depth : (structure ? &*structure : nullptr);
    const auto image = renderPixels(inputs, mode, sources.envelope, sources.fish, x, y, z);
    if (!image)
        co_return std::nullopt;
    co_return encodePng(*image);
}

// Scores each pixel and leaves it transparent when it is masked, outside the range, lacks a
// required value or scores 0. An empty result means a required input is null or the tile misses
// the species range; a tile with no scoring pixel is still returned.
std::optional<RgbaImage> ProductivityTileService::renderPixels(const ProductivityTileInputs &in,
                                                               QStringView mode,
                                                               const HabitatEnvelope &envelope,
                                                               QStringView fish, int x, int y,
                                                               int z)
{
    if (!in.sst || !in.chl || !in.agg)
        return std::nullopt;
    const double z2 = std::ldexp(1.0, z);
    // Null means no range limit is applied.
    const SpeciesRange *range = speciesRangeForId(fish);
    if (range
        && !range->intersectsTile(tileLat(y, z2), tileLon(x + 1.0, z2), tileLat(y + 1.0, z2),
                                  tileLon(x, z2)))
        return std::nullopt;

    const bool dataMode = mode == QLatin1String("data");
    const int zd = depthZoom(z);
    const int kDepth = z - zd;
    const auto zs = structureZoom(z, in.structure != nullptr);
    const int kStructure = zs ? z - *zs : 0;
    const double depthScale = std::ldexp(1.0, kDepth);
    const double structureScale = std::ldexp(1.0, kStructure);
    // Where this tile starts inside its ancestor, in pixels of this zoom: x = 2203 with kDepth 3
    // is the fourth column of eight, so three tile widths.
    const double depthOffsetX = modPow2(x, kDepth) * kTileSize;
    const double depthOffsetY = modPow2(y, kDepth) * kTileSize;
    const double structureOffsetX = modPow2(x, kStructure) * kTileSize;
    const double structureOffsetY = modPow2(y, kStructure) * kTileSize;
    const double structureFloor = std::clamp(envelope.structureFloor, 0.0, 1.0);
    const bool finiteFloor = !std::isnan(envelope.structureFloor);

    // Longitude depends only on the column, so it is computed once for all rows, at pixel centres.
    std::array<double, kTileSize> lons;
    for (int px = 0; px < kTileSize; ++px)
        lons[std::size_t(px)] = tileLon(x + (px + 0.5) / kTileSize, z2);

    RgbaImage out = RgbaImage::transparent(kTileSize, kTileSize);
    for (int py = 0; py < kTileSize; ++py) {
        const double lat = tileLat(y + (py + 0.5) / kTileSize, z2);
        for (int px = 0; px < kTileSize; ++px) {
            const double lon = lons[std::size_t(px)];
            if (isMaskedInlandWater(lon, lat) || (range && !range->contains(lat, lon)))
                continue;
            const auto sstRaw = rawUint16(*in.sst, px, py);
            const auto chlRaw = rawUint16(*in.chl, px, py);
            const auto aggRaw = rawUint16(*in.agg, px, py);
            if (!sstRaw || !chlRaw || !aggRaw)
                continue;
            // The raw range spans 32 to 90 °F, so 65535 becomes about 32.2 °C.
            const double fahrenheit = 32 + *sstRaw / 65535.0 * 58;
            const double celsius = (fahrenheit - 32) * 5 / 9;
            // The scale is logarithmic: the middle raw value gives about 0.145 mg/m³, not the
            // average of the ends.
            const double chl = std::pow(
                10.0, kChlLog10Min + *chlRaw / 65535.0 * (kChlLog10Max - kChlLog10Min));
            if (!std::isfinite(chl))
                continue;
            const double aggregation = *aggRaw / 65535.0;

            std::optional<double> depth;
            if (in.depth) {
                int dx = px, dy = py;
                if (kDepth != 0) {
                    // Takes the ancestor pixel under this pixel's centre without blending: at
                    // scale 8 and offset 0, px = 100 gives 100.5 / 8, so column 12.
                    dx = std::clamp(int(std::floor((depthOffsetX + px + 0.5) / depthScale)), 0, 255);
                    dy = std::clamp(int(std::floor((depthOffsetY + py + 0.5) / depthScale)), 0, 255);
                }
                depth = sampleDepth(*in.depth, dx, dy);
            }

            double s = ProductivityScoringService::habitatSuitability(depth, envelope, aggregation,
                                                                      chl, celsius);
            if (s <= 0)
                continue;

            double sx = px, sy = py;
            if (zs && kStructure != 0) {
                // The last half pixel is subtracted because the bilinear sampler puts pixel
                // centres at whole numbers: at scale 4 and offset 0, px = 100 gives 24.625.
                sx = (structureOffsetX + px + 0.5) / structureScale - 0.5;
                sy = (structureOffsetY + py + 0.5) / structureScale - 0.5;
            }
            if (const auto signal = structureSignal(in.structure, zs, sx, sy, lat)) {
                // A NaN floor is passed on so that the NaN test below leaves the pixel
                // transparent.
                const double p = finiteFloor ? structureFloor : envelope.structureFloor;
                // Can only lower the score: with floor 0.4 and relief 0.5 the bracket is 0.7, so
                // weight 1 gives a factor of 0.7 and weight 0.5 gives 0.85.
                const double factor =
                    1 + signal->weight * ((p + (1 - p) * signal->relief) - 1);
                s *= factor;
            }
            s = std::clamp(s, 0.0, 1.0);
            if (std::isnan(s))
                continue;

            std::uint8_t *dst = out.pixel(px, py);
            if (dataMode) {
                // Same byte order as rawUint16 reads: a score of 0.5 rounds to 32768, stored as
                // 128 and 0. Full alpha marks the pixel as having data.
                const auto v = std::uint32_t(std::clamp(std::round(s * 65535), 0.0, 65535.0));
                dst[0] = std::uint8_t(v >> 8);
                dst[1] = std::uint8_t(v & 255);
                dst[2] = 0;
                dst[3] = 255;
            } else {
                const Rgb c = plasmaAt(s);
                dst[0] = c.r;
                dst[1] = c.g;
                dst[2] = c.b;
                dst[3] = kDisplayAlpha;
            }
        }
    }
    return out;
}

}  // namespace qf
