// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/sheet_behaviour.h"
#include "core/ui/widgets/sheet_header.h"
#include "core/ui/widgets/sheet_parts.h"
#include "core/ui/widgets/app_scale.h"

#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace qf;

// Drives the rules by hand: animations complete when the test says so.
class Harness {
public:
    // Wires the hooks of SheetBehaviour to this object's fields, so a test can set the input and
    // count the results without a widget. The hooks hold a pointer to this object, which therefore
    // must not move after construction. With the default height and header the sheet opens at (292
    // + 8) / 1000 = 0.3.
    explicit Harness(SheetBehaviour::Config config, double height = 1000, std::optional<double> header = 292)
        : height(height), header(header)
    {
        SheetBehaviour::Hooks h;
        h.animate = [this](const SheetBehaviour::Animation &a, std::function<void()> onEnd) {
            // A new animation ends the running one.
            if (auto end = std::exchange(pendingEnd, nullptr))
                end();
            // The history is never trimmed, so a test can tell from its size whether a step
            // started an animation. The old callback was cleared before it ran, so it cannot run
            // twice.
            animations.push_back(a);
            pendingEnd = std::move(onEnd);
        };
        // Queued rather than run at once, so work put off until after a frame waits for
        // runFrames().
        h.afterFrame = [this](std::function<void()> f) { frames.push_back(std::move(f)); };
        h.currentExtent = [this] { return extent; };
        h.isShown = [] { return true; };
        // The explicit this-> reaches the member; the plain name would mean the constructor's
        // parameter, which is gone by the time the hook runs.
        h.measureHeader = [this] { return this->header; };
        h.availableHeight = [this] { return this->height; };
        h.onDismiss = [this] { ++dismissed; };
        h.onOpened = [this] { ++opened; };
        h.offerReview = [this](const QString &source) { reviews.append(source); };
        sheet = std::make_unique<SheetBehaviour>(config, std::move(h));
        sheet->setAttached(true);
    }

    // Finishes the running animation at its target.
    void finish()
    {
        // A fatal assertion leaves this function alone; the calling test goes on.
        ASSERT_FALSE(animations.empty());
        // The target extent is reported before the end callback, so the sheet sees its last
        // position while it still counts as animating.
        setExtent(animations.back().target);
        if (auto end = std::exchange(pendingEnd, nullptr))
            end();
    }
    void runFrames()
    {
        while (!frames.empty()) {
            // The callback leaves the queue before it runs. If it queues another one, the loop
            // handles that in the same call.
            auto f = std::move(frames.front());
            frames.pop_front();
            f();
        }
    }
    void setExtent(double e)
    {
        // The field is set before the sheet is told, so the currentExtent hook agrees with the
        // value being reported.
        extent = e;
        sheet->extentChanged(e);
    }
    void open()
    {
        // Showing the first frame starts the opening animation, and finishing it marks the sheet
        // as opened. Animation 0 in later checks is this one.
        sheet->firstFrameShown();
        finish();
    }

    double height;
    std::optional<double> header;
    double extent = SheetBehaviour::kMinExtent;
    std::vector<SheetBehaviour::Animation> animations;
    std::function<void()> pendingEnd;
    std::deque<std::function<void()>> frames;
    int dismissed = 0;
    int opened = 0;
    QStringList reviews;
    // Declared last and so destroyed first, while the fields its hooks refer to still exist.
    std::unique_ptr<SheetBehaviour> sheet;
};

TEST(SheetBehaviour, OpensToTheHeaderOrThePreviewKeptWithinItsLimits)
{
    struct Row {
        const char *name;
        double height;
        std::optional<double> header;
        bool preview;
        double max;
        double expected;
    };
    // The extent is (header + 8) / height, kept between 0.05 and the maximum. A height of 200
    // gives 300 / 200 = 1.5, cut to 0.6; an empty header gives 8 / 1000 = 0.008, raised to 0.05. A
    // zero height ends at the maximum, and a header not yet measured falls back to 0.3.
    const Row rows[] = {
        {"header + 8 over the height", 1000, 292, false, 0.92, 0.3},
        {"preview", 1000, 292, true, 0.92, 0.45},
        {"unmeasured header", 1000, std::nullopt, false, 0.92, 0.3},
        {"short window: kept at the maximum", 200, 292, false, 0.6, 0.6},
        {"zero height: no infinite extent", 0, 292, false, 0.6, 0.6},
        {"tiny header: kept at the minimum", 1000, 0, false, 0.6, 0.05},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Harness h({.maxChildSize = r.max, .startInPreview = r.preview}, r.height, r.header);
        h.sheet->firstFrameShown();
        ASSERT_EQ(h.animations.size(), 1u);
        EXPECT_NEAR(h.animations[0].target, r.expected, 1e-9);
        EXPECT_EQ(h.animations[0].durationMs, 400);
        EXPECT_EQ(h.animations[0].curve, QEasingCurve::OutCubic);
        // Starting to open is not being open: onOpened waits for the animation's end.
        EXPECT_EQ(h.opened, 0);
        h.finish();
        EXPECT_TRUE(h.sheet->isOpened());
        EXPECT_EQ(h.opened, 1);
    }
}

TEST(SheetBehaviour, DragToTheMinimumDismissesOnceWithTheReviewPrompt)
{
    Harness h({.maxChildSize = 0.92});
    // The sheet starts at its minimum, so without this rule its own starting position would
    // dismiss it.
    h.setExtent(0.05);  // before it has opened nothing counts
    EXPECT_EQ(h.dismissed, 0);
    h.open();
    h.setExtent(0.07);
    EXPECT_EQ(h.dismissed, 0);
    // Two reports at the bottom of the range, as a drag delivers them, lead to one dismissal and
    // one review prompt.
    h.setExtent(0.06);
    h.setExtent(0.05);
    EXPECT_EQ(h.dismissed, 1);
    EXPECT_EQ(h.reviews, QStringList{QStringLiteral("bottom_sheet_dismiss")});
}

TEST(SheetBehaviour, TapOutsideAnimatesClosedAndDismissesOnce)
{
    Harness h({.maxChildSize = 0.92});
    h.open();
    // Unlike a drag, a tap leaves the sheet high up, so it has to travel down first; onDismiss
    // waits for that animation.
    h.sheet->requestDismiss();
    ASSERT_EQ(h.animations.size(), 2u);
    EXPECT_EQ(h.animations[1].target, 0.05);
    EXPECT_EQ(h.animations[1].durationMs, 150);
    EXPECT_EQ(h.animations[1].curve, QEasingCurve::InCubic);
    h.sheet->requestDismiss();  // a second tap while closing
    EXPECT_EQ(h.animations.size(), 2u);
    h.finish();  // passes 0.06 on its way: ignored, the sheet is dismissing
    EXPECT_EQ(h.dismissed, 1);
    EXPECT_EQ(h.reviews.size(), 1);
}

TEST(SheetBehaviour, DismissRequestedActsOnItsRisingEdgeOnly)
{
    Harness h({.maxChildSize = 0.92});
    h.open();
    // The arguments are the preview and the dismiss request. Repeating true is what a rebuild with
    // unchanged state would do, and it must not start a second closing animation.
    h.sheet->update(false, true);
    h.sheet->update(false, true);
    h.finish();
    EXPECT_EQ(h.dismissed, 1);
    EXPECT_EQ(h.animations.size(), 2u);

    // Requested while still opening: closes without the review prompt.
    Harness early({.maxChildSize = 0.92});
    early.sheet->firstFrameShown();
    // Starting the closing animation makes the harness end the opening one, so that end callback
    // arrives during dismissal. It must not count as opened, which also keeps the review prompt
    // away.
    early.sheet->update(false, true);
    early.finish();
    EXPECT_EQ(early.dismissed, 1);
    EXPECT_EQ(early.opened, 0);
    EXPECT_TRUE(early.reviews.isEmpty());
}

TEST(SheetBehaviour, PreviewRaisesOnlyALowSheetAndOnlyOnce)
{
    struct Row {
        double at;
        size_t animations;
    };
    // The preview extent is 0.45. A sheet at 0.7 is already higher and is left there, with the
    // opening as its sole animation; one at 0.2 is raised.
    for (const Row &r : {Row{0.7, 1}, Row{0.2, 2}}) {
        SCOPED_TRACE(r.at);
        Harness h({.maxChildSize = 0.92});
        h.open();
        h.setExtent(r.at);
        h.sheet->update(true, false);
        EXPECT_EQ(h.animations.size(), r.animations);
        if (r.animations == 2) {
            EXPECT_EQ(h.animations.back().target, 0.45);
        }
    }
    // Turned on before the sheet has opened: it waits for the first update after opening.
    Harness late({.maxChildSize = 0.92});
    late.sheet->firstFrameShown();
    // The request must not interrupt the opening. It is not used up either: the same call after
    // opening still raises the sheet.
    late.sheet->update(true, false);
    late.finish();
    EXPECT_EQ(late.animations.size(), 1u);
    late.sheet->update(true, false);
    EXPECT_EQ(late.animations.size(), 2u);
    // Created with it on: it opened there and never moves there again.
    Harness born({.maxChildSize = 0.92, .startInPreview = true});
    born.open();
    born.setExtent(0.2);
    // Opening at the preview extent has used up the one move, so a sheet dragged down to 0.2 stays
    // there.
    born.sheet->update(true, false);
    EXPECT_EQ(born.animations.size(), 1u);
}

TEST(SheetBehaviour, FollowsTheKeyboardUpAndBack)
{
    struct Row {
        const char *name;
        double max;
        double before;
        // Empty means that the keyboard must not start an animation.
        std::optional<double> raisedTo;
        double backTo;
    };
    const Row rows[] = {
        {"raised to 0.6 and back", 0.92, 0.3, 0.6, 0.3},
        {"keyboard extent capped at the maximum", 0.6, 0.3, 0.6, 0.3},
        {"already high: not moved, returns clamped", 0.92, 0.8, std::nullopt, 0.8},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Harness h({.maxChildSize = r.max, .keyboardAware = true});
        h.open();
        h.setExtent(r.before);
        // The opening is already in the history, so new animations are counted from here.
        const size_t base = h.animations.size();
        h.sheet->keyboardInsetChanged(300);
        // The sheet reacts to an inset after the frame, so the queued work has to run before the
        // animations are checked.
        h.runFrames();
        if (r.raisedTo) {
            ASSERT_EQ(h.animations.size(), base + 1);
            EXPECT_EQ(h.animations.back().target, *r.raisedTo);
            EXPECT_EQ(h.animations.back().durationMs, 250);
            h.finish();
        } else {
            EXPECT_EQ(h.animations.size(), base);
        }
        // The largest inset seen was 300, and 95 % of it is 285. 290 is above that, so the
        // keyboard still counts as visible; 280 is below.
        h.sheet->keyboardInsetChanged(290);  // still visible
        h.runFrames();
        const size_t up = h.animations.size();
        h.sheet->keyboardInsetChanged(280);  // below 95 %: hidden
        h.runFrames();
        // The return is animated even when the sheet was never raised, to the extent it had before
        // the keyboard came.
        ASSERT_EQ(h.animations.size(), up + 1);
        EXPECT_EQ(h.animations.back().target, r.backTo);
        EXPECT_EQ(h.animations.back().durationMs, 300);
    }
}

TEST(DetailRows, BuilderAndLeader)
{
    DetailGroupBuilder b;
    b.add(QStringLiteral("MMSI"), QStringLiteral("235000001"));
    // A false condition leaves the row out, so two of the three calls so far add one.
    b.addIf(false, QStringLiteral("Call sign"), QStringLiteral("X"));
    b.addIf(true, QStringLiteral("Speed"), QStringLiteral("12.3 kn"));
    const auto first = b.build();
    // Building does not empty the builder, so a second call gives the same rows.
    EXPECT_EQ(first, b.build());
    EXPECT_EQ(first.size(), 2);
    b.add(QStringLiteral("More"), QStringLiteral("1"));
    EXPECT_EQ(first.size(), 2);  // a copy

    // One dot for each full 6 pixels: 59.9 / 6 is 9.98, which gives 9, and 60 gives 10. A negative
    // width, when the texts leave no room, gives none.
    EXPECT_EQ(DetailRowWidget::leaderDotCount(59.9), 9);
    EXPECT_EQ(DetailRowWidget::leaderDotCount(60), 10);
    EXPECT_EQ(DetailRowWidget::leaderDotCount(-3), 0);
    QWidget host;
    DetailRowGroup empty(QStringLiteral("Vessel"), {}, &host);
    // A group without rows takes no space at all, its title included.
    EXPECT_EQ(empty.maximumSize(), QSize(0, 0));
    DetailRowGroup full(QStringLiteral("Vessel"), first, &host);
    EXPECT_GT(full.sizeHint().height(), 0);
}

// Widths of the drawn text at the left and at the right of a row, split at the widest blank gap
// (the leader's dots are too faint to count).
std::pair<int, int> inkEnds(const QImage &img)
{
    QList<int> cols;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 100) {
                cols.append(x);
                break;
            }
    // Fewer than two inked columns have no gap to split at.
    if (cols.size() < 2)
        return {0, 0};
    // Index of the first column of the right-hand run. On a tie the leftmost gap wins, since the
    // comparison is strict.
    int split = 1;
    for (int i = 1; i < cols.size(); ++i)
        if (cols[i] - cols[i - 1] > cols[split] - cols[split - 1])
            split = i;
    // Both ends are inclusive, hence the + 1. Columns 10 to 14 and 90 to 92 split at index 5 and
    // give {5, 3}.
    return {cols[split - 1] - cols.front() + 1, cols.back() - cols[split] + 1};
}

// Renders what `make` builds in a host of the given body size and direction, keeps it on white as
// screenshots/<name>-<ltr|rtl>-<scale>.png and returns it on transparency.
QImage renderIn(double body, Qt::LayoutDirection dir, const char *name, const std::function<QWidget *(QWidget *)> &make)
{
    QWidget host;
    // Scale and direction are set before the widget is made, so it finds both on its parent as it
    // is built.
    host.setProperty(ScaleContext::kBodyFontSizeProperty, body);
    host.setLayoutDirection(dir);
    // The host owns the widget and deletes it on return; the image is what outlives the call.
    // There is no layout, so make has to set the widget's size itself.
    QWidget *widget = make(&host);
    QImage img(widget->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Without the flag for the window background the unpainted parts stay transparent, which
    // inkEnds relies on.
    widget->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    QImage shown(img.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved.
    QPainter(&shown).drawImage(0, 0, img);
    // Direction and scale are part of the name, so the passes of one test do not overwrite each
    // other.
    shown.save(QStringLiteral(QF_BINARY_DIR "/screenshots/%1-%2-%3.png")
                   .arg(QLatin1String(name), dir == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"))
                   .arg(AppScale::of(ScaleContext::from(widget), 1), 0, 'f', 2));
    return img;
}

TEST(DetailRows, LabelAndValueFollowTheReadingDirection)
{
    for (double body : {14.0, 20.0})
        for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << body << (dir == Qt::RightToLeft ? " rtl" : " ltr"));
            const QImage img = renderIn(body, dir, "detail_row", [](QWidget *host) {
                auto *row = new DetailRowWidget({QStringLiteral("MMSI NUMBER"), QStringLiteral("1")}, host);
                // A width of 300 leaves a wide gap between the label and the one-digit value,
                // which is where inkEnds splits.
                row->setGeometry(0, 0, 300, row->sizeHint().height());
                return row;
            });
            // The long label sits at the reading start, the short value at the far end.
            const auto [left, right] = inkEnds(img);
            // Comparing the two widths shows the order without depending on exact font metrics.
            if (dir == Qt::LeftToRight)
                EXPECT_GT(left, 3 * right);
            else
                EXPECT_GT(right, 3 * left);
        }
}

// The action's arrow follows its label in the reading direction and points along it.
TEST(PrimaryAction, LabelAndArrowFollowTheReadingDirection)
{
    for (double body : {14.0, 20.0})
        for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << body << (dir == Qt::RightToLeft ? " rtl" : " ltr"));
            const QImage img = renderIn(body, dir, "primary_action", [](QWidget *host) {
                auto *button = new PrimaryActionButton(QStringLiteral("NAVIGATE"), [] {}, host);
                button->setGeometry(QRect(QPoint(), button->sizeHint()));
                return button;
            });
            // The white ink only: label and arrow on the brand colour.
            QImage ink(img.size(), QImage::Format_ARGB32_Premultiplied);
            // The button's fill is opaque, so inkEnds would see one solid block. Copying just the
            // near-white pixels onto transparency leaves the gap between label and arrow visible.
            ink.fill(Qt::transparent);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (const QColor c = img.pixelColor(x, y); c.red() > 200 && c.green() > 200 && c.blue() > 200)
                        ink.setPixelColor(x, y, Qt::white);
            const auto [left, right] = inkEnds(ink);
            const bool rtl = dir == Qt::RightToLeft;
            EXPECT_GT(rtl ? right : left, 3 * (rtl ? left : right)) << "the label comes first";
            // The arrow's head holds most of its ink, at the end it points to.
            int first = ink.width(), last = -1;
            // Finds the outermost inked columns, which bound label and arrow together.
            for (int x = 0; x < ink.width(); ++x)
                for (int y = 0; y < ink.height(); ++y)
                    if (qAlpha(ink.pixel(x, y)) > 0) {
                        first = std::min(first, x);
                        last = x;
                        break;
                    }
            // The arrow is the far run in the reading direction. Right to left it starts at the
            // first inked column; otherwise it is counted back from the last: with last = 99 and a
            // width of 10 it starts at 90.
            const int from = rtl ? first : last - (rtl ? left : right) + 1;
            const int width = rtl ? left : right;
            int lowHalf = 0, highHalf = 0;
            for (int x = from; x < from + width; ++x)
                for (int y = 0; y < ink.height(); ++y)
                    if (qAlpha(ink.pixel(x, y)) > 0)
                        ++(x < from + width / 2 ? lowHalf : highHalf);
            // The half with the head needs more than one and a half times the ink of the other
            // half, which holds mainly the shaft.
            EXPECT_GT(rtl ? lowHalf : highHalf, (rtl ? highHalf : lowHalf) * 3 / 2) << "the arrow points the reading way";
        }
}

class SheetWidgetFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(700, 600);
        // Fills the window and is created first, so a sheet added later lies above it.
        chart = new QWidget(&window);
        chart->setGeometry(window.rect());
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QWidget *chart = nullptr;
};

// Counts the presses that reach it, as the chart would.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++presses;
        // Returning false lets the event go on to the chart, so counting does not change what is
        // tested.
        return false;
    }
};

TEST_F(SheetWidgetFixture, TapOutsideDismissesAndStillReachesTheChart)
{
    PressCounter counter;
    chart->installEventFilter(&counter);
    int dismissed = 0;
    auto *header = new QWidget;
    header->setFixedHeight(100);
    auto *sheet = new DismissibleBottomSheet({.header = header, .onDismiss = [&] { ++dismissed; }, .maxChildSize = 0.92},
                                             &window);
    sheet->show();
    ASSERT_TRUE(qf::test::waitUntil([&] { return sheet->behaviour().isOpened(); }, 3000));
    // The header's 100 pixels plus 8, over the window height of 600, give 0.18.
    EXPECT_NEAR(sheet->extent(), 108.0 / 600, 1e-9);
    EXPECT_EQ(sheet->width(), 425);  // of(500)
    // QRect::right() is the last column inside the rectangle, one less than the width for a sheet
    // flush with the window's edge.
    EXPECT_EQ(sheet->geometry().right(), window.width() - 1);

    // A press on the sheet itself is the sheet's.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, sheet->geometry().center());
    QTest::qWait(20);
    EXPECT_EQ(dismissed, 0);
    // The sheet is 425 wide at the right of a 700-pixel window, so it starts at x = 275 and (20,
    // 20) is outside it. The press goes through the window, so Qt picks the receiver as it would
    // for a real pointer.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(counter.presses, 1);
    ASSERT_TRUE(qf::test::waitUntil([&] { return dismissed == 1; }, 3000));
}

TEST_F(SheetWidgetFixture, HeaderShowsDistanceAndSubmitsParsedCoordinates)
{
    SheetHeaderServices services;
    services.formatCoordinates = [](double lat, double lng) {
        return QStringLiteral("%1, %2").arg(lat, 0, 'f', 4).arg(lng, 0, 'f', 4);
    };
    services.parseCoordinates = [](const QString &t) -> std::optional<std::pair<double, double>> {
        const auto parts = t.split(QLatin1Char(','));
        bool a = false, b = false;
        // Two parts that both read as numbers are needed; anything else yields no coordinates.
        if (parts.size() != 2)
            return std::nullopt;
        const double lat = parts[0].trimmed().toDouble(&a);
        const double lng = parts[1].trimmed().toDouble(&b);
        return a && b ? std::optional(std::pair(lat, lng)) : std::nullopt;
    };
    std::function<void(const QString &)> sink;
    SheetHeaderServices::DistanceFormat format;
    int streams = 0;
    // Stands in for a live distance source: it keeps the formatter and the receiver so that the
    // test decides when a distance arrives. Ending the subscription clears the receiver, which is
    // how the test sees that the header let go.
    services.distanceStream = [&](SheetHeaderServices::DistanceFormat f, double, double, std::function<void(const QString &)> s) {
        ++streams;
        format = std::move(f);
        sink = std::move(s);
        return Subscription([&] { sink = nullptr; });
    };
    std::optional<std::pair<double, double>> moved;
    auto *header = new SheetHeader({.latitude = 10, .longitude = 20, .title = new QWidget,
                                    .onCoordinatesChanged = [&](double lat, double lng) { moved = std::pair(lat, lng); }},
                                   services, &window);
    header->show();
    EXPECT_EQ(header->metadataRow()->distanceText(), QStringLiteral("-"));
    // The source formats the parts with the header's own function before sending the text, and
    // that function turns the direction "ne" into "NE".
    sink(format(QStringLiteral("12.4"), QStringLiteral("nm"), QStringLiteral("ne")));
    EXPECT_EQ(header->metadataRow()->distanceText(), QStringLiteral("12.4 nm NE"));

    auto *coords = header->metadataRow()->coordinates();
    EXPECT_EQ(coords->text(), QStringLiteral("10.0000, 20.0000"));
    // Replaces the whole text and confirms it.
    const auto enter = [&](const QString &text) {
        coords->setFocus();
        // A fatal assertion inside a lambda leaves just the lambda, so the calls are wrapped to
        // stop the test as well.
        ASSERT_TRUE(qf::test::waitUntil([&] { return coords->hasFocus(); }));
        coords->selectAll();
        QTest::keyClicks(coords, text);
        QTest::keyClick(coords, Qt::Key_Return);
    };
    // Text that cannot be parsed is dropped: no callback, and the field shows the old coordinates
    // again.
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("nowhere")));
    EXPECT_FALSE(moved);
    EXPECT_EQ(coords->text(), QStringLiteral("10.0000, 20.0000"));
    ASSERT_NO_FATAL_FAILURE(enter(QStringLiteral("1.5, 2.5")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, std::pair(1.5, 2.5));

    // A new point needs a new subscription, and the old distance no longer applies, so the dash
    // returns until the new stream speaks.
    header->setCoordinates(1.5, 2.5);
    EXPECT_EQ(streams, 2);
    EXPECT_EQ(header->metadataRow()->distanceText(), QStringLiteral("-"));
    // Deleted here rather than left to the window, which outlives this function's variables:
    // ending the subscription later would write to a receiver that no longer exists.
    delete header;
    EXPECT_FALSE(sink);  // the stream ended with the header
}

TEST_F(SheetWidgetFixture, HeaderWordsTheDistanceInTheLanguageAroundIt)
{
    auto *scope = new LocalizationScope(&window, {QStringLiteral("ja-JP")});
    SheetHeaderServices services;
    SheetHeaderServices::DistanceFormat format;
    std::function<void(const QString &)> sink;
    services.distanceStream = [&](SheetHeaderServices::DistanceFormat f, double, double, std::function<void(const QString &)> s) {
        format = std::move(f);
        sink = std::move(s);
        return Subscription([&] { sink = nullptr; });
    };
    auto *header = new SheetHeader({.latitude = 10, .longitude = 20, .title = new QWidget}, services, &window);
    header->show();
    // Takes the expected wording from the catalogue itself, so the test does not repeat translated
    // text.
    const auto worded = [](QStringView locale) {
        const auto l = createAppLocalizations(locale);
        return l->pointDistanceBearing(QStringLiteral("12.4"), QStringLiteral("nm"), l->compassDirection(QStringLiteral("ne")));
    };
    sink(format(QStringLiteral("12.4"), QStringLiteral("nm"), QStringLiteral("ne")));
    EXPECT_EQ(header->metadataRow()->distanceText(), worded(u"ja"));
    // Guards the check above: if both languages worded it alike, a header stuck in English would
    // pass.
    EXPECT_NE(worded(u"ja"), worded(u"en"));

    // Another catalogue words the same distance at once, before the stream says more.
    scope->setPreferredLocales({QStringLiteral("tr")});
    // Nothing was sent through sink since the language changed, so the header must have kept the
    // distance's parts and worded them again.
    EXPECT_EQ(header->metadataRow()->distanceText(), worded(u"tr"));
    scope->setPreferredLocales({QStringLiteral("en-GB")});
    EXPECT_EQ(header->metadataRow()->distanceText(), QStringLiteral("12.4 nm NE"));

    // A new point has no distance yet, whatever the language.
    header->setCoordinates(1, 2);
    // The change of language must not bring back the distance remembered for the old point.
    scope->setPreferredLocales({QStringLiteral("ja")});
    EXPECT_EQ(header->metadataRow()->distanceText(), QStringLiteral("-"));
    // Ends the subscription while the sink it clears still exists; the window would delete the
    // header after this function's variables are gone.
    delete header;
}

}  // namespace
