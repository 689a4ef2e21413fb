// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/expandable_surface.h"

#include "core/ui/widgets/expand_chevron.h"
#include "core/ui/widgets/tap_area.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Stacks a tappable header over a clipped body and scales the body's share of the height by a
// fraction from 0 to 1. Expanding builds the body if needed and animates the fraction; each step
// tells the parent layout about the new height and repositions the children. There is no layout on
// the surface itself, so heights are measured and geometry is set by hand, here by asking for a
// height at the given width before falling back to the size hint.
int heightOf(const QWidget *w, int width)
{
    if (!w)
        return 0;
    if (w->hasHeightForWidth())
        return w->heightForWidth(width);
    if (const QLayout *l = w->layout(); l && l->hasHeightForWidth())
        return l->totalHeightForWidth(width);
    return w->sizeHint().height();
}

}  // namespace

ExpandableSurface::ExpandableSurface(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_fraction(m_params.expanded ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);

    auto *tap = new TapArea(this, [this] {
        if (m_params.onToggle)
            m_params.onToggle();
    });
    m_headerArea = tap;
    auto *hl = new QVBoxLayout(tap);
    const QMarginsF &pad = m_params.padding;
    hl->setContentsMargins(int(std::lround(pad.left())), int(std::lround(pad.top())),
                           int(std::lround(pad.right())), int(std::lround(pad.bottom())));
    // Created without a parent on purpose: if it still has none after the header builder ran, the
    // builder did not use it.
    m_chevron = new ExpandChevron(m_params.expanded, nullptr);
    m_header = m_params.headerBuilder ? m_params.headerBuilder(tap, m_chevron) : nullptr;
    if (!m_chevron->parentWidget()) {
        m_chevron->setParent(tap);  // the header chose not to show it
        m_chevron->hide();
    }
    if (m_header)
        hl->addWidget(m_header);
    tap->installEventFilter(this);

    m_clip = new QWidget(this);
    m_clip->setAttribute(Qt::WA_TranslucentBackground);

    m_anim.setDuration(kResizeMs);
    m_anim.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fraction = v.toDouble();
        updateGeometry();
        place();
    });
    // A collapsing body stays visible until the animation ends, so it can be seen sliding away;
    // after an expansion it is left shown.
    connect(&m_anim, &QVariantAnimation::finished, this, [this] {
        if (m_body && !m_params.expanded)
            m_body->hide();
    });
    if (m_params.expanded)
        ensureBody();
}

// Builds the body column once, inside the clip widget; later calls return at once. The divider
// belongs to the column, so it is clipped and hidden with the body.
void ExpandableSurface::ensureBody()
{
    if (m_body)
        return;
    auto *column = new QWidget(m_clip);
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (m_params.dividerBuilder)
        l->addWidget(m_params.dividerBuilder(column));
    if (m_params.bodyBuilder)
        if (QWidget *b = m_params.bodyBuilder(column))
            l->addWidget(b);
    column->installEventFilter(this);
    m_body = column;
    m_body->show();
}

void ExpandableSurface::setExpanded(bool expanded)
{
    if (expanded == m_params.expanded)
        return;
    m_params.expanded = expanded;
    m_chevron->setExpanded(expanded);
    if (expanded) {
        // Must precede animateTo, because the heights on the way are measured from the body and
        // would be 0 without it.
        ensureBody();
        m_body->show();
    }
    animateTo(expanded ? 1 : 0);
}

void ExpandableSurface::animateTo(double target)
{
    m_anim.stop();
    // While hidden the final state is applied directly. The finished handler does not run on this
    // path, so the body is hidden here.
    if (!isVisible()) {
        m_fraction = target;
        if (m_body && target == 0)
            m_body->hide();
        updateGeometry();
        place();
        return;
    }
    // Continues from the present fraction, so a tap in mid-animation reverses smoothly.
    m_anim.setStartValue(m_fraction);
    m_anim.setEndValue(target);
    m_anim.start();
}

int ExpandableSurface::headerHeightFor(int w) const { return heightOf(m_headerArea, w); }

int ExpandableSurface::bodyNaturalHeightFor(int w) const { return m_body ? heightOf(m_body, w) : 0; }

int ExpandableSurface::bodyAreaHeight() const { return int(std::lround(m_fraction * bodyNaturalHeightFor(width()))); }

// With a header of 48, a body of 200 and a fraction of 0.25 this gives 48 + 50 = 98.
int ExpandableSurface::heightForWidth(int w) const
{
    return headerHeightFor(w) + int(std::lround(m_fraction * bodyNaturalHeightFor(w)));
}

QSize ExpandableSurface::sizeHint() const
{
    const int w = std::max(m_headerArea->sizeHint().width(), m_body ? m_body->sizeHint().width() : 0);
    // Measured at the current width if that is larger than the hint, as wrapped text needs less
    // height there.
    return {w, heightForWidth(std::max(w, width()))};
}

void ExpandableSurface::place()
{
    const int w = width();
    const int hh = headerHeightFor(w);
    m_headerArea->setGeometry(0, 0, w, hh);
    m_clip->setGeometry(0, hh, w, std::max(0, height() - hh));
    // The body keeps its full natural height while the clip above it changes, so its contents do
    // not get squeezed during the animation.
    if (m_body)
        m_body->setGeometry(0, 0, w, bodyNaturalHeightFor(w));
}

void ExpandableSurface::resizeEvent(QResizeEvent *) { place(); }

bool ExpandableSurface::eventFilter(QObject *watched, QEvent *event)
{
    // A change inside the header or the body would otherwise go unnoticed, as no layout of the
    // surface passes it on.
    if ((watched == m_body || watched == m_headerArea) && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qf
