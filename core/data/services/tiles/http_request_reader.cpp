// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/http_request_reader.h"

#include "core/utils/query_decode.h"

#include <QUrl>

namespace qf {

namespace {

// Buffers the bytes of one connection and cuts complete requests from the front. The caller
// alternates append, which takes what fits, with next, which parses the head afresh on each call
// and consumes bytes only once head and body have both arrived. A request that breaks a rule goes
// through fail, which latches the reader: room is then 0 and later calls to next give needMore.
// The small helpers check header syntax.
bool isDigits(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)  // beyond that it is no length we take anyway
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Bytes above 127 are refused whether char is signed or not: as negative values they fall under
// the first test, otherwise under the second.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c <= ' ' || c >= 127 || c == '(' || c == ')' || c == '<' || c == '>' || c == '@' || c == ','
            || c == ';' || c == ':' || c == '\\' || c == '"' || c == '/' || c == '[' || c == ']' || c == '?'
            || c == '=' || c == '{' || c == '}')
            return false;
    }
    return true;
}

// Whether a comma-separated header value lists this option, in any case.
bool listsOption(QByteArrayView value, QByteArrayView option)
{
    // Whole items are compared, so "keep-alive, close" lists close but "closed" does not.
    for (const QByteArray &part : value.toByteArray().split(',')) {
        if (part.trimmed().compare(option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

qsizetype HttpRequestReader::append(QByteArrayView data)
{
    const qsizetype taken = std::min(room(), data.size());
    if (taken > 0)
        m_buffer.append(data.first(taken));
    return taken;
}

// The error is reported once, by the call that found it. Clearing the buffer invalidates the views
// next() holds into it, so next() has to return straight after.
HttpRequestReader::Next HttpRequestReader::fail(int status)
{
    m_failed = true;
    m_buffer.clear();
    Next next;
    next.kind = Next::Kind::error;
    next.errorStatus = status;
    next.keepAlive = false;
    return next;
}

HttpRequestReader::Next HttpRequestReader::next()
{
    if (m_failed)
        return {};
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return m_buffer.size() > kMaxHeaderBytes ? fail(431) : Next{};
    // A whole oversized head can arrive in one append, so the limit is checked again when its end
    // is found.
    if (headerEnd > kMaxHeaderBytes)
        return fail(431);

    // head and the views cut from it point into m_buffer, which must not change until the request
    // has been copied out.
    const QByteArrayView head = QByteArrayView(m_buffer).first(headerEnd);
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArrayView requestLine = lineEnd < 0 ? head : head.first(lineEnd);
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    // Rejects a missing method, a single space and an empty target. Further spaces end up inside
    // target and are refused below.
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return fail(400);
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!isToken(method) || !target.startsWith('/') || target.contains(' ')
        || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return fail(400);

    bool keepAlive = version == "HTTP/1.1";
    // -1 means no length was given, which keeps it apart from a stated 0: lengths 0 and 5
    // conflict, while the same length twice is accepted.
    qint64 bodyLength = -1;
    qsizetype at = lineEnd < 0 ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        qsizetype end = head.indexOf("\r\n", at);
        if (end < 0)
            end = head.size();
        const QByteArrayView line = head.sliced(at, end - at);
        at = end + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(400);  // no folded lines, no space before the colon
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            if (!isDigits(value))
                return fail(400);
            // isDigits let through at most 18 digits and no sign, so the number fits a qint64.
            const qint64 length = value.toLongLong();
            if (bodyLength >= 0 && bodyLength != length)
                return fail(400);  // two lengths: which one ends the request is anyone's guess
            bodyLength = length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            return fail(501);
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            // close is tested first and wins when one value lists both options.
            if (listsOption(value, "close"))
                keepAlive = false;
            else if (listsOption(value, "keep-alive"))
                keepAlive = true;
        }
    }
    // Refused on the head alone, before waiting for the body. Together with the head limit this
    // keeps total within kMaxBufferedBytes, so a request being waited for can always fit.
    if (bodyLength > kMaxBodyBytes)
        return fail(413);
    // "GET / HTTP/1.1" with no headers ends at 14, so total is 18 with the four bytes of the blank
    // line.
    const qsizetype total = headerEnd + 4 + std::max<qint64>(0, bodyLength);
    if (m_buffer.size() < total)
        return {};  // the body has not all arrived

    Next next;
    next.kind = Next::Kind::request;
    next.keepAlive = keepAlive;
    next.request.method = method.toByteArray();
    // The target is split before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?c=1" has path "/a?b".
    const qsizetype q = target.indexOf('?');
    next.request.path = QUrl::fromPercentEncoding(q < 0 ? target.toByteArray() : target.first(q).toByteArray());
    if (q >= 0)
        next.request.query = decodeQuery(QString::fromUtf8(target.sliced(q + 1)));
    // Drops head and body together; the body is not passed on in the request. Bytes of a following
    // request stay for the next call.
    m_buffer.remove(0, total);
    return next;
}

}  // namespace qf
