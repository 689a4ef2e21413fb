// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/sheet_header.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

// Lays out the top of a sheet: a grey handle bar, the caller's title, a box with coordinates and
// live distance, an optional control bar and a divider. SheetHeader keeps the current point in
// m_params and pushes it two ways: refresh() hands it to MetadataRow for formatting, and
// restartStream() subscribes to distance texts for it. Typed coordinates travel back through the
// row's parser to the caller's callback, and the header shows them once setCoordinates() is
// called. Both subscriptions are cancelled in the destructor, before the members they reach go
// away.
DragHandle::DragHandle(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DragHandle::sizeHint() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    return {px(AppScale::of(ctx, 36)), px(AppScale::of(ctx, 4))};
}

void DragHandle::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF bar(AppScale::of(ctx, 36), AppScale::of(ctx, 4));
    // The layout may make the widget wider than the bar, so the bar is centred: in a width of 360,
    // a 36 wide bar starts at x = 162.
    const QRectF r(QPointF((width() - bar.width()) / 2, (height() - bar.height()) / 2), bar);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0xD0, 0xD0));
    p.drawRoundedRect(r, bar.height() / 2, bar.height() / 2);
}

MetadataRow::MetadataRow(const SheetHeaderServices &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *h = new QHBoxLayout(this);
    const int pad = px(AppScale::of(ctx, 10));
    h->setContentsMargins(pad, px(AppScale::of(ctx, 6)), pad, px(AppScale::of(ctx, 6)));
    h->setSpacing(pad);
    // The dash stands in until a distance text arrives.
    m_distance = new KitText(QStringLiteral("-"), InfoTextStyle::mono(palette::color(palette::kInk), AppScale::of(ctx, 13), 700),
                             this, TextBlock::Mode::Elide, Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(m_distance);
}

// Shows the point and decides whether the text can be edited. Until the first call there is no
// editor and coordinates() returns null.
void MetadataRow::setCoordinates(double lat, double lng, std::function<void(double, double)> onCoordinatesChanged)
{
    m_lat = lat;
    m_lng = lng;
    m_onChanged = std::move(onCoordinatesChanged);
    // Without a formatter each number is printed with six significant digits, so 47.123451 and
    // 47.123454 both read 47.1235.
    const QString text = m_services.formatCoordinates ? m_services.formatCoordinates(lat, lng)
                                                      : QStringLiteral("%1, %2").arg(lat).arg(lng);
    // The same text keeps the existing editor, and with it anything being typed. Only the right to
    // edit is updated; the callback was already replaced above.
    if (m_coordinates && text == m_shownText) {
        m_coordinates->setEditable(bool(m_onChanged));
        return;
    }
    // A new text (another point, another format) starts a fresh editor.
    m_shownText = text;
    delete m_coordinates;
    EditableCoordinateText::Params p;
    p.text = text;
    p.editable = bool(m_onChanged);
    p.textAlign = Qt::AlignLeft;
    p.fontWeight = 600;
    p.mouseCursor = Qt::IBeamCursor;
    p.monospace = false;
    // Returns false for text that does not parse, or when there is no parser. On success
    // m_shownText stays as it is until setCoordinates() runs again.
    p.onSubmit = [this](const QString &typed) {
        const auto parsed = m_services.parseCoordinates ? m_services.parseCoordinates(typed) : std::nullopt;
        if (!parsed)
            return false;
        if (m_onChanged) {
            // The callback may lead back into setCoordinates(), which assigns m_onChanged. Calling
            // a local copy keeps the running function alive through that.
            const auto onChanged = m_onChanged;
            onChanged(parsed->first, parsed->second);
        }
        return true;
    };
    m_coordinates = new EditableCoordinateText(std::move(p), this);
    // Index 0 puts each new editor before the distance, and the stretch of 1 gives it the spare
    // width.
    static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_coordinates, 1);
}

void MetadataRow::setDistanceText(const QString &text) { m_distance->setText(text); }
QString MetadataRow::distanceText() const { return m_distance->text(); }

void MetadataRow::paintEvent(QPaintEvent *)
{
    const ScaleContext ctx = ScaleContext::from(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = AppScale::of(ctx, 8);
    p.setPen(QPen(palette::color(palette::kCardBorder), 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole stroke
    // inside the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

SheetHeader::SheetHeader(Params params, SheetHeaderServices services, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_services(std::move(services))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const ScaleContext ctx = ScaleContext::from(parent);
    auto *column = new QVBoxLayout(this);
    const int side = px(AppScale::of(ctx, 16));
    column->setContentsMargins(0, px(AppScale::of(ctx, 8)), 0, 0);
    column->setSpacing(px(AppScale::of(ctx, 8)));
    column->addWidget(new DragHandle(this));
    // The side margins belong to this inner column, so the divider added to the outer column still
    // spans the full width.
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(side, 0, side, 0);
    inner->setSpacing(px(AppScale::of(ctx, 8)));
    if (m_params.title) {
        m_params.title->setParent(this);
        inner->addWidget(m_params.title);
    }
    // The row keeps a reference to the services, so it gets the member; the constructor's
    // parameter has already been moved from.
    m_row = new MetadataRow(m_services, this);
    inner->addWidget(m_row);
    if (m_params.controlBar) {
        m_params.controlBar->setParent(this);
        inner->addWidget(m_params.controlBar);
    }
    column->addLayout(inner);
    column->addWidget(makeKitLine(this, palette::color(palette::kDivider), px(AppScale::of(ctx, 2))));

    if (m_services.onSettingsChanged)
        m_settings = m_services.onSettingsChanged([this] { refresh(); });
    refresh();
    restartStream();
    followKitTexts(this, [this](const AppLocalizations &) {
        // Rebuilds the last distance line in the new language without waiting for the stream. The
        // parts are copied because formatDistance() assigns m_lastFormatted while using its
        // arguments.
        if (const auto parts = m_lastFormatted)
            m_row->setDistanceText(formatDistance((*parts)[0], (*parts)[1], (*parts)[2]));
    });
}

SheetHeader::~SheetHeader()
{
    // The settings callback captures a plain this, so it must be cancelled before the header is
    // gone.
    m_stream.cancel();
    m_settings.cancel();
}

void SheetHeader::refresh()
{
    m_row->setCoordinates(m_params.latitude, m_params.longitude, m_params.onCoordinatesChanged);
}

void SheetHeader::restartStream()
{
    m_stream.cancel();
    // Forgetting the old parts stops a language change from bringing back the previous point's
    // distance.
    m_lastFormatted.reset();
    m_row->setDistanceText(QStringLiteral("-"));
    if (!m_services.distanceStream)
        return;
    // Both callbacks can outlive the header on the stream's side; the guarded pointer turns late
    // calls into no-ops.
    QPointer<SheetHeader> self = this;
    auto format = [self](const QString &distance, const QString &unit, const QString &code) {
        return self ? self->formatDistance(distance, unit, code) : QString();
    };
    m_stream = m_services.distanceStream(format, m_params.latitude, m_params.longitude, [self](const QString &text) {
        if (self)
            self->m_row->setDistanceText(text);
    });
}

QString SheetHeader::formatDistance(const QString &distance, const QString &unit, const QString &code)
{
    // Keeps the untranslated parts, since the finished line cannot be put into another language
    // later.
    m_lastFormatted = {distance, unit, code};
    const AppLocalizations &l = kitTexts(this);
    return l.pointDistanceBearing(distance, unit, l.compassDirection(code));
}

void SheetHeader::setCoordinates(double lat, double lng)
{
    // Repeating the same point would otherwise restart the stream and reset the distance to a
    // dash.
    if (lat == m_params.latitude && lng == m_params.longitude)
        return;
    m_params.latitude = lat;
    m_params.longitude = lng;
    refresh();
    restartStream();
}

}  // namespace qf
