// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/gpx_importer.h"

#include "core/utils/number_text.h"

#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace qf {

namespace {

struct ParseFailure {
    QString message;
};

// Decimal text as our writer and other GPX writers produce it, exponent allowed ("1e-7").
std::optional<double> decimal(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QStringView trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Looks over the markup before the XML reader does, for what GPX never holds and the reader
// handles badly: a document type or entity declaration (one entity referenced a few hundred
// thousand times costs seconds and gigabytes), an element with a huge number of attributes
// (the reader compares each with all the others) or elements nested very deep. Gives the
// reason to refuse, or none. Malformed markup is left for the reader to report.
template <typename Char>
std::optional<QString> screenMarkup(const Char *p, const Char *end)
{
    const auto at = [&](const Char *from, std::string_view literal) {
        if (end - from < qsizetype(literal.size()))
            return false;
        return std::equal(literal.begin(), literal.end(), from,
                          [](char a, Char b) { return Char(static_cast<unsigned char>(a)) == b; });
    };
    const auto past = [&](const Char *from, std::string_view literal) {
        const Char *found = std::search(from, end, literal.begin(), literal.end(),
                                        [](Char a, char b) { return a == Char(static_cast<unsigned char>(b)); });
        return found == end ? end : found + literal.size();
    };
    int depth = 0;
    while (p < end) {
        p = std::find(p, end, Char('<'));
        if (p == end)
            break;
        if (at(p, "<!--")) {
            p = past(p + 4, "-->");
        } else if (at(p, "<![CDATA[")) {
            p = past(p + 9, "]]>");
        } else if (at(p, "<?")) {
            p = past(p + 2, "?>");
        } else if (at(p, "<!")) {
            return QStringLiteral("the document declares a document type or entities, which GPX never uses");
        } else if (at(p, "</")) {
            --depth;
            p = past(p + 2, ">");
        } else {
            int attributes = 0;
            Char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == Char('"') || *p == Char('\'')) {
                    quote = *p;
                } else if (*p == Char('=')) {
                    if (++attributes > GpxImporter::kMaxAttributes)
                        return QStringLiteral("an element has more than %1 attributes").arg(GpxImporter::kMaxAttributes);
                } else if (*p == Char('>')) {
                    break;
                }
            }
            if (p < end && p[-1] != Char('/') && ++depth > GpxImporter::kMaxDepth)
                return QStringLiteral("elements are nested deeper than %1 levels").arg(GpxImporter::kMaxDepth);
            if (p < end)
                ++p;
        }
    }
    return std::nullopt;
}

// The encodings in which markup characters are not single bytes, told by the byte order mark
// or by how "<?" is spelt; none for the byte-wide ones (UTF-8, Latin-1 and the like).
std::optional<QStringConverter::Encoding> wideEncoding(const QByteArray &bytes)
{
    const auto starts = [&](std::initializer_list<unsigned char> prefix) {
        if (bytes.size() < qsizetype(prefix.size()))
            return false;
        return std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                          [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
    };
    if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0x00, 0x00, 0x00, 0x3C}))
        return QStringConverter::Utf32BE;
    if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x3C, 0x00, 0x00, 0x00}))
        return QStringConverter::Utf32LE;
    if (starts({0xFE, 0xFF}) || starts({0x00, 0x3C, 0x00, 0x3F}))
        return QStringConverter::Utf16BE;
    if (starts({0xFF, 0xFE}) || starts({0x3C, 0x00, 0x3F, 0x00}))
        return QStringConverter::Utf16LE;
    return std::nullopt;
}

std::optional<QString> screenMarkup(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    return screenMarkup(units, units + text.size());
}

std::optional<QString> screenMarkup(const QByteArray &bytes)
{
    if (const auto wide = wideEncoding(bytes)) {
        const QString text = QStringDecoder(*wide).decode(bytes);
        return screenMarkup(text);
    }
    return screenMarkup(bytes.constData(), bytes.constData() + bytes.size());
}

class Reader {
public:
    template <typename Input>
    explicit Reader(const Input &input)
        : m_xml(input),
          // A document where every route point sits in one route and every text in at most one
          // name never yields more than it holds; nesting could otherwise make the result grow
          // with the square of the input.
          m_budget(input.size() + 1024)
    {
    }

    GpxData read()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement: start(); break;
            case QXmlStreamReader::EndElement: end(); break;
            case QXmlStreamReader::Characters: characters(); break;
            case QXmlStreamReader::DTD:
                throw ParseFailure{QStringLiteral("the document declares a document type, which GPX never uses")};
            default: break;
            }
        }
        if (m_xml.hasError())
            throw ParseFailure{QStringLiteral("not a well-formed XML document (line %1, column %2): %3")
                                   .arg(m_xml.lineNumber())
                                   .arg(m_xml.columnNumber())
                                   .arg(m_xml.errorString())};
        return std::move(m_data);
    }

private:
    enum class Kind { other, waypoint, routePoint, route, name };

    struct Open {
        Kind kind = Kind::other;
        qsizetype point = -1;  // index into m_points: the point this element is, or names
        qsizetype route = -1;  // index into m_data.routes for a route element
        bool sawName = false;  // points: their first name child has been seen
    };

    struct PendingPoint {
        GpxWaypoint waypoint;
        std::optional<QString> name;
        bool isWaypoint = false;
        qsizetype waypointSlot = -1;       // place in m_data.waypoints, kept in document order
        std::vector<qsizetype> routes;     // routes it joins, in m_data.routes
        std::vector<qsizetype> routeSlots;  // its place in each of them
    };

    void spend(qsizetype amount)
    {
        m_budget -= amount;
        if (m_budget < 0)
            throw ParseFailure{
                QStringLiteral("GPX document yields more than it holds (routes or names nested in each other)")};
    }

    void start()
    {
        Open open;
        const QStringView name = m_xml.qualifiedName();
        const bool belowRoot = !m_stack.empty();
        if (belowRoot && name == u"wpt") {
            open.kind = Kind::waypoint;
            open.point = beginPoint(true);
        } else if (!m_openRoutes.empty() && name == u"rtept") {
            // A rtept outside every rte is not a point of anything and is not read.
            open.kind = Kind::routePoint;
            open.point = beginPoint(false);
        } else if (belowRoot && name == u"rte") {
            open.kind = Kind::route;
            open.route = m_data.routes.size();
            m_data.routes.append(QList<GpxWaypoint>());
            m_openRoutes.push_back(open.route);
        } else if (name == u"name" && !m_stack.empty()) {
            Open &parent = m_stack.back();
            if ((parent.kind == Kind::waypoint || parent.kind == Kind::routePoint) && !parent.sawName) {
                parent.sawName = true;
                open.kind = Kind::name;
                open.point = parent.point;
                m_points[open.point].name = QString();
                m_openNames.push_back(open.point);
            }
        }
        m_stack.push_back(open);
    }

    qsizetype beginPoint(bool isWaypoint)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const auto coordinate = [&](QLatin1StringView attribute) {
            if (!attributes.hasAttribute(attribute))
                throw ParseFailure{pointError(QStringLiteral("has no \"%1\"").arg(attribute))};
            const auto value = decimal(attributes.value(attribute));
            if (!value)
                throw ParseFailure{pointError(QStringLiteral("has an invalid \"%1\": \"%2\"")
                                                  .arg(attribute, attributes.value(attribute)))};
            return *value;
        };
        PendingPoint point;
        point.waypoint.latitude = coordinate(QLatin1StringView("lat"));
        point.waypoint.longitude = coordinate(QLatin1StringView("lon"));
        point.isWaypoint = isWaypoint;
        if (isWaypoint) {
            point.waypointSlot = m_data.waypoints.size();
            m_data.waypoints.append(GpxWaypoint());
        } else {
            spend(qsizetype(m_openRoutes.size()));
            for (const qsizetype route : m_openRoutes) {
                point.routes.push_back(route);
                point.routeSlots.push_back(m_data.routes[route].size());
                m_data.routes[route].append(GpxWaypoint());
            }
        }
        m_points.push_back(std::move(point));
        return qsizetype(m_points.size()) - 1;
    }

    QString pointError(const QString &what) const
    {
        return QStringLiteral("%1 at line %2 %3").arg(m_xml.qualifiedName()).arg(m_xml.lineNumber()).arg(what);
    }

    void characters()
    {
        if (m_openNames.empty())
            return;
        const QStringView text = m_xml.text();
        spend(text.size() * qsizetype(m_openNames.size()));
        for (const qsizetype point : m_openNames)
            *m_points[point].name += text;
    }

    void end()
    {
        const Open open = m_stack.back();
        m_stack.pop_back();
        switch (open.kind) {
        case Kind::waypoint:
        case Kind::routePoint: finishPoint(open.point); break;
        case Kind::route: m_openRoutes.pop_back(); break;
        case Kind::name: m_openNames.pop_back(); break;
        case Kind::other: break;
        }
        if (m_stack.empty())
            dropShortRoutes();
    }

    void finishPoint(qsizetype index)
    {
        PendingPoint &point = m_points[index];
        GpxWaypoint &w = point.waypoint;
        w.name = point.name ? point.name->trimmed() : QString();
        if (w.name.isEmpty())
            w.name = formatNumber(w.latitude) + QStringLiteral(", ") + formatNumber(w.longitude);
        if (point.isWaypoint)
            m_data.waypoints[point.waypointSlot] = w;
        for (std::size_t i = 0; i < point.routes.size(); ++i)
            m_data.routes[point.routes[i]][point.routeSlots[i]] = w;
        point = PendingPoint();
    }

    void dropShortRoutes()
    {
        m_data.routes.removeIf([](const QList<GpxWaypoint> &route) { return route.size() < 2; });
    }

    QXmlStreamReader m_xml;
    qsizetype m_budget;
    GpxData m_data;
    std::vector<Open> m_stack;
    std::vector<PendingPoint> m_points;
    std::vector<qsizetype> m_openRoutes;
    std::vector<qsizetype> m_openNames;  // points whose name element is open
};

}  // namespace

namespace {

template <typename Input>
std::optional<GpxData> parseInput(const Input &input, QString *error)
{
    try {
        if (auto refused = screenMarkup(input))
            throw ParseFailure{*refused};
        Reader reader(input);
        return reader.read();
    } catch (const ParseFailure &failure) {
        if (error)
            *error = failure.message;
        return std::nullopt;
    }
}

}  // namespace

std::optional<GpxData> GpxImporter::parse(const QByteArray &document, QString *error)
{
    return parseInput(document, error);
}

std::optional<GpxData> GpxImporter::parse(const QString &text, QString *error)
{
    return parseInput(text, error);
}

}  // namespace qf
