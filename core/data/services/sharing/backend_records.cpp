// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/backend_records.h"

#include "core/data/services/sharing/cloud_errors.h"
#include "core/utils/query_decode.h"

#include <QStringDecoder>

#include <stdexcept>

namespace qf {

// Turns raw backend answers into checked records or exceptions. readAnswer() decodes the body and
// sorts success from refusal; SharedArtifacts::fromJson() then reads the lists item by item. The
// reading helpers throw the internal Unreadable, which fromJson() catches and turns into an empty
// result with a reason, so it does not leave this code. The exception's what() text is built once
// from toString() during construction, which works only because statusCode and message are
// declared, and so initialised, before m_what.
BackendApiException::BackendApiException(int statusCode_, QString message_)
    : statusCode(statusCode_), message(std::move(message_)), m_what(toString().toUtf8())
{
}

QString BackendApiException::toString() const
{
    return QStringLiteral("BackendApiException(") % QString::number(statusCode) % QStringLiteral("): ") % message;
}

namespace {

// Carries the reason from a nested reader straight to fromJson(), so the readers in between need
// no error checks.
struct Unreadable {
    QString why;
};

// The text form of any JSON value: a string as it is, anything else as its JSON text.
QString textForm(const OrderedJson &v)
{
    return v.isString() ? v.toString() : v.toJsonString();
}

// A value that does not parse, null included, gives the fallback instead of an error. Offsets are
// converted: "2025-03-01T13:00:00+01:00" becomes 12:00 UTC.
QDateTime readTime(const OrderedJson &v, const QDateTime &fallback)
{
    QDateTime t = QDateTime::fromString(textForm(v), Qt::ISODateWithMs);
    if (!t.isValid())
        return fallback;
    return t.toUTC();
}

QString requiredText(const OrderedJson &object, QStringView key, const char *what)
{
    const OrderedJson &v = object[key];
    if (!v.isString())
        throw Unreadable{QStringLiteral("%1 without a text \"%2\"").arg(QLatin1String(what), key)};
    return v.toString();
}

double requiredNumber(const OrderedJson &object, QStringView key, const char *what)
{
    const OrderedJson &v = object[key];
    if (!v.isNumber())
        throw Unreadable{QStringLiteral("%1 without a number \"%2\"").arg(QLatin1String(what), key)};
    return v.toDouble();
}

// A missing or null member counts as an empty list; any other value that is not a list throws. The
// result is a reference into json, or to the static empty list, so json must outlive its use.
const OrderedJson::Array &listOf(const OrderedJson &json, QStringView key)
{
    static const OrderedJson::Array none;
    const OrderedJson &v = json[key];
    if (v.isNull())
        return none;
    if (!v.isArray())
        throw Unreadable{QStringLiteral("\"%1\" is not a list").arg(key)};
    return v.toArray();
}

// Accepts the ids as a list or as a text holding one: both ["a","b"] and the text "[\"a\",\"b\"]"
// give a, b. Text that is not JSON throws, while null, an empty text or another non-list value
// gives no ids. Ids that are not text are kept as their JSON text, so 7 becomes "7".
QStringList waypointIds(const OrderedJson &v)
{
    const OrderedJson *list = &v;
    // Declared outside the block because list points into it until the end of the function.
    std::optional<OrderedJson> inner;
    if (v.isString() && !v.toString().isEmpty()) {
        QString error;
        inner = OrderedJson::parse(v.toString().toUtf8(), &error);
        if (!inner)
            throw Unreadable{QStringLiteral("\"waypoint_ids\" text is not JSON: ") % error};
        list = &*inner;
    }
    QStringList ids;
    if (!list->isArray())
        return ids;
    for (const OrderedJson &id : list->toArray())
        ids.append(textForm(id));
    return ids;
}

// "title" may be missing or null (no title), else it must be text.
QString optionalTitle(const OrderedJson &o, const char *what)
{
    QString title;
    if (!readStringMember(o, u"title", title))
        throw Unreadable{QLatin1String(what) + QStringLiteral(" with a \"title\" that is not text")};
    return title;
}

// Members are checked in this order and the first bad one supplies the reason. Only title and
// updated_at may be missing.
SharedAnnotationRemote readAnnotation(const OrderedJson &o, const QDateTime &now)
{
    if (!o.isObject())
        throw Unreadable{QStringLiteral("a shared point is not an object")};
    SharedAnnotationRemote a;
    a.id = requiredText(o, u"id", "shared point");
    a.ownerUserId = requiredText(o, u"owner_user_id", "shared point");
    a.title = optionalTitle(o, "shared point");
    a.lng = requiredNumber(o, u"lng", "shared point");
    a.lat = requiredNumber(o, u"lat", "shared point");
    a.updatedAt = o.contains(u"updated_at") ? readTime(o[u"updated_at"], now) : now;
    return a;
}

SharedRouteRemote readRoute(const OrderedJson &o, const QDateTime &now)
{
    if (!o.isObject())
        throw Unreadable{QStringLiteral("a shared route is not an object")};
    SharedRouteRemote r;
    r.id = requiredText(o, u"id", "shared route");
    r.ownerUserId = requiredText(o, u"owner_user_id", "shared route");
    optionalTitle(o, "shared route");  // read for its check only: a route keeps no title
    r.waypointIds = waypointIds(o[u"waypoint_ids"]);
    r.updatedAt = o.contains(u"updated_at") ? readTime(o[u"updated_at"], now) : now;
    return r;
}

// The charset parameter of a Content-Type value, lower-cased; empty without one.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        // Only the parameter name is matched here; the 8 skipped characters are "charset=". A part
        // such as Charset="ISO-8859-1" gives iso-8859-1, and the first such parameter wins.
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', QByteArray()).toLower();
    }
    return {};
}

}  // namespace

std::optional<SharedArtifacts> SharedArtifacts::fromJson(const OrderedJson &json, const QDateTime &readTime,
                                                         QString *error)
{
    // One UTC fallback time serves the whole answer, so all items without a readable time get
    // equal values.
    const QDateTime now = readTime.toUTC();
    try {
        if (!json.isObject())
            throw Unreadable{QStringLiteral("the shared items are not an object")};
        SharedArtifacts out;
        // A throw from any item abandons out, so callers never see a partly filled result.
        for (const OrderedJson &a : listOf(json, u"annotations"))
            out.annotations.append(readAnnotation(a, now));
        for (const OrderedJson &r : listOf(json, u"routes"))
            out.routes.append(readRoute(r, now));
        return out;
    } catch (const Unreadable &u) {
        if (error)
            *error = u.why;
        return std::nullopt;
    }
}

namespace backend {

OrderedJson readAnswer(int status, const QByteArray &body, const QByteArray &contentType)
{
    // An empty body counts as an object without members: it is a valid 2xx answer, and on a
    // failing status it leads to "Request failed".
    OrderedJson answer = OrderedJson::object();
    if (!body.isEmpty()) {
        QByteArray utf8 = body;
        const QByteArray charset = charsetOf(contentType);
        // The JSON parser is given UTF-8, so other charsets are converted first. With a charset
        // the decoder does not know, the bytes are parsed as they came.
        if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
            QStringDecoder decoder(charset.constData());
            if (decoder.isValid()) {
                const QString text = decoder(body);
                utf8 = text.toUtf8();
            }
        }
        // Parsed before the status is looked at, so an HTML page sent with a 502 ends as
        // CloudAnswerError, not as BackendApiException.
        answer = parseAnswerObject(utf8, status, QLatin1String("backend"));
    }
    if (status >= 200 && status < 300)
        return answer;
    // Reached only outside 200 to 299; a "message" in a successful answer is not checked.
    const OrderedJson &message = answer[u"message"];
    if (!message.isNull() && !message.isString())
        throw CloudAnswerError(QStringLiteral("Unreadable backend answer (HTTP %1): \"message\" is not text").arg(status));
    throw BackendApiException(status, message.isString() ? message.toString() : QStringLiteral("Request failed"));
}

QString cloudTimeText(const QDateTime &time)
{
    // Converting to UTC first is what makes the text end in "Z" instead of an offset or nothing.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The exception for dot segments is neither a transport nor an answer error, so handlers for those
// two do not catch it. Other ids are escaped: "a/b" becomes "a%2Fb" and stays one segment.
QString pathSegment(const QString &id)
{
    // URL handling decodes "%2E" and drops dot segments, so these cannot be sent at all.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw std::invalid_argument("not a valid id in a backend path");
    return encodeUriComponent(id);
}

}  // namespace backend
}  // namespace qf
