// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/disclaimer_overlay.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/primary_button.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// This and the lengths below are design units, scaled where they are used.
constexpr double kMaxCardWidth = 320;
constexpr double kSideGap = 10;
constexpr double kInset = 24;
constexpr double kRadius = 20;
constexpr double kButtonGap = 20;

TextStyle messageStyle(const QWidget *w)
{
    TextStyle s;
    s.fontSize = AppScale::of(w, 15);
    s.height = 1.4;
    return s;
}

}  // namespace

// The message exists before the texts are followed, because applyTexts() writes to it. The closing
// refresh() brings the overlay in line with the view model's present state, which no signal has
// announced yet.
DisclaimerOverlay::DisclaimerOverlay(DisclaimerViewModel &viewModel, QWidget *stack)
    : QWidget(stack), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("DisclaimerOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    m_message = new KitText(QString(), messageStyle(stack ? stack : this), this, TextBlock::Mode::Wrap,
                            Qt::AlignHCenter | Qt::AlignTop);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    followKitTexts(this, [this](const AppLocalizations &texts) { applyTexts(texts); });
    connect(&m_viewModel, &DisclaimerViewModel::changed, this, &DisclaimerOverlay::refresh);
    // The keyboard is held too: focus that wanders to the chart behind comes straight back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus moving to another window, or to nothing when the application loses it, is left
        // alone; so is focus on the overlay's own children.
        if (now && isVisible() && now->window() == window() && !isAncestorOf(now))
            takeFocus();
    });
    if (stack)
        followResizes(stack, this, [this] { place(); });
    refresh();
}

// A change of texts always updates the message, but replaces the button only if its title differs.
// Either way place() runs, since the message's height may have changed.
void DisclaimerOverlay::applyTexts(const AppLocalizations &texts)
{
    m_message->setText(texts.disclaimerText());
    if (m_button && m_button->text() == texts.disclaimerAccept()) {
        place();
        return;
    }
    // The button's title is fixed when it is made, so a new language gets a new button. The old
    // one may be the sender of the press being handled: it goes on the next turn.
    if (m_button) {
        // Hidden at once, so the old button is not seen beside the new one until it is deleted.
        m_button->hide();
        m_button->deleteLater();
    }
    PrimaryButton::Params params;
    params.onPressed = [this] { startDetached(m_viewModel.acceptDisclaimer()); };
    params.title = texts.disclaimerAccept();
    m_button = new PrimaryButton(std::move(params), this);
    m_button->setObjectName(QStringLiteral("disclaimerAccept"));
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setVisible(true);
    place();
    takeFocus();
}

void DisclaimerOverlay::refresh()
{
    setVisible(m_viewModel.isVisible());
    // Asks whether the overlay would show if its parent did, which holds even before the stack is
    // on screen. The geometry is then ready in time, and showEvent() takes the focus that
    // takeFocus() has to pass up while nothing is visible.
    if (isVisibleTo(parentWidget())) {
        raise();
        place();
        takeFocus();
    }
}

void DisclaimerOverlay::takeFocus()
{
    if (m_button && isVisible() && !m_button->hasFocus())
        m_button->setFocus(Qt::OtherFocusReason);
}

void DisclaimerOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeFocus();
}

// Returning true tells Qt that the focus move was dealt with, so it looks no further for another
// widget.
bool DisclaimerOverlay::focusNextPrevChild(bool)
{
    // Tab has nowhere else to go while the card shows.
    takeFocus();
    return true;
}

// Covers the stack, then sizes the card from the inside out. With unscaled units and a stack 300
// wide, the card is min(320, 300 - 20) = 280 and its inside 280 - 48 = 232. A message 60 high and
// a button 48 high give a height of 24 + 60 + 20 + 48 + 24 = 176.
void DisclaimerOverlay::place()
{
    if (QWidget *stack = parentWidget())
        setGeometry(stack->rect());
    if (!m_button)
        return;
    const ScaleContext ctx = ScaleContext::from(this);
    const double inset = AppScale::of(ctx, kInset);
    const double cardWidth =
        std::max(0.0, std::min(AppScale::of(ctx, kMaxCardWidth), width() - 2 * AppScale::of(ctx, kSideGap)));
    const double inner = std::max(0.0, cardWidth - 2 * inset);
    // The scale may have changed with the stack, so the font is set before the text is measured.
    m_message->setStyle(messageStyle(this));
    // Measured at the same rounded-down width the label gets below; a different one could wrap the
    // text into more lines than there is room for.
    const int textHeight = m_message->heightForWidth(int(std::floor(inner)));
    const QSize button = m_button->sizeHint();
    const double cardHeight = inset + textHeight + AppScale::of(ctx, kButtonGap) + button.height() + inset;
    m_cardRect = QRectF((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);

    const double left = m_cardRect.left() + inset;
    const double top = m_cardRect.top() + inset;
    m_message->setGeometry(int(std::lround(left)), int(std::lround(top)), int(std::floor(inner)), textHeight);
    const int buttonWidth = std::min(button.width(), int(std::floor(inner)));
    m_button->setGeometry(int(std::lround(m_cardRect.center().x() - buttonWidth / 2.0)),
                          int(std::lround(top + textHeight + AppScale::of(ctx, kButtonGap))), buttonWidth,
                          button.height());
    // The card is painted, not a child widget, so a moved rectangle needs a repaint of its own.
    update();
}

bool DisclaimerOverlay::event(QEvent *event)
{
    switch (event->type()) {
    // The backdrop is modal: no press, drag, wheel or menu gets through to the chart.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        event->accept();
        return true;
    // Keys the button leaves (arrows, page keys) stop here instead of turning the globe.
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter press the button even when it did not handle the key itself.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_button)
            m_button->click();
        event->accept();
        return true;
    }
    case QEvent::KeyRelease:
        event->accept();
        return true;
    // Everything else, painting, showing and focus included, depends on the base class to reach
    // its handler.
    default: return QWidget::event(event);
    }
}

void DisclaimerOverlay::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.fillRect(rect(), backdropColor());
    // Until place() has run with a button there is no card to draw, just the backdrop.
    if (m_cardRect.isEmpty())
        return;
    const double radius = AppScale::of(ctx, kRadius);
    // The shadow comes first so that the white card covers its inner part.
    kitpaint::paintBoxShadow(p, m_cardRect, radius, QColor(0, 0, 0, 40), QPointF(0, AppScale::of(ctx, 4)),
                             AppScale::of(ctx, 16));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(m_cardRect, radius, radius);
}

}  // namespace qf
