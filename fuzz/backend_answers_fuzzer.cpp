// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte picks the status class and the charset; the rest is an answer body of the
// sharing backend, read as a team's shared items when it is accepted.
#include "core/data/services/sharing/backend_records.h"
#include "core/data/services/sharing/cloud_errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    if (size == 0)
        return 0;
    static const QByteArray types[] = {"application/json", "application/json; charset=ISO-8859-1",
                                       "text/plain; charset=\"utf-16\"", "application/json; charset=bogus"};
    const int status = data[0] & 1 ? 200 : 409;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QDateTime readTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    try {
        const OrderedJson answer = backend::readAnswer(status, body, types[(data[0] >> 1) % 4]);
        if (status != 200 || !answer.isObject())
            std::abort();
        if (const auto shared = SharedArtifacts::fromJson(answer, readTime)) {
            for (const auto &a : shared->annotations) {
                if (!a.updatedAt.isValid() || a.updatedAt.timeSpec() != Qt::UTC)
                    std::abort();
            }
            for (const auto &r : shared->routes) {
                if (!r.updatedAt.isValid() || r.updatedAt.timeSpec() != Qt::UTC)
                    std::abort();
            }
        }
    } catch (const BackendApiException &e) {
        if (e.statusCode != 409)
            std::abort();
    } catch (const CloudAnswerError &) {
    }
    return 0;
}
