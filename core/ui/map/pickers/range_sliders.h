// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/pickers/range_maths.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qf {

// The four thumbs of a band slider, left to right; the order also breaks ties between thumbs
// equally near the pointer.
enum class BandThumb { outerMin, innerMin, innerMax, outerMax };

// A painted slider dragged along its track with the left button: a press starts a drag unless
// one runs, moves follow it, and a release, cancelDrag or hiding the slider ends it. x is in
// this widget.
class TrackDragSlider : public QWidget {
    Q_OBJECT
public:
    virtual bool isDragging() const = 0;
    void cancelDrag() { endDrag(); }

protected:
    TrackDragSlider(const QString &objectName, QWidget *parent);

    virtual void beginDrag(double x) = 0;
    virtual void dragTo(double x) = 0;
    virtual void endDrag() = 0;

    void mousePressEvent(QMouseEvent *event) final;
    void mouseMoveEvent(QMouseEvent *event) final;
    void mouseReleaseEvent(QMouseEvent *event) final;
    void hideEvent(QHideEvent *event) final;
};

// Two thumbs on one track, the lower never right of the upper. The owner holds the values: a
// drag reports where the thumbs would go (onChanged) and the slider shows whatever the owner
// gives back with setValues. onChangeEnd reports the shown values once when a drag ends or is
// cancelled. With divisions the positions snap to whole steps of 1 / divisions.
class RangeSlider final : public TrackDragSlider {
    Q_OBJECT
public:
    struct Params {
        RangeValues values;
        std::optional<int> divisions;
        std::function<void(RangeValues)> onChanged;
        std::function<void(RangeValues)> onChangeEnd;
    };

    static constexpr double kThumbRadius = 7;  // logical pixels
    static constexpr double kTrackHeight = 3;
    static constexpr double kTrackInset = 10;  // each end, so the thumbs stay within the widget

    explicit RangeSlider(Params params, QWidget *parent = nullptr);

    void setParams(Params params);
    void setValues(RangeValues values);
    void setDivisions(std::optional<int> divisions);
    const Params &params() const { return m_params; }
    RangeValues values() const { return m_params.values; }
    bool isDragging() const override { return m_dragged.has_value(); }
    // The x of a position on the track, in this widget.
    double xFor(double position) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Thumb { start, end };
    double positionAt(double x) const;
    void beginDrag(double x) override;
    void dragTo(double x) override;
    void endDrag() override;

    Params m_params;
    std::optional<Thumb> m_dragged;
};

// Two nested bands on one track: the outer band (typical range) and the inner band (ideal
// range), four thumbs in BandThumb order with at least 0.02 between neighbours, four preset
// ticks and a label over each thumb. 38 logical pixels high; takes the width it is given.
class QuadBandSlider final : public TrackDragSlider {
    Q_OBJECT
public:
    struct Params {
        QString title;
        RangeValues outer;
        RangeValues inner;
        RangeValues outerPreset;
        RangeValues innerPreset;
        QStringList labels;  // in BandThumb order; missing ones are empty
        std::function<void(RangeValues outer, RangeValues inner)> onChanged;
        std::function<void(RangeValues outer, RangeValues inner)> onChangeEnd;
    };

    explicit QuadBandSlider(Params params, QWidget *parent = nullptr);

    // Taken at once unless a thumb is being dragged; then ignored.
    void setParams(Params params);
    RangeValues outer() const { return m_outer; }
    RangeValues inner() const { return m_inner; }
    std::optional<BandThumb> draggedThumb() const { return m_dragged; }
    bool isDragging() const override { return m_dragged.has_value(); }
    // Where the four labels are centred, in BandThumb order.
    QList<double> labelCenters() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double position(BandThumb thumb) const;
    BandThumb nearest(double t) const;
    double clampThumb(BandThumb thumb, double t) const;
    void apply(double t);
    void beginDrag(double x) override;
    void dragTo(double x) override;
    void endDrag() override;
    QString label(int i) const;

    Params m_params;
    RangeValues m_outer;
    RangeValues m_inner;
    std::optional<BandThumb> m_dragged;
};

// One value on a track (the start of its pair), optionally filling the track to the right of
// it, with one preset tick and one label over the bead. 38 logical pixels high.
class DualBeadSlider final : public TrackDragSlider {
    Q_OBJECT
public:
    struct Params {
        QString title;
        RangeValues values;
        RangeValues preset;
        QStringList labels;  // only the first is shown
        bool fill = false;
        std::function<void(RangeValues)> onChanged;
        std::function<void(RangeValues)> onChangeEnd;
    };

    explicit DualBeadSlider(Params params, QWidget *parent = nullptr);

    // Taken at once unless a drag is under way; then ignored.
    void setParams(Params params);
    RangeValues values() const { return m_values; }
    bool isDragging() const override { return m_dragging; }
    double labelCenter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(double x);
    void beginDrag(double x) override;
    void dragTo(double x) override;
    void endDrag() override;

    Params m_params;
    RangeValues m_values;
    bool m_dragging = false;
};

}  // namespace qf
