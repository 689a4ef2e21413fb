// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/follow_resizes.h"

#include <QEvent>
#include <QWidget>

namespace qf {

namespace {

// Watches the stack for its owner; goes with the owner, and the stack forgets it then.
class ResizeFollower final : public QObject {
public:
    ResizeFollower(QWidget *stack, QObject *owner, std::function<void()> onResize)
        : QObject(owner), m_stack(stack), m_onResize(std::move(onResize))
    {
        stack->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_stack && event->type() == QEvent::Resize)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *const m_stack;
    const std::function<void()> m_onResize;
};

}  // namespace

void followResizes(QWidget *stack, QObject *owner, std::function<void()> onResize)
{
    new ResizeFollower(stack, owner, std::move(onResize));
}

}  // namespace qf
