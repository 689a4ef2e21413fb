// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_page_call.h"

#include "core/utils/number_text.h"

namespace qf::pagecall {

// Builds JavaScript source text and runs none of it. The argument helpers give literals, guarded
// and plain join them into a call, and the catching wrappers turn a thrown error into a returned
// value.
QString number(double value) { return formatNumber(value); }

QString number(std::optional<double> value) { return value ? formatNumber(*value) : QStringLiteral("null"); }

QString integer(int value) { return QString::number(value); }

QString boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString json(const OrderedJson &value) { return value.toJsonString(); }

QString guarded(const QString &function, const QStringList &args, bool statement)
{
    // Arguments are pasted in as they are, so a text must already be a quoted literal, as json()
    // makes it.
    return QStringLiteral("window.") + function + QStringLiteral(" && window.") + function + QLatin1Char('(')
           + args.join(QStringLiteral(", ")) + (statement ? QStringLiteral(");") : QStringLiteral(")"));
}

QString plain(const QString &function, const QStringList &args)
{
    return function + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString zoomQuery() { return QStringLiteral("window.map ? window.map.getZoom() : null"); }

QString catchingStatement(const QString &statement)
{
    // The line break keeps the return apart from a statement that lacks its semicolon.
    return QStringLiteral("(function () { try { ") + statement
           + QStringLiteral("\nreturn {ok: true, value: null}; } catch (e) { return {ok: false, error: String(e)}; } })()");
}

QString catchingExpression(const QString &expression)
{
    // A guarded call to a function the page lacks gives undefined, reported as null with ok true.
    return QStringLiteral("(function () { try { var r = (") + expression
           + QStringLiteral("\n); return {ok: true, value: r === undefined ? null : r}; }"
                            " catch (e) { return {ok: false, error: String(e)}; } })()");
}

}  // namespace qf::pagecall
