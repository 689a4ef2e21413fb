// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/webview_util.h"

#include "tests/support/test_util.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cstdio>
#include <memory>

namespace qf::test {

// Turns the callback-style calls of a web page into blocking ones for tests. A script or a load is
// started, then waitUntil pumps events until the callback has stored a result or the time is up.
// Polling repeats the single evaluation until its result is accepted. A document script has to be
// added before the load whose document should run it.
void addDocumentScript(QWebEnginePage &page, const QString &source, const QString &name)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(source);
    page.scripts().insert(script);
}

std::optional<QVariant> evaluate(QWebEnginePage &page, const QString &script, int timeoutMs)
{
    struct State {
        bool done = false;
        QVariant value;
    };
    auto state = std::make_shared<State>();
    page.runJavaScript(script, [state](const QVariant &v) {
        state->value = v;
        state->done = true;
    });
    if (!waitUntil([&] { return state->done; }, timeoutMs))
        return std::nullopt;
    return state->value;
}

std::optional<QVariant> evaluateUntil(QWebEnginePage &page, const QString &script,
                                      const std::function<bool(const QVariant &)> &accept, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    std::optional<QVariant> last;
    while (!deadline.hasExpired()) {
        // Passes on only the time left, so one slow evaluation cannot stretch the total; the floor
        // of 1 ms covers a deadline that passes just after the loop check.
        last = evaluate(page, script, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        if (last && accept(*last))
            return last;
        // The condition never holds, so this is a 20 ms pause that still handles events.
        waitUntil([] { return false; }, 20);
    }
    return std::nullopt;
}

bool loadHtml(QWebEnginePage &page, const QString &html, const QString &baseUrl, int timeoutMs)
{
    // Empty means not finished yet, which keeps a failed load (false) apart from one still
    // running.
    auto result = std::make_shared<std::optional<bool>>();
    auto c = QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [result](bool ok) { *result = ok; });
    page.setHtml(html, QUrl(baseUrl));
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    QObject::disconnect(c);
    return result->value_or(false);
}

void reportChartStartupTimeout(int timeoutMs)
{
    std::fprintf(stderr, "QF-CHART-STARTUP-TIMEOUT: the chart did not start within %d ms\n", timeoutMs);
}

}  // namespace qf::test
