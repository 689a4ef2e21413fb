// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/transient_message.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace qf {

namespace {

// Shows a notice as a direct child of the context's window and deletes it after a delay.
// showTransientMessage finds earlier notices by their object name, schedules them for deletion,
// then creates and times the new one. The widget sizes and positions itself through place(), which
// it also hands to followResizes.
constexpr const char *kObjectName = "transientMessage";

class TransientMessage final : public QWidget {
public:
    TransientMessage(const QString &text, QWidget *window) : QWidget(window)
    {
        setObjectName(QLatin1String(kObjectName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const ScaleContext ctx = ScaleContext::from(window);
        auto *row = new QHBoxLayout(this);
        const int padH = int(std::lround(AppScale::of(ctx, 16)));
        const int padV = int(std::lround(AppScale::of(ctx, 12)));
        row->setContentsMargins(padH, padV, padH, padV);
        auto *label = new KitText(text, AppScale::body(ctx).withColor(Qt::white), this, TextBlock::Mode::Wrap,
                                  Qt::AlignCenter);
        label->setObjectName(QStringLiteral("transientMessageText"));
        row->addWidget(label);
        followResizes(window, this, [this] { place(); });
        place();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kitpaint::fillRoundedRect(p, QRectF(rect()), AppScale::of(ScaleContext::from(this), 10),
                                  QColor(0x1A, 0x1A, 0x1A, 0xE6));
    }

private:
    void place()
    {
        QWidget *w = parentWidget();
        const ScaleContext ctx = ScaleContext::from(w);
        const int margin = int(std::lround(AppScale::of(ctx, 24)));
        // With unscaled sizes, a window 800 wide gives min(752, 560) = 560, and one 400 wide gives
        // 352.
        const int width = std::min(w->width() - 2 * margin, int(std::lround(AppScale::of(ctx, 560))));
        // heightForWidth answers -1 when the layout's height does not depend on its width; the
        // size hint serves then.
        const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
        setGeometry((w->width() - width) / 2, w->height() - margin - height, width, height);
        // Siblings created or raised since the last placement would otherwise cover the message.
        raise();
    }
};

}  // namespace

QWidget *showTransientMessage(QWidget *context, const QString &text, int durationMs)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // deleteLater takes effect once control is back in the event loop, so the old and new messages
    // briefly exist together.
    for (QWidget *old : window->findChildren<QWidget *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *message = new TransientMessage(text, window);
    message->show();
    // The message is the timer's context object, so if it is deleted earlier the pending call is
    // dropped. Callers who keep the returned pointer must expect it to dangle after the deletion.
    QTimer::singleShot(durationMs, message, &QObject::deleteLater);
    return message;
}

}  // namespace qf
