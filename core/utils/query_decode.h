// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace qf {

// Splits a URL query ("a=1&b=x+y", with or without a leading "?") into decoded pairs, in
// order. "+" reads as a space and %XX as UTF-8 bytes, as browsers encode forms; QUrlQuery keeps
// "+" as it is. A pair without "=" has an empty value.
QList<QPair<QString, QString>> decodeQuery(QStringView query);

// The value of the first pair named key.
std::optional<QString> queryValue(const QList<QPair<QString, QString>> &pairs, QStringView key);

// Decodes one query component ("+" as space, %XX as UTF-8). Malformed escapes stay as written.
QString decodeQueryComponent(QStringView component);

// Encodes as JavaScript's encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QString encodeUriComponent(QStringView text);
inline QString encodeUriComponent(const QString &text) { return encodeUriComponent(QStringView(text)); }

}  // namespace qf
