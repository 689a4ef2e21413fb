// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWebEnginePage;

namespace qf::test {

// Evaluates script in the page and waits for its result. The callback state is shared, so a
// result that arrives after the wait gave up never writes into a dead frame.
std::optional<QVariant> evaluate(QWebEnginePage &page, const QString &script, int timeoutMs = 10000);

// Polls script (one evaluation in flight at a time) until accept(result) holds.
std::optional<QVariant> evaluateUntil(QWebEnginePage &page, const QString &script,
                                      const std::function<bool(const QVariant &)> &accept,
                                      int timeoutMs = 30000);

// Runs source in the page's main world as each of its documents is created.
void addDocumentScript(QWebEnginePage &page, const QString &source, const QString &name = {});

// Loads html with the base URL and waits for loadFinished; returns its ok flag.
bool loadHtml(QWebEnginePage &page, const QString &html, const QString &baseUrl, int timeoutMs = 30000);

// Says in a line of its own that a chart did not start within timeoutMs. scripts/test runs a
// web-view test once more when its output holds that line ("QF-CHART-STARTUP-TIMEOUT"); any
// other failure is not retried.
void reportChartStartupTimeout(int timeoutMs);

}  // namespace qf::test
