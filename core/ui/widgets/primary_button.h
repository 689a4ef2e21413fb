// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QMarginsF>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace qf {

// The large call-to-action button: system blue, white title with an optional subtitle. While
// pressed it shrinks to 97 % with a closer shadow, both changing over 110 ms.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPressMs = 110;

    struct Params {
        std::function<void()> onPressed;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QMarginsF> padding;  // default of(16) left and right, of(18) top and bottom
        std::optional<double> fontSize;    // default of(17)
        std::optional<double> radius;      // default of(25)
    };

    PrimaryButton(Params params, QWidget *parent);

    // 0 at rest, 1 fully pressed (in between while animating).
    double pressProgress() const { return m_progress; }
    double currentScale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMarginsF padding() const;
    void animatePressed(bool pressed);

    Params m_params;
    double m_progress = 0;
    QVariantAnimation m_anim;
};

}  // namespace qf
