// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/app_dialogs.h"

#include "core/ui/widgets/app_card.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <memory>
#include <utility>

namespace qf {

namespace {

// Waits for a dialog's one answer. The waiter resumes from the event loop, never inside the
// dialog's own code, and the answer comes at the latest from the dialog's destructor.
template <typename Dialog, typename Answer>
struct AnswerAwaiter {
    Dialog *dialog;
    void (Dialog::*signal)(Answer);
    // Held by both the awaiter and the connected slot, so the answer has a place to stay between
    // the signal and the later resumption.
    std::shared_ptr<Answer> result = std::make_shared<Answer>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto res = result;
        // With no context object the connection lasts as long as the dialog. It is still in place
        // while the derived destructor runs, so an answer sent from there arrives. The signal must
        // fire once only, because resuming a finished coroutine is undefined.
        QObject::connect(dialog, signal, [res, h](Answer a) {
            *res = std::move(a);

            // The application is the timer's context because the dialog may be in its destructor;
            // a timer bound to the dialog would be dropped with it and the waiter would never
            // resume.
            QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
        });
    }
    Answer await_resume() { return std::move(*result); }
};

}  // namespace

AppDialogFrame::AppDialogFrame(const QString &title, QWidget *window) : QWidget(window)
{
    const ScaleContext ctx = ScaleContext::from(window);
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the frame itself take the keyboard focus, without which Escape would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(px(AppScale::of(ctx, 12)));
    m_column->addWidget(new KitText(title, AppScale::cardTitle(ctx), content));
    // The button row must stay the last item of the column, as addBody inserts just above it.
    m_buttons = new QWidget(content);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, px(AppScale::of(ctx, 8)), 0, 0);
    row->setSpacing(px(AppScale::of(ctx, 8)));
    row->addStretch(1);
    m_column->addWidget(m_buttons);
    const double pad = AppScale::of(ctx, 20);
    m_card = new AppCard(content, this, std::nullopt, QMarginsF(pad, pad, pad, pad));
    // The frame follows the window's resizes and the card's layout requests through eventFilter,
    // since neither reaches it as an event of its own.
    if (window)
        window->installEventFilter(this);
    m_card->installEventFilter(this);
    place();
    raise();
}

void AppDialogFrame::addBody(QWidget *body)
{
    body->setParent(m_buttons->parentWidget());
    // With the title and the buttons present the count is 2, so the first body goes to index 1,
    // between them. A second one goes to index 2, below the first.
    m_column->insertWidget(m_column->count() - 1, body);
    place();
}

// Buttons stand from left to right in the order of the calls, pushed to the right edge by the
// leading stretch.
SettingsButton *AppDialogFrame::addButton(const QString &label, const QColor &color, std::function<void()> onPressed)
{
    SettingsButton::Params p;
    p.label = label;
    p.color = color;
    p.onPressed = std::move(onPressed);
    auto *b = new SettingsButton(std::move(p), m_buttons);
    m_buttons->layout()->addWidget(b);
    place();
    return b;
}

// The exchange returns the old flag, so the first caller gets true and later ones false. That
// keeps a button press followed by the destructor from answering twice.
bool AppDialogFrame::claimAnswer() { return !std::exchange(m_answered, true); }

// Often runs inside a button's own press handler, so the deletion is deferred to the event loop;
// hiding takes the dialog off the screen at once.
void AppDialogFrame::closeAnswered()
{
    hide();
    deleteLater();
}

QRect AppDialogFrame::cardGeometry() const { return m_card->geometry(); }

void AppDialogFrame::place()
{
    QWidget *w = parentWidget();
    if (!w)
        return;
    setGeometry(w->rect());
    const ScaleContext ctx = ScaleContext::from(w);
    const int side = px(AppScale::of(ctx, 40));
    const int vert = px(AppScale::of(ctx, 24));
    // At scale 1 a window 400 wide gives a card of 320, and one 1000 wide gives the full 420. A
    // window narrower than its side margins gives 0 instead of a negative width.
    const int width = std::max(0, std::min(w->width() - 2 * side, px(AppScale::of(ctx, 420))));
    QLayout *l = m_card->layout();
    // Drops the cached size hints, so that a body or button just added is measured.
    l->invalidate();
    // Wrapped text grows taller as it gets narrower, so the width has to be settled before the
    // height is asked for.
    const int wanted = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    const int height = std::min(wanted, std::max(0, w->height() - 2 * vert));
    m_card->setGeometry((w->width() - width) / 2, (w->height() - height) / 2, width, height);
}

void AppDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void AppDialogFrame::mousePressEvent(QMouseEvent *e)
{
    // Presses inside the card that no control took end here too; only the barrier dismisses.
    if (!m_card->geometry().contains(e->position().toPoint()))
        dismiss();
    // An ignored press would travel on to the parent window beneath; accepting it keeps the dialog
    // modal to the mouse.
    e->accept();
}

void AppDialogFrame::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(e);
}

bool AppDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The window resized, or the card's content changed its size.
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_card && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

AppConfirmDialog::AppConfirmDialog(const Params &params, QWidget *window) : AppDialogFrame(params.title, window)
{
    // Made without a parent, since addBody moves it into the card's content.
    addBody(new KitText(params.message, AppScale::body(ScaleContext::from(window)), nullptr));
    // Cancel answers false, whereas a dialog destroyed unanswered gives no value. Without a cancel
    // label there is just the confirm button.
    if (params.cancelLabel)
        m_cancel = addButton(*params.cancelLabel, palette::color(palette::kInk), [this] { answer(false); });
    m_confirm = addButton(params.confirmLabel,
                          palette::color(params.isDestructive ? palette::kDestructive : palette::kBrand),
                          [this] { answer(true); });
}

AppConfirmDialog::~AppConfirmDialog()
{
    // Whoever waits for the answer is told, even when the window closes under the dialog.
    if (claimAnswer())
        Q_EMIT answered(std::nullopt);
}

void AppConfirmDialog::answer(std::optional<bool> a)
{
    if (!claimAnswer())
        return;
    // The deletion is only scheduled here, so the dialog is still valid when it emits on the next
    // line.
    closeAnswered();
    Q_EMIT answered(a);
}

AppInputDialog::AppInputDialog(const Params &params, QWidget *window) : AppDialogFrame(params.title, window)
{
    SettingsTextField::Params fp;
    // Finishing the edit in the field and pressing confirm take the same path through submit.
    fp.onEditingComplete = [this] { submit(); };
    fp.hintText = params.hint;
    fp.textCapitalization = TextCapitalization::characters;
    fp.autocorrect = false;
    fp.textAlign = Qt::AlignLeft;
    m_field = new SettingsTextField(std::move(fp), this);
    addBody(m_field);
    // Cancel gives no value, the same answer as a dialog destroyed unanswered, so callers cannot
    // tell the two apart.
    m_cancel = addButton(params.cancelLabel, palette::color(palette::kInk), [this] { answer(std::nullopt); });
    m_confirm = addButton(params.confirmLabel, palette::color(palette::kBrand), [this] { submit(); });
}

AppInputDialog::~AppInputDialog()
{
    if (claimAnswer())
        Q_EMIT answered(std::nullopt);
}

void AppInputDialog::showEvent(QShowEvent *e)
{
    AppDialogFrame::showEvent(e);
    // The field takes the focus as soon as the dialog shows, so the user can type without a click.
    m_field->setFocus();
}

void AppInputDialog::submit()
{
    // " AB1 " answers "AB1", while blanks alone trim to nothing and leave the dialog open.
    const QString text = m_field->text().trimmed();
    if (!text.isEmpty())
        answer(text);
}

void AppInputDialog::answer(std::optional<QString> a)
{
    if (!claimAnswer())
        return;
    closeAnswered();
    Q_EMIT answered(a);
}

QCoro::Task<std::optional<bool>> showAppConfirmDialog(QWidget *context, QString title, QString message,
                                                      QString confirmLabel, std::optional<QString> cancelLabel,
                                                      bool isDestructive)
{
    if (!context)
        co_return std::nullopt;
    // Parented to the top-level window, so the barrier covers all of it and not just the calling
    // widget.
    auto *dialog = new AppConfirmDialog({title, message, cancelLabel, confirmLabel, isDestructive}, context->window());
    dialog->show();
    // Moves the focus from the page to the frame, so that Escape goes to the dialog.
    dialog->setFocus();
    // A named awaiter: GCC 12 ends a temporary awaiter's life too early across the suspension.
    AnswerAwaiter<AppConfirmDialog, std::optional<bool>> waiter{dialog, &AppConfirmDialog::answered};
    // The dialog may already be deleted when this resumes, so only the answer is used from here
    // on.
    const std::optional<bool> answer = co_await waiter;
    co_return answer;
}

QCoro::Task<std::optional<QString>> showAppInputDialog(QWidget *context, QString title, QString hint,
                                                       QString cancelLabel, QString confirmLabel)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new AppInputDialog({title, hint, cancelLabel, confirmLabel}, context->window());
    dialog->show();
    AnswerAwaiter<AppInputDialog, std::optional<QString>> waiter{dialog, &AppInputDialog::answered};
    const std::optional<QString> answer = co_await waiter;
    co_return answer;
}

}  // namespace qf
