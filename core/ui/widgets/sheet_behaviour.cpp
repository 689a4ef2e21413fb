// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/sheet_behaviour.h"

#include <algorithm>
#include <cmath>

namespace qf {

// Decides where a bottom sheet should rest and when it closes, and leaves the moving to hooks. The
// first frame measures the header and starts the opening animation; the sheet counts as open when
// that ends. From then on, reported extents can dismiss it, and header, preview and keyboard
// changes can move it. Once m_dismissing is set it stays set, and it stops the other paths. The
// animate, afterFrame and currentExtent hooks are called without a null check on some paths, so
// the owner has to supply them.
SheetBehaviour::SheetBehaviour(Config config, Hooks hooks)
    : m_config(config), m_hooks(std::move(hooks)), m_previewShown(config.startInPreview)
{
}

double SheetBehaviour::clampExtent(double e) const
{
    // std::clamp needs its lower bound not above the upper one. With a maxChildSize of 0.02, hi
    // becomes 0.05 and so does the result.
    const double hi = std::max(kMinExtent, m_config.maxChildSize);
    if (std::isnan(e))
        return kMinExtent;
    return std::clamp(e, kMinExtent, hi);
}

double SheetBehaviour::collapsedExtent() const
{
    if (!m_measuredHeader)
        return clampExtent(kUnmeasuredCollapsed);
    // A short window would ask for more than the maximum, a zero height for an infinite extent.
    const double h = m_hooks.availableHeight ? m_hooks.availableHeight() : 0;
    if (!(h > 0))
        return clampExtent(m_config.maxChildSize);
    // A 72 high header plus 8 slack in 800 available gives 80 / 800 = 0.1.
    return clampExtent(*m_measuredHeader / h);
}

double SheetBehaviour::keyboardExtent() const { return clampExtent(kKeyboardExtent); }

void SheetBehaviour::measure()
{
    // Measures once; later changes of height go through headerChanged, which in turn waits for
    // this first value.
    if (m_measuredHeader || !m_hooks.measureHeader)
        return;
    if (const auto h = m_hooks.measureHeader(); h && std::isfinite(*h) && *h >= 0)
        m_measuredHeader = *h + kHeaderSlack;
}

void SheetBehaviour::headerChanged()
{
    if (!m_measuredHeader || !m_hooks.measureHeader)
        return;
    const auto h = m_hooks.measureHeader();
    if (!h || !std::isfinite(*h) || *h < 0 || *h + kHeaderSlack == *m_measuredHeader)
        return;
    // Read before the new height is stored, since it tells whether the sheet rests at the old
    // place. In 800 available, a header going from 72 to 112 moves the extent from 0.1 to 0.15; a
    // sheet dragged to 0.5 stays there.
    const double before = collapsedExtent();
    m_measuredHeader = *h + kHeaderSlack;
    const double after = collapsedExtent();
    const bool resting = m_hooks.currentExtent && std::abs(m_hooks.currentExtent() - before) < 1e-6;
    // A target at or below kDismissExtent is skipped, because extentChanged would take arriving
    // there for a dismissal.
    if (m_opened && !m_dismissing && m_attached && resting && after > kDismissExtent)
        m_hooks.animate({after, 200, QEasingCurve::OutCubic}, [] {});
}

void SheetBehaviour::firstFrameShown()
{
    if (m_hooks.isShown && !m_hooks.isShown())
        return;
    measure();
    const double target = m_config.startInPreview ? clampExtent(m_config.previewSize) : collapsedExtent();
    m_hooks.animate({target, 400, QEasingCurve::OutCubic}, [this] {
        // A dismissal that started meanwhile wins: the sheet never counts as open.
        if (m_dismissing)
            return;
        // Set at the end of the rise, so the small extents passed on the way up do not dismiss the
        // sheet through extentChanged.
        m_opened = true;
        if (m_hooks.onOpened)
            m_hooks.onOpened();
    });
}

void SheetBehaviour::extentChanged(double extent)
{
    if (!m_attached || !m_opened || m_dismissing)
        return;
    if (extent <= kDismissExtent)
        dismissByDrag();
}

void SheetBehaviour::dismissByDrag()
{
    m_dismissing = true;
    m_opened = false;
    if (m_hooks.onDismiss)
        m_hooks.onDismiss();
    if (m_hooks.offerReview)
        m_hooks.offerReview(QStringLiteral("bottom_sheet_dismiss"));
}

void SheetBehaviour::requestDismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    // Kept because m_opened is cleared now, while the animation's end still has to know whether
    // the sheet had been open.
    const bool wasOpen = m_opened;
    m_opened = false;
    if (!m_attached) {
        if (m_hooks.onDismiss)
            m_hooks.onDismiss();
        return;
    }
    m_hooks.animate({kMinExtent, 150, QEasingCurve::InCubic}, [this, wasOpen] {
        if (m_hooks.isShown && !m_hooks.isShown())
            return;
        // The dismissal may remove the sheet and this behaviour with it.
        const std::weak_ptr<int> life = m_life;
        // Copied so that the function survives if it destroys this object and its hooks while
        // running.
        const auto onDismiss = m_hooks.onDismiss;
        if (onDismiss)
            onDismiss();
        if (life.expired())
            return;
        if (wasOpen && m_hooks.offerReview)
            m_hooks.offerReview(QStringLiteral("bottom_sheet_dismiss"));
    });
}

void SheetBehaviour::update(bool startInPreview, bool dismissRequested)
{
    // Reacts to the change from false to true: calls with false, true, true make one request.
    const bool requestedNow = dismissRequested && !m_dismissRequested;
    m_dismissRequested = dismissRequested;
    m_config.startInPreview = startInPreview;
    if (requestedNow) {
        requestDismiss();
        return;
    }
    // Happens at most once, and not at all if the sheet was built to start in preview. It can just
    // raise the sheet: 0.3 goes to 0.45, while 0.6 stays but still uses up the preview.
    if (!m_previewShown && startInPreview && m_opened && !m_dismissing) {
        m_previewShown = true;
        const double preview = clampExtent(m_config.previewSize);
        if (m_attached && m_hooks.currentExtent() < preview)
            m_hooks.animate({preview, 400, QEasingCurve::OutCubic}, [] {});
    }
}

void SheetBehaviour::keyboardInsetChanged(double inset)
{
    if (inset > m_largestInset)
        m_largestInset = inset;
    // A falling inset counts as hidden early: after a largest inset of 300 the limit is 285, so
    // 280 already starts the way back. Zero resets the maximum, so a lower keyboard can count as
    // visible next time.
    const bool visible = inset > 0.95 * m_largestInset && inset > 0;
    if (inset == 0)
        m_largestInset = 0;
    // Returns before m_keyboardWasVisible is updated, so a keyboard already up when the sheet
    // opens is seen as new on the next call.
    if (!m_config.keyboardAware || !m_opened || m_dismissing)
        return;
    auto deferred = [this](double target, int ms) {
        m_hooks.afterFrame([this, target, ms] {
            // Checked again because the sheet may have been detached, hidden or dismissed before
            // the frame ended.
            if (!m_attached || m_dismissing || (m_hooks.isShown && !m_hooks.isShown()))
                return;
            m_hooks.animate({target, ms, QEasingCurve::OutQuad}, [] {});
        });
    };
    if (visible && !m_keyboardWasVisible && m_attached) {
        const double current = m_hooks.currentExtent();
        // Remembered even if no move is needed: a sheet at 0.3 rises to 0.6 and later returns to
        // 0.3, one at 0.8 stays.
        m_extentBeforeKeyboard = current;
        const double target = keyboardExtent();
        if (current < target)
            deferred(target, 250);
    } else if (!visible && m_keyboardWasVisible && m_extentBeforeKeyboard) {
        // Clamped again, as setMaxChildSize may have lowered the maximum meanwhile.
        const double back = clampExtent(*m_extentBeforeKeyboard);
        m_extentBeforeKeyboard.reset();
        deferred(back, 300);
    }
    m_keyboardWasVisible = visible;
}

}  // namespace qf
