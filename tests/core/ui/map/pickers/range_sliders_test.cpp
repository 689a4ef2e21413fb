// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/range_maths.h"
#include "core/ui/map/pickers/range_sliders.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace qf::test {
namespace {

TEST(RangeMaths, ValuesMapOntoTheTrackAndBack)
{
    // The linear scale is (value - lower) / (upper - lower), so 61 in 32 ... 90 gives 29 / 58 =
    // 0.5, and values outside the bounds give positions outside 0 ... 1. The log scale is ln(value
    // / lower) / ln(upper / lower) with the value clamped first. Its middle is therefore the
    // geometric mean, the root of 0.01 x 2.
    const struct {
        const char *name;
        bool log;
        double value, lower, upper, position;
    } rows[] = {
        {"linear lower end", false, 32, 32, 90, 0},
        {"linear upper end", false, 90, 32, 90, 1},
        {"linear middle", false, 61, 32, 90, 0.5},
        {"linear beyond the upper bound", false, 4, 0, 3, 4.0 / 3},
        {"linear below the lower bound", false, -1, 0, 2, -0.5},
        {"log below the lower bound is clamped", true, 0.001, 0.01, 2, 0},
        {"log above the upper bound is clamped", true, 50, 0.01, 2, 1},
        {"log zero is clamped, not -inf", true, 0, 0.01, 2, 0},
        {"log geometric middle", true, std::sqrt(0.02), 0.01, 2, 0.5},
        {"log chlorophyll decade", true, 0.01, 0.001, 21, std::log(10.0) / std::log(21000.0)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const double t = linearToNormalized(r.log, r.value, r.lower, r.upper);
        EXPECT_NEAR(t, r.position, 1e-12);
        // Back to the value, clamped into the bounds on the log scale only.
        const double expected = r.log ? std::clamp(r.value, r.lower, r.upper) : r.value;
        EXPECT_NEAR(normalizedToLinear(r.log, t, r.lower, r.upper), expected, 1e-9);
    }
    EXPECT_NEAR(linearToNormalized(true, 0.1414, 0.01, 2), 0.5, 1e-3) << "near the geometric middle";
    // The order of arguments differs from linearToNormalized: the bounds 0 ... 3 come first, then
    // the log flag, then the window 0 ... 2.
    const RangeValues pair = linearRangeToValues(0, 3, false, 0, 2);
    EXPECT_DOUBLE_EQ(pair.start, 0);
    EXPECT_DOUBLE_EQ(pair.end, 2.0 / 3);
    EXPECT_DOUBLE_EQ(normalizedToLinear(false, 1.5, 0, 2), 3) << "the inverse does not clamp";
}

TEST(RangeMaths, LabelWidthsAreClamped)
{
    EXPECT_EQ(estimateLabelWidth(QString()), 0);
    // The estimate is 5.6 for each character plus 8, held between 16 and 72. One character would
    // give 13.6 and is raised to 16; twenty would give 120 and are cut to 72. Empty text is the
    // exception and takes no width at all.
    EXPECT_EQ(estimateLabelWidth(QStringLiteral("x")), 16);
    EXPECT_DOUBLE_EQ(estimateLabelWidth(QStringLiteral("21°C")), 5.6 * 4 + 8);
    EXPECT_EQ(estimateLabelWidth(QString(20, u'a')), 72);
}

TEST(RangeMaths, LabelsDodgeEachOtherTheEndsAndTheTitle)
{
    // Two labels 30 wide need their centres 15 + 15 + 2 = 32 apart, hence 84 and 116 around 100.
    // The ends and the reserve apply to a label's edge, so a centre may lie between reserve + 15
    // and 200 - 15. In the last row parting gives 44 and 76; the reserve then lifts the first to
    // 40 + 15 = 55 and leaves the second.
    const struct {
        const char *name;
        QList<double> centers, widths;
        double track, reserve;
        QList<double> expected;
    } rows[] = {
        {"nothing", {}, {}, 200, 0, {}},
        {"two at one centre part symmetrically, 2 apart", {100, 100}, {30, 30}, 200, 0, {84, 116}},
        {"apart already", {20, 180}, {30, 30}, 200, 0, {20, 180}},
        {"one near the right end meets it", {195}, {30}, 200, 0, {185}},
        {"one under the title's reserve moves right of it", {10}, {30}, 200, 40, {55}},
        {"a pair in the middle keeps right of the title", {60, 60}, {30, 30}, 200, 40, {55, 76}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const QList<double> got = dodgeLabelCenters(r.centers, r.widths, r.track, r.reserve);
        // Fatal on purpose, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(got.size(), r.expected.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.expected[i], 1e-9) << i;
    }
}

// Sliders 200 wide: a pointer at x is the position x / 200.
void mouse(QWidget *w, QEvent::Type type, double x)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // Here x is a pixel in the widget, not a track position. The height of 20 lies inside the 38
    // high and the 30 high sliders alike.
    const QPointF at(x, 20);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Each entry holds the outer range first and the inner range second, as the callbacks pass them.
struct BandLog {
    QList<std::pair<RangeValues, RangeValues>> changed;
    QList<std::pair<RangeValues, RangeValues>> ended;
};

QuadBandSlider::Params bandParams(BandLog &log, RangeValues outer, RangeValues inner)
{
    QuadBandSlider::Params p;
    p.outer = outer;
    p.inner = inner;
    p.labels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // The callbacks hold the log by reference, so it has to outlive the slider; the tests declare
    // it first for that reason.
    p.onChanged = [&log](RangeValues o, RangeValues i) { log.changed.append({o, i}); };
    p.onChangeEnd = [&log](RangeValues o, RangeValues i) { log.ended.append({o, i}); };
    return p;
}

TEST(QuadBandSlider, TheNearestThumbFollowsThePointerAndStopsAtItsNeighbours)
{
    BandLog log;
    QuadBandSlider slider(bandParams(log, {0.1, 0.9}, {0.4, 0.6}));
    slider.resize(200, 38);

    // Exactly halfway between the inner thumbs: the earlier one, innerMin, comes along.
    mouse(&slider, QEvent::MouseButtonPress, 100);
    EXPECT_EQ(slider.draggedThumb(), BandThumb::innerMin);
    EXPECT_DOUBLE_EQ(slider.inner().start, 0.5) << "the thumb jumps to the pointer";
    // Past innerMax it stops 0.02 before it.
    mouse(&slider, QEvent::MouseMove, 180);
    // The pointer asks for 0.9, but innerMax stands at 0.6 and the gap of 0.02 leaves 0.58.
    EXPECT_NEAR(slider.inner().start, 0.58, 1e-12);
    EXPECT_DOUBLE_EQ(slider.inner().end, 0.6) << "never pushes its neighbour";
    mouse(&slider, QEvent::MouseButtonRelease, 180);
    // One report for the press and one for the move. The release goes to the end callback instead.
    EXPECT_EQ(log.changed.size(), 2);
    ASSERT_EQ(log.ended.size(), 1);
    EXPECT_NEAR(log.ended[0].second.start, 0.58, 1e-12);
    EXPECT_FALSE(slider.draggedThumb());

    // innerMax dragged left past innerMin stops 0.02 right of it; outerMin right stops 0.02
    // left of innerMin.
    slider.setParams(bandParams(log, {0.1, 0.9}, {0.4, 0.6}));
    // 124 is position 0.62, nearest to innerMax at 0.6. Dragged to 0, it stops at 0.4 + 0.02 =
    // 0.42.
    mouse(&slider, QEvent::MouseButtonPress, 124);
    EXPECT_EQ(slider.draggedThumb(), BandThumb::innerMax);
    mouse(&slider, QEvent::MouseMove, 0);
    EXPECT_NEAR(slider.inner().end, 0.42, 1e-12);
    mouse(&slider, QEvent::MouseButtonRelease, 0);
    // Position 0.05 is nearest to outerMin at 0.1. The move to 0.75 then stops at innerMin's 0.4 -
    // 0.02 = 0.38.
    mouse(&slider, QEvent::MouseButtonPress, 10);
    EXPECT_EQ(slider.draggedThumb(), BandThumb::outerMin);
    mouse(&slider, QEvent::MouseMove, 150);
    EXPECT_NEAR(slider.outer().start, 0.38, 1e-12);
    mouse(&slider, QEvent::MouseMove, -50);
    EXPECT_DOUBLE_EQ(slider.outer().start, 0) << "the pointer is clamped to the track";

    // A cancelled drag ends like a finished one.
    const auto ended = log.ended.size();
    // The drag of outerMin is still open here. Cancelling keeps the position reached, 0, and
    // reports it; the second call finds no drag and stays silent.
    slider.cancelDrag();
    EXPECT_EQ(log.ended.size(), ended + 1);
    EXPECT_DOUBLE_EQ(log.ended.back().first.start, 0);
    slider.cancelDrag();
    EXPECT_EQ(log.ended.size(), ended + 1) << "once";
}

TEST(QuadBandSlider, ParametersDuringADragWaitUntilItEnds)
{
    BandLog log;
    QuadBandSlider slider(bandParams(log, {0.1, 0.9}, {0.4, 0.6}));
    slider.resize(200, 38);
    mouse(&slider, QEvent::MouseButtonPress, 190);
    ASSERT_EQ(slider.draggedThumb(), BandThumb::outerMax);
    slider.setParams(bandParams(log, {0.2, 0.8}, {0.3, 0.7}));
    // The press moved outerMax to 190 / 200 = 0.95, and that value stands against the 0.8 just
    // handed in. The thumbs that are not being dragged keep their old places too.
    EXPECT_DOUBLE_EQ(slider.outer().end, 0.95);
    EXPECT_DOUBLE_EQ(slider.inner().start, 0.4);
    mouse(&slider, QEvent::MouseButtonRelease, 190);
    slider.setParams(bandParams(log, {0.2, 0.8}, {0.3, 0.7}));
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments.
    EXPECT_EQ(slider.outer(), (RangeValues{0.2, 0.8}));
    EXPECT_EQ(slider.inner(), (RangeValues{0.3, 0.7}));
}

TEST(QuadBandSlider, LabelsAreDodgedInThumbOrder)
{
    BandLog log;
    auto p = bandParams(log, {0.1, 0.9}, {0.5, 0.5});
    p.labels = {QString(), QStringLiteral("10"), QStringLiteral("20")};  // the last counts as empty
    QuadBandSlider slider(p);
    slider.resize(200, 38);
    const QList<double> c = slider.labelCenters();
    ASSERT_EQ(c.size(), 4);
    // The inner labels, 19.2 wide, part symmetrically about their thumbs, 2 apart.
    EXPECT_NEAR(c[1], 100 - 10.6, 1e-9);
    EXPECT_NEAR(c[2], 100 + 10.6, 1e-9);
    // Empty labels have no width and stay on their thumbs, 0.1 x 200 = 20 and 0.9 x 200 = 180. The
    // list still has an entry for each thumb, so the indices match the thumb order.
    EXPECT_NEAR(c[0], 20, 1e-9);
    EXPECT_NEAR(c[3], 180, 1e-9);
}

TEST(DualBeadSlider, TheBeadJumpsToThePointerAndReportsWhenTheDragEnds)
{
    QList<RangeValues> changed;
    QList<RangeValues> ended;
    DualBeadSlider::Params p;
    p.title = QStringLiteral("Depth");
    // A single bead is a range whose start and end are equal, and a drag moves both together.
    p.values = {0.2, 0.2};
    p.labels = {QStringLiteral(">200 m")};
    p.fill = true;
    p.onChanged = [&](RangeValues v) { changed << v; };
    p.onChangeEnd = [&](RangeValues v) { ended << v; };
    DualBeadSlider slider(p);
    slider.resize(200, 38);

    mouse(&slider, QEvent::MouseButtonPress, 150);
    EXPECT_EQ(slider.values(), (RangeValues{0.75, 0.75}));
    p.values = {0.1, 0.1};
    slider.setParams(p);
    EXPECT_EQ(slider.values(), (RangeValues{0.75, 0.75})) << "new parameters wait for the drag's end";
    mouse(&slider, QEvent::MouseMove, 260);
    // 260 / 200 = 1.3 is clamped to the end of the track.
    EXPECT_EQ(slider.values(), (RangeValues{1, 1}));
    EXPECT_TRUE(ended.isEmpty());
    mouse(&slider, QEvent::MouseButtonRelease, 260);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0], (RangeValues{1, 1}));
    EXPECT_EQ(changed.size(), 2);
    // The label stays right of the title's reserve and inside the track.
    const double half = estimateLabelWidth(QStringLiteral(">200 m")) / 2;
    // Six characters make 41.6, so the centre stops at 200 - 20.8 = 179.2 although the bead is at
    // 200.
    EXPECT_NEAR(slider.labelCenter(), 200 - half, 1e-9);
    p.values = {0, 0};
    slider.setParams(p);
    // The reserve is the title's width, 5 x 5.6 + 8 = 36, plus 4. The label's left edge starts
    // there, which puts its centre at 60.8 while the bead is at 0.
    EXPECT_NEAR(slider.labelCenter(), estimateLabelWidth(QStringLiteral("Depth")) + 4 + half, 1e-9);

    mouse(&slider, QEvent::MouseButtonPress, 50);
    slider.cancelDrag();
    EXPECT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[1], (RangeValues{0.25, 0.25}));
}

TEST(RangeSlider, ThumbsSnapToDivisionsAndNeverCross)
{
    QList<RangeValues> changed;
    QList<RangeValues> ended;
    RangeSlider *s = nullptr;
    // The callback writes each reported value back with setValues. It goes through s, which is
    // null until the line after the constructor, so no pointer event may be sent before then.
    RangeSlider slider({{0.2, 0.6}, 10, [&](RangeValues v) { changed << v; s->setValues(v); },
                        [&](RangeValues v) { ended << v; }});
    s = &slider;
    slider.resize(220, 30);  // a 200 wide track from x 10
    // 0.53 is 0.07 from the upper thumb and 0.33 from the lower one; ten divisions round it to
    // 0.5.
    mouse(&slider, QEvent::MouseButtonPress, 10 + 0.53 * 200);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_NEAR(changed[0].end, 0.5, 1e-12) << "the nearer thumb, snapped to a tenth";
    mouse(&slider, QEvent::MouseMove, 10 + 0.05 * 200);
    // Unlike the band slider this one keeps no gap, so both thumbs may share a position. A minimum
    // width is up to the owner.
    EXPECT_NEAR(slider.values().end, 0.2, 1e-12) << "stops on the lower thumb";
    EXPECT_NEAR(slider.values().start, 0.2, 1e-12);
    EXPECT_TRUE(ended.isEmpty());
    // x 0 lies left of the track, which starts at 10, and the end report still has to equal the
    // values the slider holds.
    mouse(&slider, QEvent::MouseButtonRelease, 0);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0], slider.values());
}

}  // namespace
}  // namespace qf::test
