// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/info_page.h"

#include "core/l10n/app_localizations.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/wide_split_view.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qf {

namespace {

// A vertical scroller whose column is always as tall as its wrapped texts need at the width it
// really gets. QScrollArea asks for the height before its scroll bar takes its share of the
// width, so the last wrapped lines would be squeezed out.
class ColumnScrollArea final : public QScrollArea {
public:
    explicit ColumnScrollArea(QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // The viewport's width is what remains once the scroll bar has taken its share, so its
        // resizes tell when the texts wrap anew.
        viewport()->installEventFilter(this);
    }

    void setColumn(QWidget *column)
    {
        column->setAutoFillBackground(false);
        setWidget(column);
        // A layout posts LayoutRequest to its widget when a child's size needs change, so a longer
        // text in the column reaches fitColumn() without a resize.
        column->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == viewport() && event->type() == QEvent::Resize)
            || (watched == widget() && event->type() == QEvent::LayoutRequest))
            fitColumn();
        // The event still goes to the base filter, which keeps the scroll bars in step when the
        // column is resized.
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Asks the column for its height at the viewport's width and makes that the minimum. With a
    // viewport of 300 by 500 and a need of 720, the column becomes 300 by 720 and scrolls over
    // 220. With a need of 400 the minimum is 400, but the column is still sized to 500 to fill the
    // viewport.
    void fitColumn()
    {
        QWidget *column = widget();
        // Changing the height can show or hide the scroll bar, which resizes the viewport and
        // leads back here; the flag ends that recursion.
        if (!column || m_fitting)
            return;
        m_fitting = true;
        const int needed = column->heightForWidth(viewport()->width());
        // A result of zero or less gives no usable height. An unchanged one is skipped, as setting
        // a new minimum asks for another layout pass.
        if (needed > 0 && needed != column->minimumHeight()) {
            column->setMinimumHeight(needed);
            // The scroll range follows the column's size, which the area otherwise sets later.
            column->resize(viewport()->width(), std::max(needed, viewport()->height()));
        }
        m_fitting = false;
    }

    bool m_fitting = false;
};

}  // namespace

// No content is built here: a virtual call from this constructor could not reach the subclass's
// buildContent(). The subclass starts that itself through startFollowingTexts().
InfoPage::InfoPage(QWidget *parent) : QWidget(parent)
{
    const ScaleContext ctx = ScaleContext::from(this);
    m_header = new GlassHeader(AppScale::pageHeaderGlassHeight(ctx), this);
    m_menu = new MenuButton(this);
}

InfoPage::~InfoPage() = default;

void InfoPage::startFollowingTexts()
{
    followKitTexts(this, [this](const AppLocalizations &texts) {
        rebuildIfChanged(texts, AppScale::useWideSplit(ScaleContext::from(this)));
    });
}

// The content is keyed by the catalogue's address, its locale name and the layout; a difference in
// any one of them replaces it.
void InfoPage::rebuildIfChanged(const AppLocalizations &texts, bool wide)
{
    if (m_texts == &texts && m_locale == texts.localeName() && m_wide == wide)
        return;
    m_texts = &texts;
    // The key is stored before buildContent() runs, so isWide() already tells the new layout to
    // the subclass while it builds.
    m_locale = texts.localeName();
    m_wide = wide;
    // The old content goes first, and m_split is cleared before the build because makeSplitView()
    // sets it during the build. A stacked build leaves it null.
    delete m_content;
    m_split = nullptr;
    m_content = buildContent(texts, wide);
    m_content->setParent(this);
    m_content->setGeometry(rect());
    // A child added to a page that is already on screen stays hidden until it is shown explicitly.
    m_content->show();
    // Content first, then the glass and the button above it.
    m_header->setHeaderHeight(AppScale::pageHeaderGlassHeight(ScaleContext::from(this)));
    m_header->raise();
    m_menu->raise();
}

void InfoPage::rebuild()
{
    if (!m_texts)
        return;
    // The reference is taken before the pointer is cleared. The null pointer then makes the
    // comparison in rebuildIfChanged() fail, which forces the build with the same catalogue and
    // layout.
    const AppLocalizations &texts = *m_texts;
    m_texts = nullptr;
    rebuildIfChanged(texts, m_wide.value_or(false));
}

void InfoPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_texts) {
        const bool wide = AppScale::useWideSplit(ScaleContext::from(this));
        // Most resizes stay on one side of the split width and merely stretch the content below,
        // so its scroll position and open parts survive.
        if (wide != m_wide) {
            const AppLocalizations &texts = *m_texts;
            m_texts = nullptr;
            rebuildIfChanged(texts, wide);
        }
    }
    if (m_content)
        m_content->setGeometry(rect());
}

void InfoPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette::color(palette::kPageBackground));
}

InfoPage::StackedList InfoPage::makeStackedList(double sideMargin)
{
    const ScaleContext ctx = ScaleContext::from(this);
    // Built inside the page so what reads the scale while building finds the page's.
    auto *area = new ColumnScrollArea(this);
    auto *inner = new QWidget(area);
    auto *column = new QVBoxLayout(inner);
    const int side = int(AppScale::of(ctx, sideMargin));
    // The top margin makes the first row start below the header, while the area itself spans the
    // page so that scrolled rows pass behind the glass.
    column->setContentsMargins(side, int(AppScale::pageHeaderHeight(ctx)), side, int(AppScale::of(ctx, 40)));
    column->setSpacing(0);
    area->setColumn(inner);
    m_header->setBackdrop(area->viewport());
    return {area, column};
}

QWidget *InfoPage::sectionLabel(const QString &text, QWidget *parent) const
{
    const ScaleContext ctx = ScaleContext::from(this);
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(int(AppScale::of(ctx, 4)), 0, 0, int(AppScale::of(ctx, 16)));
    auto *label = new KitText(text.toUpper(), AppScale::sectionLabel(ctx), box);
    label->setObjectName(QStringLiteral("sectionLabel"));
    l->addWidget(label);
    return box;
}

WideSplitView *InfoPage::splitView() const { return m_split; }

// Meant to be called from buildContent(): rebuildIfChanged() clears m_split just before that call,
// and the header's backdrop has to be the view about to be shown.
WideSplitView *InfoPage::makeSplitView(QList<WideSplitItem> items, int selectedIndex, WideSplitDetail *detail,
                                       std::function<void(int)> onSelect)
{
    auto *view = new WideSplitView({.headerHeight = AppScale::pageHeaderGlassHeight(ScaleContext::from(this)),
                                    .items = std::move(items),
                                    .selectedIndex = selectedIndex,
                                    .onSelect = std::move(onSelect)},
                                   detail, this);
    m_header->setBackdrop(view);
    m_split = view;
    return view;
}

}  // namespace qf
