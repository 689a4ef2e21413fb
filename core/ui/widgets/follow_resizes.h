// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace qf {

// Calls onResize after each resize of stack, for as long as owner lives. An overlay that places
// itself over the widget it sits on passes itself as owner.
void followResizes(QWidget *stack, QObject *owner, std::function<void()> onResize);

}  // namespace qf
