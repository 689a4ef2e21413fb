// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/fish_guide_screen.h"

#include "core/data/content/fish_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/wide_split_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qf {

namespace {

// A rounded box, filled or only outlined, behind its layout.
class RoundedBox final : public QWidget {
public:
    // An empty fill or border leaves that part undrawn.
    RoundedBox(std::optional<QColor> fill, std::optional<QColor> border, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Worked out at every paint, so the corners follow the current scale without being told of
        // a change.
        const double r = AppScale::of(this, 10);
        p.setPen(m_border ? QPen(*m_border, 1) : QPen(Qt::NoPen));
        p.setBrush(m_fill ? QBrush(*m_fill) : QBrush(Qt::NoBrush));
        // A pen 1 wide is centred on the path, so half of it would fall outside the widget. Moved
        // in by half a unit, a box of 100 by 40 is outlined from 0.5 to 99.5 and from 0.5 to 39.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    std::optional<QColor> m_fill;
    std::optional<QColor> m_border;
};

// A kit icon painted in one colour.
class IconMark final : public QWidget {
public:
    // The size is in logical pixels and fixed, so layouts neither stretch nor squeeze the icon.
    IconMark(QIcon icon, QColor colour, int size, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_colour(colour)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels to stay sharp: an icon of 20 at a ratio of 1.5 gets an image of
        // 30 by 30. Setting the ratio on the image lets the painting below go on using logical
        // coordinates.
        QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels. The tint keeps whatever opacity it finds, so
        // leftovers would show up as coloured specks.
        image.fill(Qt::transparent);
        {
            // This painter lives in its own scope so that it has finished with the image before
            // the image is drawn on the widget.
            QPainter ip(&image);
            m_icon.paint(&ip, rect());
            // SourceIn takes the colour from the fill and the opacity from what is already
            // painted, so only the icon's shape is coloured. Done directly on the widget, it would
            // also tint the background behind the icon.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(rect(), m_colour);
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), image);
    }

private:
    QIcon m_icon;
    QColor m_colour;
};

// Guide title, introduction and tip, above the species cards.
QWidget *overviewSection(const AppLocalizations &texts, QWidget *parent)
{
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("overviewSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, px(parent, 16));
    column->setSpacing(px(parent, 12));
    TextStyle titleStyle = AppScale::sectionLabel(ctx);
    titleStyle.letterSpacing = 2;
    column->addWidget(new KitText(texts.fishGuideTitle().toUpper(), titleStyle, section));
    column->addWidget(new KitText(texts.fishGuideIntro(), AppScale::body(ctx), section));
    auto *tip = new RoundedBox(palette::withAlpha(palette::kBrand, 20), std::nullopt, section);
    tip->setObjectName(QStringLiteral("fishGuideTip"));
    auto *row = new QHBoxLayout(tip);
    const int pad = px(parent, 12);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(parent, 10));
    // No stretch and top alignment keep the icon beside the first line when the tip wraps; the
    // text takes the remaining width.
    row->addWidget(new IconMark(kiticons::info(), palette::color(palette::kBrand), px(parent, 20), tip), 0,
                   Qt::AlignTop);
    row->addWidget(new KitText(texts.fishGuideTip(), AppScale::tip(ctx), tip), 1);
    column->addWidget(tip);
    column->addWidget(makeKitLine(section, palette::color(palette::kCardBorder), 1));
    return section;
}

// One habitat figure: the label at the start, the value at the end taking the remaining width.
struct StatRow {
    QWidget *row;
    // Handed back so that statsGrid can rewrite the figure later without building the row again.
    KitText *value;
};

StatRow statRow(const QString &label, const QString &value, QWidget *parent)
{
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    const int h = px(parent, 12);
    const int v = px(parent, 10);
    l->setContentsMargins(h, v, h, v);
    l->setSpacing(px(parent, 12));
    // The label stays on one line and is shortened when space is tight, while the value may wrap.
    l->addWidget(new KitText(label.toUpper(), AppScale::metaLabel(ctx), row, TextBlock::Mode::Elide));
    auto *valueText =
        new KitText(value, AppScale::metaValue(ctx), row, TextBlock::Mode::Wrap, Qt::AlignRight | Qt::AlignVCenter);
    valueText->setObjectName(QStringLiteral("statValue"));
    l->addWidget(valueText, 1);
    return {row, valueText};
}

// The four habitat figures; the temperatures follow the user's unit.
QWidget *statsGrid(const FishInfo &fish, const AppLocalizations &texts, SettingsViewModel *settings, QWidget *parent)
{
    auto *grid = new RoundedBox(std::nullopt, palette::color(palette::kCardBorder), parent);
    grid->setObjectName(QStringLiteral("statsGrid"));
    auto *column = new QVBoxLayout(grid);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Copied because the species usually comes from a list that lives only as long as the build,
    // whereas the lambdas below run whenever the settings change.
    const FishBaseData base = fish.base;
    // The range is kept in Celsius and formatted at each call, so the first text and every later
    // one come from the same place.
    const auto typical = [settings, base] { return settings->formatTempRange(base.sstTypicalMinC, base.sstTypicalMaxC); };
    const auto ideal = [settings, base] { return settings->formatTempRange(base.sstIdealMinC, base.sstIdealMaxC); };
    const StatRow rows[] = {
        statRow(texts.typicalSst(), typical(), grid),
        statRow(texts.idealSst(), ideal(), grid),
        statRow(texts.typicalChl(), fish.typicalChl(), grid),
        statRow(texts.idealChl(), fish.idealChl(), grid),
    };
    // Lines go between rows only: four rows get three lines, none above the first or below the
    // last.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (i > 0)
            column->addWidget(makeKitLine(grid, palette::color(palette::kCardBorder), 1));
        column->addWidget(rows[i].row);
    }
    // With the grid as context the connection ends when the grid is destroyed. The two labels are
    // its descendants, so their pointers stay valid for as long as the lambda can run. The
    // chlorophyll texts don't depend on the settings and are left alone.
    QObject::connect(settings, &SettingsViewModel::changed, grid,
                     [typical, ideal, t = rows[0].value, i = rows[1].value] {
                         t->setText(typical());
                         i->setText(ideal());
                     });
    return grid;
}

// The species details of both layouts: figures, description and, while experimental features
// are on, the productivity preview.
QWidget *fishDetailBody(const FishInfo &fish, const AppLocalizations &texts, const FishGuideScreen::Params &params,
                        QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("fishDetailBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(parent, 12));
    column->addWidget(statsGrid(fish, texts, params.settings, body));
    auto *description = new KitText(fish.description, AppScale::body(ScaleContext::from(parent)), body);
    description->setObjectName(QStringLiteral("fishDescription"));
    column->addWidget(description);
    // Without a factory there is neither a slot nor a connection, and the switch for experimental
    // features has no effect here.
    if (!params.makePreview)
        return body;
    // The slot marks the preview's place below the description and holds at most one, so previews
    // can come and go without touching the rest of the column.
    auto *slot = new QWidget(body);
    slot->setObjectName(QStringLiteral("previewSlot"));
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    // Everything is captured by value, since this runs again long after the species and the
    // parameters passed in may have gone.
    const auto follow = [slot, slotLayout, annotations = params.annotations, make = params.makePreview,
                         show = params.onShowOnMap, id = fish.base.id, name = fish.name] {
        const bool on = annotations->experimentalFeaturesEnabled();
        // The slot's only direct child widget is the preview, as its layout is not a widget. Its
        // presence serves as the state: the signal also reports other changes, and those must
        // neither rebuild an existing preview nor add a second one.
        QWidget *current = slot->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (on && !current) {
            // A factory may return null. The slot then stays empty and the factory is asked again
            // at the next change.
            if (QWidget *preview = make(id, name, show, slot))
                slotLayout->addWidget(preview);
        } else if (!on && current) {
            // Deleted at once, which also takes it out of the layout. With deleteLater it would
            // remain a child for a while, and switching the features back on in that time would
            // find it and make no new one.
            delete current;
        }
        // A hidden slot takes no room in the column, not even the spacing before it.
        slot->setVisible(on);
    };
    // Run once for the present state, then at each change for as long as the slot exists.
    follow();
    QObject::connect(params.annotations, &AnnotationViewModel::changed, slot, follow);
    return body;
}

}  // namespace

FishGuideScreen::FishGuideScreen(Params params, QWidget *parent) : InfoPage(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("fishGuideScreen"));
    // Both are used without a null check further on. The assertion is active in debug builds only,
    // so the caller has to supply them.
    Q_ASSERT(m_params.settings && m_params.annotations);
    if (!m_params.onFishOpened)
        m_params.onFishOpened = [](const QString &id) { TelemetryService::trackFishCardOpened(id); };
    // A species the user turns to on the chart leaves the guide as it is.
    if (!m_params.onShowOnMap)
        m_params.onShowOnMap = [](const SpeciesMapTransition &) {};
    // Comes after the defaults so that a build started from here finds callable handlers.
    startFollowingTexts();
}

QWidget *FishGuideScreen::buildContent(const AppLocalizations &texts, bool wide)
{
    return wide ? buildWide(texts) : buildStacked(texts);
}

QWidget *FishGuideScreen::buildStacked(const AppLocalizations &texts)
{
    const StackedList list = makeStackedList();
    QWidget *inner = list.area->widget();
    const ScaleContext ctx = ScaleContext::from(this);
    list.column->addWidget(overviewSection(texts, inner));
    for (const FishInfo &fish : getFishData(texts)) {
        TextStyle subtitleStyle = AppScale::cardSubtitle(ctx);
        subtitleStyle.italic = true;
        auto *card = new ExpandableInfoCard(
            new KitText(fish.name, AppScale::cardTitle(ctx), inner),
            new KitText(fish.base.scientificName, subtitleStyle, inner), {fishDetailBody(fish, texts, m_params, inner)},
            [report = m_params.onFishOpened, id = fishIdName(fish.base.id)] { report(id); }, inner);
        card->setObjectName(QStringLiteral("fishCard"));
        list.column->addWidget(card);
    }
    list.column->addStretch(1);
    return list.area;
}

WideSplitDetail *FishGuideScreen::buildDetail(const AppLocalizations &texts)
{
    // Must be a named local: shown refers into it until the detail has been built.
    const std::vector<FishInfo> fish = getFishData(texts);
    // The list must hold at least one species. With 6 of them a kept index of 9 shows the last, at
    // 5.
    const FishInfo &shown = fish[std::size_t(std::clamp(m_selected, 0, int(fish.size()) - 1))];
    return new WideSplitDetail(shown.name, shown.base.scientificName, fishDetailBody(shown, texts, m_params, this),
                               this);
}

QWidget *FishGuideScreen::buildWide(const AppLocalizations &texts)
{
    QList<WideSplitItem> items;
    for (const FishInfo &fish : getFishData(texts))
        items.append({fish.name, fish.base.scientificName, {}});
    // Clamped as in buildDetail, so the marked row is the species whose details are shown.
    const int shown = std::clamp(m_selected, 0, int(items.size()) - 1);
    return makeSplitView(items, shown, buildDetail(texts), [this](int i) { select(i); });
}

void FishGuideScreen::select(int index)
{
    // Stored as given, even without a split view; the next wide build starts from it.
    m_selected = index;
    if (!splitView())
        return;
    const AppLocalizations &texts = kitTexts(this);
    const std::vector<FishInfo> fish = getFishData(texts);
    const int shown = std::clamp(m_selected, 0, int(fish.size()) - 1);
    splitView()->setSelectedIndex(shown);
    splitView()->setDetail(buildDetail(texts));
    // Reports the species actually shown, not the raw index. Since this line is reached only
    // through a selection in the wide layout, building the page or rebuilding it for new texts
    // does not count as opening a species; in the stacked layout the cards do the reporting.
    m_params.onFishOpened(fishIdName(fish[std::size_t(shown)].base.id));
}

}  // namespace qf
