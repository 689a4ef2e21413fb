// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/sheet_behaviour.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace qf {

// The draggable sheet that rises from the bottom edge over the chart: at most of(500) wide, at
// the bottom-right of its parent (the area it may appear in), with its header pinned at the top
// and the content scrolling below. It opens to just show its header (or to its preview size),
// can be dragged between its limits by its header, and is dismissed by a drag down to its
// minimum, by a tap outside it or at the caller's request. A tap outside is only observed: it
// still reaches the chart.
class DismissibleBottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget *header = nullptr;         // taken as child
        QList<QWidget *> slivers;          // taken as children, in order under the header
        std::function<void()> onDismiss;   // the caller removes the sheet here
        std::function<void()> onOpened;
        double maxChildSize = 1;
        bool keyboardAware = false;
        bool startInPreview = false;
        double previewSize = 0.45;
        bool dismissRequested = false;
        std::function<void(const QString &source)> offerReview;  // the review prompt hook
    };

    DismissibleBottomSheet(Params params, QWidget *area);
    ~DismissibleBottomSheet() override;

    double extent() const { return m_extent; }
    // Moves the sheet as a drag does (kept between its limits).
    void dragTo(double extent);
    void setStartInPreview(bool on);
    void setDismissRequested(bool requested);
    // A new largest extent; a sheet above it moves down at once.
    void setMaxChildSize(double maxChildSize);
    // The on-screen keyboard's height; desktop windows have none, so this stays 0 there.
    void setKeyboardInset(double inset);

    const SheetBehaviour &behaviour() const { return *m_behaviour; }
    QWidget *header() const { return m_header; }
    QScrollArea *content() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class OutsideTaps;
    void setExtent(double e);
    void place();
    void animate(const SheetBehaviour::Animation &a, std::function<void()> onEnd);
    void relayoutPadding();

    Params m_params;
    std::unique_ptr<SheetBehaviour> m_behaviour;
    QPointer<QWidget> m_header;
    QScrollArea *m_scroll;
    QWidget *m_bottomPad;
    double m_extent = SheetBehaviour::kMinExtent;
    double m_keyboardInset = 0;
    QVariantAnimation m_anim;
    std::function<void()> m_animEnd;
    bool m_firstShown = false;
    // Dragging by the header.
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_dragStartExtent = 0;
    std::unique_ptr<OutsideTaps> m_outside;
};

}  // namespace qf
