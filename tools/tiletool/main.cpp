// SPDX-License-Identifier: GPL-3.0-or-later
// tiletool: the tile pixel operations on PNG files.
//
//   tiletool transcode <decoder id> IN.png OUT.png
//   tiletool colorize <colouriser id> <min> <max> IN.png OUT.png
//   tiletool terrain IN.png OUT.png
//   tiletool productivity <fish> <z> <x> <y> <mode> SST.png CHL.png AGG.png OUT.png
//            [--dem DEPTH.png] [--structure STRUCTURE.png]
//
// Exit status: 0 written, 1 bad input (unreadable file, unknown id, bad number), 2 usage,
// 3 the operation yields no tile (nothing is written).

#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/habitat_envelope.h"
#include "core/data/services/tiles/productivity_tile_service.h"
#include "core/data/services/tiles/terrain_dem_tile_service.h"
#include "core/data/services/tiles/tile_registries.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <optional>

namespace {

constexpr int kOk = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kNoTile = 3;

// One stream for the whole run, built on the first call. fail() ends each message with Qt::endl,
// which flushes it, so the text is out before the process exits.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Hands the code back so that a caller can report and return in one statement. readFile(),
// argumentValue() and registered() drop the result, and the commands that call them return
// kBadInput themselves.
int fail(int code, const QString &message)
{
    err() << "tiletool: " << message << Qt::endl;
    return code;
}

// Reached for a missing or unknown command and for a wrong argument count, which therefore exit
// with 2, while a bad value in the right place exits with 1.
int usage()
{
    return fail(kUsage, QStringLiteral(
        "usage:\n"
        "  tiletool transcode <decoder id> IN.png OUT.png\n"
        "  tiletool colorize <colouriser id> <min> <max> IN.png OUT.png\n"
        "  tiletool terrain IN.png OUT.png\n"
        "  tiletool productivity <fish> <z> <x> <y> <mode> SST.png CHL.png AGG.png OUT.png"
        " [--dem DEPTH.png] [--structure STRUCTURE.png]"));
}

// Nothing means that the file could not be opened and the reason has been printed, so callers add
// no message. An empty file gives an empty array, which still counts as read.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(kBadInput, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

// Without a PNG it returns before the output is touched, so a file already at that path stays as
// it was.
int writeResult(const std::optional<QByteArray> &png, const QString &path)
{
    if (!png)
        return fail(kNoTile, QStringLiteral("no tile"));
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. QSaveFile writes to a temporary
    // file and replaces the target on commit(), so a short write leaves the old output in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit())
        return fail(kBadInput, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return kOk;
}

// What read(&ok) makes of an argument, or nothing once it has said the argument is not `what`.
template <typename Read>
auto argumentValue(const QString &text, QLatin1StringView what, Read read) -> std::optional<decltype(read(nullptr))>
{
    bool ok = false;
    const auto v = read(&ok);
    if (!ok) {
        fail(kBadInput, QStringLiteral("not %1: \"%2\"").arg(what, text));
        return std::nullopt;
    }
    return v;
}

std::optional<double> number(const QString &text)
{
    return argumentValue(text, QLatin1StringView("a number"), [&](bool *ok) { return text.toDouble(ok); });
}

// Decimal digits; text that does not fit an int, such as 3000000000, is refused like text that is
// no number.
std::optional<int> integer(const QString &text)
{
    return argumentValue(text, QLatin1StringView("an integer"), [&](bool *ok) { return text.toInt(ok); });
}

// The registry's entry of that id, or null once it has said which ids there are.
template <typename Registry>
auto registered(const Registry &registry, const QString &id, QLatin1StringView what)
{
    const auto *entry = registry.find(id);
    if (!entry)
        fail(kBadInput, QStringLiteral("unknown %1 \"%2\" (known: %3)")
                            .arg(what, id, registry.ids().join(QStringLiteral(", "))));
    return entry;
}

int transcode(const QStringList &a)
{
    if (a.size() != 3)
        return usage();
    const qf::TileDecoder *decoder = registered(qf::kTileDecoders, a[0], QLatin1StringView("decoder"));
    if (!decoder)
        return kBadInput;
    const auto in = readFile(a[1]);
    if (!in)
        return kBadInput;
    return writeResult(decoder->transcode(*in), a[2]);
}

int colorize(const QStringList &a)
{
    if (a.size() != 5)
        return usage();
    const qf::TileColorizer *colorizer = registered(qf::kTileColorizers, a[0], QLatin1StringView("colouriser"));
    if (!colorizer)
        return kBadInput;
    const auto lo = number(a[1]);
    const auto hi = number(a[2]);
    // Both bounds are parsed before this test, so two bad ones give two messages in one run.
    if (!lo || !hi)
        return kBadInput;
    const auto in = readFile(a[3]);
    if (!in)
        return kBadInput;
    return writeResult(colorizer->colorize(*in, *lo, *hi), a[4]);
}

int terrain(const QStringList &a)
{
    if (a.size() != 2)
        return usage();
    const auto in = readFile(a[0]);
    if (!in)
        return kBadInput;
    return writeResult(qf::TerrainDemTileService::renderTile(*in), a[1]);
}

// Takes its own copy of the list, because the option pairs are cut out of it before the positions
// are read.
int productivity(QStringList a)
{
    std::optional<QString> demPath, structurePath;
    for (const QString &flag : {QStringLiteral("--dem"), QStringLiteral("--structure")}) {
        const qsizetype at = a.indexOf(flag);
        if (at < 0)
            continue;
        if (at + 1 >= a.size())
            return usage();
        (flag == QLatin1String("--dem") ? demPath : structurePath) = a[at + 1];
        // Removing flag and value together lets the options stand anywhere: 13 arguments with both
        // options shrink to the 9 positions. A repeated flag is taken once, and its second pair
        // leaves 11, which the count check refuses.
        a.remove(at, 2);
    }
    if (a.size() != 9)
        return usage();
    const qf::FishBaseData *fish = qf::fishBaseDataById(a[0]);
    if (!fish)
        return fail(kBadInput, QStringLiteral("unknown fish id \"%1\"").arg(a[0]));
    const auto z = integer(a[1]);
    const auto x = integer(a[2]);
    const auto y = integer(a[3]);
    if (!z || !x || !y)
        return kBadInput;
    // The zoom test has to come first, since it keeps the shifts valid: 1 << 30 still fits an int.
    // At zoom 3 columns and rows run from 0 to 7, so x = 8 is refused.
    if (*z < 0 || *z > 30 || *x < 0 || *y < 0 || *x >= (1 << *z) || *y >= (1 << *z))
        return fail(kBadInput, QStringLiteral("no tile %1/%2/%3").arg(*z).arg(*x).arg(*y));

    // Slots 0 to 2 are the required SST, CHL and AGG tiles, 3 is the depth tile and 4 the
    // structure tile.
    std::optional<qf::RgbaImage> images[5];
    const std::optional<QString> paths[5] = {a[5], a[6], a[7], demPath, structurePath};
    for (int i = 0; i < 5; ++i) {
        if (!paths[i])
            continue;
        const auto bytes = readFile(*paths[i]);
        if (!bytes)
            return kBadInput;
        images[i] = qf::decodeTilePng(*bytes);
        // An optional tile that does not decode is treated as not given. One that cannot be read
        // still ends the run above, even a structure tile that a zoom below 8 does not use.
        if (!images[i] && i < 3)
            return fail(kNoTile, QStringLiteral("no tile: %1 is not a 256 x 256 PNG").arg(*paths[i]));
    }
    // The loop has returned unless the first three images exist, so they can be dereferenced. The
    // inputs point into the images array, which has to outlive the rendering.
    qf::ProductivityTileInputs inputs{&*images[0], &*images[1], &*images[2],
                                      images[3] ? &*images[3] : nullptr, nullptr};
    // From zoom 5 to 7 the depth tile is the structure tile; from 8 up it is a zoom-7 tile.
    inputs.structure = *z >= 8 ? (images[4] ? &*images[4] : nullptr) : inputs.depth;
    // The tile position goes in as x, y, z, although the command line gives z first.
    const auto image = qf::ProductivityTileService::renderPixels(
        inputs, a[4], qf::HabitatEnvelope::fromFish(*fish), a[0], *x, *y, *z);
    // No image from the renderer becomes an empty result, which writeResult() turns into exit
    // status 3.
    return writeResult(image ? qf::encodePng(*image) : std::nullopt, a[8]);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // Taking the command off makes a[0] the first operand in each handler; the list must not be
    // empty here, hence the check before.
    const QString command = args.takeFirst();
    if (command == QLatin1String("transcode"))
        return transcode(args);
    if (command == QLatin1String("colorize"))
        return colorize(args);
    if (command == QLatin1String("terrain"))
        return terrain(args);
    if (command == QLatin1String("productivity"))
        return productivity(args);
    return usage();
}
