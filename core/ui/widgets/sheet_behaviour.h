// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEasingCurve>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

// The rules of a dismissible bottom sheet, apart from any widget: its extents (fractions of the
// available height covered from the bottom), how it opens, when a drag dismisses it, how a tap
// outside or a request closes it, and how it follows an on-screen keyboard. The widget feeds it
// events and runs the animations it asks for.
class SheetBehaviour {
public:
    static constexpr double kMinExtent = 0.05;
    static constexpr double kDismissExtent = 0.06;  // at or below while open: dismissed
    static constexpr double kUnmeasuredCollapsed = 0.3;
    static constexpr double kKeyboardExtent = 0.6;
    static constexpr double kHeaderSlack = 8;  // logical pixels added to the measured header

    struct Animation {
        double target = 0;
        int durationMs = 0;
        QEasingCurve::Type curve = QEasingCurve::Linear;
    };

    struct Hooks {
        // Animate the extent; onEnd runs when the animation ends, however it ends.
        std::function<void(const Animation &, std::function<void()> onEnd)> animate;
        // Runs after the current frame.
        std::function<void(std::function<void()>)> afterFrame;
        std::function<double()> currentExtent;
        std::function<bool()> isShown;
        std::function<std::optional<double>()> measureHeader;  // laid-out header height
        std::function<double()> availableHeight;
        std::function<void()> onDismiss;
        std::function<void()> onOpened;
        std::function<void(const QString &source)> offerReview;
    };

    struct Config {
        double maxChildSize = 1;
        bool keyboardAware = false;
        bool startInPreview = false;
        double previewSize = 0.45;
    };

    SheetBehaviour(Config config, Hooks hooks);

    // The collapsed extent that shows just the header, kept between the minimum and maximum.
    double collapsedExtent() const;
    double keyboardExtent() const;
    double clampExtent(double e) const;
    double maxExtent() const { return m_config.maxChildSize; }
    // A new largest extent; the caller moves the sheet into it.
    void setMaxChildSize(double maxChildSize) { m_config.maxChildSize = maxChildSize; }

    void setAttached(bool attached) { m_attached = attached; }

    // The first frame in which the sheet is shown has passed.
    void firstFrameShown();
    void extentChanged(double extent);
    // A tap outside the sheet, or dismissRequested turned true.
    void requestDismiss();
    // The header asks for another height (new texts, fonts or scale): measured again, and an
    // open sheet resting at the old collapsed extent moves to the new one.
    void headerChanged();
    // The caller passed new parameters.
    void update(bool startInPreview, bool dismissRequested);
    // Every build: the view's bottom inset (the on-screen keyboard's height).
    void keyboardInsetChanged(double inset);

    bool isOpened() const { return m_opened; }
    bool isDismissing() const { return m_dismissing; }
    std::optional<double> measuredHeaderHeight() const { return m_measuredHeader; }

private:
    void measure();
    void dismissByDrag();

    // Gone with the behaviour: a dismissal can remove the sheet that owns it.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

    Config m_config;
    Hooks m_hooks;
    bool m_attached = false;
    std::optional<double> m_measuredHeader;
    bool m_opened = false;
    bool m_dismissing = false;
    bool m_previewShown;
    bool m_dismissRequested = false;
    bool m_keyboardWasVisible = false;
    std::optional<double> m_extentBeforeKeyboard;
    double m_largestInset = 0;
};

}  // namespace qf
