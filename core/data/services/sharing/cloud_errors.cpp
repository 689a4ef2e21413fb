// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/cloud_errors.h"

namespace qf {

// Parses an answer and insists on an object at the top level, so a valid list or number fails just
// as broken JSON does, under the same service and status prefix.
OrderedJson parseAnswerObject(QByteArrayView text, int status, QLatin1String service)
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
