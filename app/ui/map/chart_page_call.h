// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"
#include "core/utils/ordered_json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qf::pagecall {

// The texts of calls of the chart page's global functions. A call is a head, the arguments
// joined by ", " and a tail. A guarded call first tests that the function exists, so a page
// without it does nothing; a plain call assumes the page script defined it.

// Arguments, written as the page reads them.
QF_APP_EXPORT QString number(double value);  // shortest round-trip text, "7.0" for 7
QF_APP_EXPORT QString number(std::optional<double> value);  // none as "null"
QF_APP_EXPORT QString integer(int value);
QF_APP_EXPORT QString boolean(bool value);
QF_APP_EXPORT QString json(const OrderedJson &value);  // texts, lists and maps

// "window.f && window.f(a, b);"; with statement false the ";" is left off (an expression).
QF_APP_EXPORT QString guarded(const QString &function, const QStringList &args, bool statement = true);
// "f(a, b);"
QF_APP_EXPORT QString plain(const QString &function, const QStringList &args);

// The current zoom, or null while the page has no map.
QF_APP_EXPORT QString zoomQuery();

// Wraps a statement, or an expression for its value, so that a thrown error comes back as
// {ok: false, error} and is told apart from a null result {ok: true, value: null}.
QF_APP_EXPORT QString catchingStatement(const QString &statement);
QF_APP_EXPORT QString catchingExpression(const QString &expression);

}  // namespace qf::pagecall
