// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QObject;
class QWidget;

namespace qf::test {

// Objects whose class is built without type information, as the web engine's own are. Calls
// on them from a file built with the sanitizer's vptr check stop the test.
QObject *makeForeignObject(QObject *parent);
QWidget *makeForeignWidget(QWidget *parent, QRect geometry = {});

}  // namespace qf::test
