// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/support_card.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/tap_area.h"
#include "core/utils/build_settings.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qf {

namespace {

// A link text with of(8) of tappable space around it.
QWidget *textLink(const QString &text, const TextStyle &style, double pad, Qt::Alignment align,
                  std::function<void()> onTap, QWidget *parent)
{
    auto *area = new TapArea(parent, std::move(onTap));
    area->setCursor(Qt::PointingHandCursor);
    area->setObjectName(text);
    auto *l = new QVBoxLayout(area);
    const int p = int(pad);
    l->setContentsMargins(p, p, p, p);
    auto *label = new KitText(text, style, area, TextBlock::Mode::Wrap, align);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(label);
    return area;
}

QUrl siteUrl(const char *path) { return QUrl(QLatin1String(build::kWebsiteUrl) + QLatin1String(path)); }

}  // namespace

QUrl SupportCard::privacyPolicyUrl() { return siteUrl("/privacy-policy"); }
QUrl SupportCard::termsOfUseUrl() { return siteUrl("/terms-of-use"); }

SupportCard::SupportCard(std::function<void()> onEmailTeam, QWidget *parent)
    : AppCard(nullptr, parent, std::nullopt,
              QMarginsF(AppScale::of(parent, 16), AppScale::of(parent, 12), AppScale::of(parent, 16),
                        AppScale::of(parent, 16)))
{
    const ScaleContext ctx = ScaleContext::from(parent);
    const double pad = AppScale::of(ctx, 8);
    auto *column = layout();
    static_cast<QVBoxLayout *>(column)->setSpacing(int(AppScale::of(ctx, 12)));

    auto *links = new QHBoxLayout;
    links->setSpacing(0);
    // The opener's answer is not examined: there is nothing useful to tell the user.
    links->addWidget(textLink(kittext::privacyPolicy(), AppScale::captionStrong(ctx), pad, Qt::AlignCenter,
                              [] { QDesktopServices::openUrl(privacyPolicyUrl()); }, this), 1);
    links->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), int(AppScale::of(ctx, 16)), 1), 0,
                     Qt::AlignVCenter);
    links->addWidget(textLink(kittext::termsOfUse(), AppScale::captionStrong(ctx), pad, Qt::AlignCenter,
                              [] { QDesktopServices::openUrl(termsOfUseUrl()); }, this), 1);
    static_cast<QVBoxLayout *>(column)->addLayout(links);
    column->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), 1));
    column->addWidget(new KitText(kittext::supportMessage(), AppScale::captionStrong(ctx), this));
    auto *email = textLink(kittext::emailTeam(), AppScale::link(ctx), 0, Qt::AlignLeft | Qt::AlignVCenter,
                           std::move(onEmailTeam), this);
    column->addWidget(email);
}

}  // namespace qf
