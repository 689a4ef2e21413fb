// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_key_focus.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>

namespace qf {

namespace {

// Settles whether an arrow key belongs to the chart or to the focused widget. Windows are compared
// first, then the focus and its parents below the chart's window are tested by widget type.
bool usesArrowKeys(const QWidget &w)
{
    if (qobject_cast<const QLineEdit *>(&w) || qobject_cast<const QAbstractScrollArea *>(&w)
        || qobject_cast<const QAbstractSlider *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w)
        || qobject_cast<const QComboBox *>(&w) || qobject_cast<const QTabBar *>(&w)
        || qobject_cast<const QMenu *>(&w) || qobject_cast<const QMenuBar *>(&w))
        return true;
    // Radio-like buttons move the choice with the arrows.
    const auto *button = qobject_cast<const QAbstractButton *>(&w);
    return button && button->autoExclusive();
}

}  // namespace

bool chartTakesArrowKeys(const QWidget &chart, const QWidget *receiver, const QWidget *focus)
{
    if (QApplication::activePopupWidget())
        return false;
    // A modal dialog keeps the arrows, unless the chart itself sits in that dialog.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != chart.window())
        return false;
    if (receiver && receiver->window() != chart.window())
        return false;
    if (!focus)
        return true;
    if (focus->window() != chart.window())
        return false;
    // Comes before the walk, which would climb past the chart and refuse the key if the chart lay
    // in a scroll area.
    if (focus == &chart || chart.isAncestorOf(focus))
        return true;
    // A field inside a spin box or a combo box counts as that box.
    for (const QWidget *w = focus; w && w != chart.window(); w = w->parentWidget()) {
        if (usesArrowKeys(*w))
            return false;
    }
    // Reached by a focus such as a plain push button, which has no use for arrows.
    return true;
}

}  // namespace qf
