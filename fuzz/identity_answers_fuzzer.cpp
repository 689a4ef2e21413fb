// SPDX-License-Identifier: GPL-3.0-or-later
// The first byte picks the status class; the rest is an answer body of the identity service.
// The body's "IdToken", or the rest itself, also goes through the token claim reader.
#include "core/data/services/sharing/cloud_errors.h"
#include "core/data/services/sharing/identity_answers.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf;
    if (size == 0)
        return 0;
    const int status = data[0] % 2 ? 200 : 400 + data[0] % 100;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        const OrderedJson answer = identity::readAnswer(status, body);
        if (status != 200 || !answer.isObject())
            std::abort();
        const identity::TokenSet set = identity::readTokenSet(answer[u"AuthenticationResult"]);
        if (set.refreshToken && set.refreshToken->isEmpty())
            std::abort();
        if (set.idToken) {
            (void)identity::tokenClaim(*set.idToken, QStringLiteral("sub"));
            if (const auto e = identity::emailFromIdToken(*set.idToken); e && (e->isEmpty() || *e != e->trimmed().toLower()))
                std::abort();
        }
    } catch (const AuthException &e) {
        if (e.code.contains(QLatin1Char('#')))
            std::abort();
    } catch (const CloudAnswerError &) {
    }
    (void)identity::tokenClaim(QString::fromUtf8(body), QStringLiteral("email"));
    return 0;
}
