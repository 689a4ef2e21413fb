// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qf {

// A strip across the top of a page that blurs what scrolls beneath it (sigma 8) and lays the
// page colour over the blur, fading from alpha 200 to 0. It stays at the top of its parent.
// The backdrop is the widget whose drawing it blurs (the page's scrolling viewport).
//
// The backdrop is painted again under the strip whenever the strip itself repaints, so a paint
// of the backdrop alone is no sign of change: the strip renders the part beneath it once the
// event loop is free and repaints only when those pixels differ from the ones it blurred last.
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
    void scheduleRefresh();
    void refresh();
    // What lies under the strip, unblurred, and where it starts in our coordinates.
    QImage renderBackdrop(QPoint *offset);

    double m_height;
    QPointer<QWidget> m_backdrop;
    bool m_rendering = false;
    bool m_refreshPending = false;
    QImage m_source;
    QImage m_blurred;
    QPoint m_blurredOffset;
};

}  // namespace qf
