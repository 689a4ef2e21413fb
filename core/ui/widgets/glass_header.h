// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

namespace qf {

// A strip across the top of a page that blurs what scrolls beneath it (sigma 8) and lays the
// page colour over the blur, fading from alpha 200 to 0. It stays at the top of its parent.
// The backdrop is the widget whose drawing it blurs (the page's scrolling viewport).
class GlassHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 8;

    GlassHeader(double height, QWidget *parent);

    void setHeaderHeight(double height);
    void setBackdrop(QWidget *backdrop);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    double m_height;
    QPointer<QWidget> m_backdrop;
    bool m_rendering = false;
};

}  // namespace qf
