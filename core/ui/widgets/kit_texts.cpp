// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/kit_texts.h"

#include "core/l10n/app_localizations_lookup.h"
#include "core/l10n/localization_scope.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qf {

namespace {

LocalizationScope *nearestScope(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (LocalizationScope *scope = LocalizationScope::attachedTo(w))
            return scope;
    return nullptr;
}

// Re-applies the texts of one widget. A scope only says when it loads another catalogue, and a
// widget hears nothing when an ancestor moves under another scope, so showing, reparenting and
// a change of direction look for the scope again.
class TextFollower final : public QObject {
public:
    TextFollower(QWidget *widget, std::function<void(const AppLocalizations &)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget) {
            const QEvent::Type t = event->type();
            if (t == QEvent::Show || t == QEvent::ParentChange || t == QEvent::LayoutDirectionChange)
                refresh();
        }
        return false;
    }

private:
    void refresh()
    {
        LocalizationScope *scope = nearestScope(m_widget);
        if (scope != m_scope) {
            disconnect(m_scopeChanged);
            m_scope = scope;
            if (scope)
                m_scopeChanged = connect(scope, &LocalizationScope::changed, this, [this] { apply(); });
        }
        apply();
    }
    void apply() { m_apply(kitTexts(m_widget)); }

    QWidget *const m_widget;
    const std::function<void(const AppLocalizations &)> m_apply;
    QPointer<LocalizationScope> m_scope;
    QMetaObject::Connection m_scopeChanged;
};

}  // namespace

const AppLocalizations &kitTexts(const QWidget *widget)
{
    if (const AppLocalizations *found = AppLocalizations::of(widget))
        return *found;
    // Catalogues are immutable and stateless: one English copy serves every unscoped widget.
    static const std::unique_ptr<const AppLocalizations> fallback =
        lookupAppLocalizations(supportedLocales().front()).catalogue;
    return *fallback;
}

void followKitTexts(QWidget *widget, std::function<void(const AppLocalizations &)> apply)
{
    new TextFollower(widget, std::move(apply));
}

}  // namespace qf
