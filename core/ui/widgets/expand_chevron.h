// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace qf {

// A downward chevron that points left while collapsed and turns down, over 200 ms, when expanded.
class ExpandChevron : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 200;

    ExpandChevron(bool expanded, QWidget *parent, std::optional<QColor> color = std::nullopt,
                  std::optional<double> size = std::nullopt);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setColor(const QColor &c);
    // Clockwise turns from pointing down: 0.25 collapsed, 0 expanded (in between while turning).
    double turns() const { return m_turns; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded;
    std::optional<QColor> m_color;
    std::optional<double> m_size;
    double m_turns;
    QVariantAnimation m_anim;
};

}  // namespace qf
