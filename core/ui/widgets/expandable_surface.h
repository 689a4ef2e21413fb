// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace qf {

class ExpandChevron;

// A region whose header toggles it and whose body shows while expanded, its height animated over
// 200 ms from the top and clipped while it changes. It keeps no state of its own: the owner
// flips `expanded` in onToggle and calls setExpanded. The body is built at the first expansion
// and kept.
class ExpandableSurface : public QWidget {
    Q_OBJECT
public:
    using HeaderBuilder = std::function<QWidget *(QWidget *parent, ExpandChevron *chevron)>;
    using BodyBuilder = std::function<QWidget *(QWidget *parent)>;
    static constexpr int kResizeMs = 200;

    struct Params {
        bool expanded = false;
        std::function<void()> onToggle;
        HeaderBuilder headerBuilder;
        BodyBuilder bodyBuilder;
        QMarginsF padding;         // around the header
        BodyBuilder dividerBuilder;  // none: no divider between header and body
    };

    ExpandableSurface(Params params, QWidget *parent);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_params.expanded; }
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    // Height the body area takes now (0 when collapsed, animated in between).
    int bodyAreaHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int headerHeightFor(int w) const;
    int bodyNaturalHeightFor(int w) const;
    void ensureBody();
    void place();
    void animateTo(double target);

    Params m_params;
    QWidget *m_headerArea;
    QWidget *m_header = nullptr;
    ExpandChevron *m_chevron;
    QWidget *m_clip;  // clips the body while it grows or shrinks
    QPointer<QWidget> m_body;
    double m_fraction;  // 0 collapsed, 1 expanded
    QVariantAnimation m_anim;
};

}  // namespace qf
