// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QString>

#include <stdexcept>

namespace qf {

// No answer came from a cloud service: the connection failed or the time-out struck first.
// Callers retry these later; they are never a refusal by the service.
class CloudTransportError : public std::runtime_error {
public:
    CloudTransportError(const QString &why, bool timedOut)
        : std::runtime_error(why.toStdString()), m_timedOut(timedOut)
    {
    }
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};

// An answer came but its body is not what the service promises (not JSON, not an object, a
// member of the wrong type).
class CloudAnswerError : public std::runtime_error {
public:
    explicit CloudAnswerError(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// text as a JSON object, or CloudAnswerError: "Unreadable <service> answer (HTTP <status>): ...".
inline OrderedJson parseAnswerObject(QByteArrayView text, int status, QLatin1String service)
{
    const QString unreadable = QStringLiteral("Unreadable %1 answer (HTTP %2): ").arg(service).arg(status);
    QString error;
    auto parsed = OrderedJson::parse(text, &error);
    if (!parsed)
        throw CloudAnswerError(unreadable + error);
    if (!parsed->isObject())
        throw CloudAnswerError(unreadable + QStringLiteral("not a JSON object"));
    return std::move(*parsed);
}

}  // namespace qf
