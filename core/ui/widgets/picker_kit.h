// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/map_button_halo.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QVariant>

#include <functional>
#include <optional>

class QPainter;
class QTimer;
class QVariantAnimation;

namespace qf {

struct ScaleContext;
struct TextStyle;

// The controls of the pickers that slide in from the chart's right edge: dark translucent
// fills, brand blue for what is selected or active, white bold text. Each control is a halo
// (2 logical pixels on every side unless said otherwise) around a painted box; its owner places
// the box with setBoxGeometry. Sizes are design values scaled by AppScale unless a comment says
// logical pixels.
namespace pickerkit {

inline constexpr int kHaloBand = 2;     // logical pixels
inline constexpr int kFillAnimationMs = 200;
// Tabs and panels slide in and out over this long, easing in and out.
inline constexpr int kSlideMs = 200;
// How far beyond the chart's right edge a tab waits while its panel is open; logical pixels.
inline constexpr int kTriggerHiddenOffset = 150;
// How far a closed panel waits beyond the chart's right edge, past its own width; logical pixels.
inline constexpr int kPanelHiddenOffset = 20;

QColor darkFill();   // black at alpha 0xE6
QColor brandFill();  // brand blue at alpha 0xE6

// The box of a control over the chart: box filled with fill, its corners rounded by a scaled
// radius (5 for controls, 8 for panels).
void paintBox(QPainter &p, const ScaleContext &c, const QRectF &box, const QColor &fill, double radius = 5);

// Sets an animation up as a slide (kSlideMs unless said otherwise, in-out cubic) that hands
// each step to onStep, for as long as context lives.
void followSlide(QVariantAnimation *animation, QObject *context, std::function<void(double)> onStep,
                 int durationMs = kSlideMs);
// The same for a part that stands at *offset: each step sets it, then relayout runs.
void followSlide(QVariantAnimation *animation, QObject *context, double *offset, std::function<void()> relayout,
                 int durationMs = kSlideMs);

// Runs an animation again from `from` to `to`, stopping it first: a part that turns back midway
// starts from where it stands.
void runFrom(QVariantAnimation *animation, const QVariant &from, const QVariant &to);

// The tabs stand in one column at the chart's right edge: the distance from the chart's bottom of
// the tab in a place of it (1: the lowest), place x (scaled 40 + scaled 2) + 50 + 22.
double triggerColumnBottom(const ScaleContext &c, int place);

// Where a tab of the given box size stands in host: against the right edge, its bottom `bottom`
// logical pixels above the host's; hidden runs from 0 (in view) to 1 (kTriggerHiddenOffset out).
QRect triggerBox(const QWidget *host, QSize box, double bottom, double hidden);

// The left edge in host of a panel `width` wide that rests rightGap from host's right edge;
// hidden runs from 0 (in view) to 1 (out, kPanelHiddenOffset beyond the edge).
int panelLeft(const QWidget *host, int width, double hidden, int rightGap = 0);

// Keeps overlay covering its parent, the chart stack: at once, and again whenever the stack is
// resized, after which onResized runs. An overlay without a parent is left alone.
void coverStack(QWidget *overlay, std::function<void()> onResized);

// Lets only region (as far as it lies inside widget) take the pointer; the chart beneath keeps
// it everywhere else. Returns the region taken.
QRegion takePointerOnlyIn(QWidget *widget, QRegion region);

}  // namespace pickerkit

// The dark panel a picker's controls stand on, rounded at every corner.
class PickerPanel : public QWidget {
    Q_OBJECT
public:
    PickerPanel(const QString &objectName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The face of a dark picker control: the box as pickerkit::paintBox paints it, and on it what
// paintContent draws.
class PickerBoxFace : public QWidget {
    Q_OBJECT
public:
    explicit PickerBoxFace(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) final;
    virtual void paintContent(QPainter &p, const ScaleContext &ctx, const QRectF &box) = 0;
};

// The tab that opens a picker: 50 by 40, rounded on its left only, as it stands against the
// chart's right edge. Shows the label while active and labelled, else an icon.
class PickerTriggerButton final : public MapButtonHalo {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> label;
        QIcon icon;
        std::optional<QIcon> activeIcon;
        bool isActive = false;
        std::function<void()> onTap;
    };

    PickerTriggerButton(Params params, QWidget *parent);

    void setParams(Params params);
    const Params &params() const { return m_params; }

    // The box's size at this widget's scale, logical pixels.
    QSize boxSize() const;
    // The label's style at a scale; a label must fit the box in it.
    static TextStyle labelStyle(const ScaleContext &ctx);
    // What the tab shows: the label, or else (empty label) the icon.
    std::optional<QString> shownLabel() const;
    QIcon shownIcon() const;
    // The fill as painted now; it moves towards targetFill() over 200 ms.
    QColor shownFill() const { return m_fill; }
    QColor targetFill() const;

private:
    class Face;
    void animateFill();

    Params m_params;
    Face *m_face;
    QVariantAnimation *m_fillAnimation;
    QColor m_fill;
};

// A dark 40 by 40 square with an icon, or else a short text.
class PickerIconButton : public MapButtonHalo {
    Q_OBJECT
public:
    struct Params {
        std::optional<QIcon> icon;
        std::optional<QString> text;
        std::function<void()> onTap;
    };

    PickerIconButton(Params params, QWidget *parent);

    QSize boxSize() const;
    const Params &params() const { return m_params; }

private:
    class Face;
    Params m_params;
};

class PickerCloseButton final : public PickerIconButton {
    Q_OBJECT
public:
    PickerCloseButton(std::function<void()> onTap, QWidget *parent);
};

// One choice of a picker: brand while selected, dark otherwise; highlighted wins over selected
// and draws dark with a brand border.
class PickerOptionButton : public MapButtonHalo {
    Q_OBJECT
public:
    struct Params {
        QString label;
        bool isSelected = false;
        bool isHighlighted = false;
        std::function<void()> onTap;
        double width = 0;                 // logical pixels
        std::optional<double> height;     // logical pixels; none: scaled 40
    };

    PickerOptionButton(Params params, QWidget *parent);

    void setParams(Params params);
    const Params &params() const { return m_params; }
    QSize boxSize() const;

    // The look without a widget, for lists that draw their rows themselves.
    struct Look {
        QColor fill;
        std::optional<QColor> border;
        double borderWidth = 0;
    };
    static Look lookFor(const ScaleContext &c, bool isSelected, bool isHighlighted);
    static void paint(QPainter &p, const ScaleContext &c, const QRectF &box, const QString &label, bool isSelected,
                      bool isHighlighted);

private:
    class Face;
    Params m_params;
    Face *m_face;
};

// A row of a second-level list: an option button 30 high that is never highlighted.
class PickerSubOptionButton final : public PickerOptionButton {
    Q_OBJECT
public:
    PickerSubOptionButton(const QString &label, bool isSelected, std::function<void()> onTap, double width,
                          QWidget *parent);
};

// A run of option rows that a rail marks with a badge on its first and on its last row.
struct RailSegment {
    int count = 1;
    QIcon topIcon;
    QIcon bottomIcon;
    QString topLabel;
    QString bottomLabel;
};

// The narrow column left of a list of option rows; each segment lines up with its rows and
// carries two badges joined by a line. All sizes are logical pixels, as given.
class PickerRail final : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<RailSegment> segments;
        double rowHeight = 0;
        double rowGap = 0;
        double width = 0;
        double badgeSize = 0;
        double lineWidth = 0;
        double badgeInset = 0;
    };

    struct SegmentLayout {
        QRectF box;  // in the rail
        QRectF topBadge;
        QRectF bottomBadge;
        std::optional<QRectF> line;
    };
    struct Layout {
        QSizeF size;
        QList<SegmentLayout> segments;
    };
    static Layout layoutFor(const Params &params);

    static constexpr int kBadgeIconSize = 13;  // logical pixels
    static constexpr int kTooltipMs = 1500;
    static QColor badgeColor() { return QColor(255, 255, 255, 115); }
    static QColor tooltipColor() { return QColor(255, 255, 255, 210); }

    PickerRail(Params params, QWidget *parent);
    ~PickerRail() override;

    const Params &params() const { return m_params; }
    QSize sizeHint() const override;
    // The halo of a badge (segment, top or bottom), or nullptr.
    MapButtonHalo *badge(int segment, bool top) const;
    // The tooltip while it shows, else nullptr; it lives on the rail's window, above everything.
    QWidget *visibleTooltip() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Badge;
    class Tooltip;
    void showTooltip(MapButtonHalo *badge, const QString &label);

    Params m_params;
    Layout m_layout;
    QList<MapButtonHalo *> m_badges;  // top, bottom, top, bottom...
    QPointer<Tooltip> m_tooltip;
    QTimer *m_tooltipTimer;
};

}  // namespace qf
