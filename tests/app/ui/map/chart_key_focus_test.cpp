// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_key_focus.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qf {
namespace {

// The arrows pan the chart only while it, or a widget that has no use for them, has the focus.
TEST(ChartKeyFocus, ArrowsGoToTheChartOnlyWhenNothingElseUsesThem)
{
    // The widgets created with new belong to this window directly or through the layout, so they
    // go when it goes out of scope. The window is never shown and no widget is given the focus;
    // the focused widget is only an argument of the call under test.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *chart = new QWidget;
    auto *chartChild = new QWidget(chart);
    auto *button = new QPushButton(QStringLiteral("Menu"));
    auto *readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    auto *list = new QListWidget;
    auto *slider = new QSlider;
    auto *combo = new QComboBox;
    // An uneditable combo box has no line edit, and lineEdit() would return null for the case
    // below.
    combo->setEditable(true);
    auto *radio = new QRadioButton(QStringLiteral("Metric"));
    auto *sheet = new QScrollArea;
    auto *sheetButton = new QPushButton(QStringLiteral("Share"));
    // The scroll area takes the button over as its child, so this button differs from the plain
    // one only in its ancestors.
    sheet->setWidget(sheetButton);
    for (QWidget *w : {chart, static_cast<QWidget *>(button), static_cast<QWidget *>(readOnly),
                       static_cast<QWidget *>(list), static_cast<QWidget *>(slider), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(radio), static_cast<QWidget *>(sheet)})
        layout->addWidget(w);
    // Declared after the window, so it is destroyed first and leaves the window's child list
    // before the window deletes its children.
    QDialog dialog(&window);
    auto *dialogButton = new QPushButton(QStringLiteral("OK"), &dialog);

    struct Case {
        const char *name;
        const QWidget *receiver;
        // Null means that nothing has the focus. Then the receiver decides: the chart's window
        // gives true, the dialog gives false.
        const QWidget *focus;
        bool taken;
    };
    const Case cases[] = {
        {"nothing has the focus", &window, nullptr, true},
        {"the chart", chartChild, chartChild, true},
        {"a plain button", button, button, true},
        {"a read-only field still moves its cursor", readOnly, readOnly, false},
        {"a list", list, list, false},
        {"a slider", slider, slider, false},
        {"the field inside a combo box", combo->lineEdit(), combo->lineEdit(), false},
        {"a radio button", radio, radio, false},
        {"a button on a scrolled sheet", sheetButton, sheetButton, false},
        {"another window", dialogButton, dialogButton, false},
        {"a key for another window with no focus", &dialog, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chartTakesArrowKeys(*chart, c.receiver, c.focus), c.taken);
    }
}

}  // namespace
}  // namespace qf
