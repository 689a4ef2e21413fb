// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace qf {

// The label over the bottom of the main screen while experimental features are on. It never
// takes a pointer event, so the chart beneath stays usable.
class ExperimentalPreReleaseBanner : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentalPreReleaseBanner(QWidget *stack);

    static QString text() { return QStringLiteral("EXPERIMENTAL PRE-RELEASE"); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
};

}  // namespace qf
