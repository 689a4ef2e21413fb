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

// Builds one card as a vertical column: two site links side by side, a message, and a link whose
// action the caller supplies, with thin lines as dividers. textLink wraps each link's label in a
// tap area and leaves it without words; the function handed to followKitTexts fills them in. The
// site links go through siteUrl to the opener, while the last link runs onEmailTeam directly.
struct TextLink {
    QWidget *area;
    KitText *label;  // its words are set by the card
};

// A link text with of(8) of tappable space around it.
TextLink textLink(const char *name, const TextStyle &style, double pad, Qt::Alignment align,
                  std::function<void()> onTap, QWidget *parent)
{
    auto *area = new TapArea(parent, std::move(onTap));
    area->setCursor(Qt::PointingHandCursor);
    area->setObjectName(QLatin1String(name));
    auto *l = new QVBoxLayout(area);
    const int p = int(pad);
    l->setContentsMargins(p, p, p, p);
    auto *label = new KitText(QString(), style, area, TextBlock::Mode::Wrap, align);
    // Presses on the words land on the tap area itself, so text and padding act as one target.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(label);
    return {area, label};
}

// The two parts are joined with nothing between them, so path brings its own leading slash.
QUrl siteUrl(const char *path) { return QUrl(QLatin1String(build::kWebsiteUrl) + QLatin1String(path)); }

}  // namespace

QUrl SupportCard::privacyPolicyUrl() { return siteUrl("/privacy-policy"); }
QUrl SupportCard::termsOfUseUrl() { return siteUrl("/terms-of-use"); }

SupportCard::SupportCard(std::function<void()> onEmailTeam, QWidget *parent, std::function<bool(const QUrl &)> openUrl)
    : AppCard(nullptr, parent, std::nullopt,
              QMarginsF(AppScale::of(parent, 16), AppScale::of(parent, 12), AppScale::of(parent, 16),
                        AppScale::of(parent, 16)))
{
    const ScaleContext ctx = ScaleContext::from(parent);
    // Calling an empty std::function throws, so the default must be in place before the link
    // actions below copy openUrl.
    if (!openUrl)
        openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    const double pad = AppScale::of(ctx, 8);
    // The static_casts on column are unchecked: they rely on AppCard having installed a
    // QVBoxLayout. QLayout itself has no addLayout.
    auto *column = layout();
    static_cast<QVBoxLayout *>(column)->setSpacing(int(AppScale::of(ctx, 12)));

    auto *links = new QHBoxLayout;
    links->setSpacing(0);
    // The opener's answer is not examined: there is nothing useful to tell the user.
    const TextLink privacy = textLink("privacyPolicy", AppScale::captionStrong(ctx), pad, Qt::AlignCenter,
                                      [openUrl] { openUrl(privacyPolicyUrl()); }, this);
    // Both links get stretch 1 and share the width, while the line between them has 0 and does not
    // grow.
    links->addWidget(privacy.area, 1);
    links->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), int(AppScale::of(ctx, 16)), 1), 0,
                     Qt::AlignVCenter);
    const TextLink terms = textLink("termsOfUse", AppScale::captionStrong(ctx), pad, Qt::AlignCenter,
                                    [openUrl] { openUrl(termsOfUseUrl()); }, this);
    links->addWidget(terms.area, 1);
    static_cast<QVBoxLayout *>(column)->addLayout(links);
    column->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), 1));
    auto *message = new KitText(QString(), AppScale::captionStrong(ctx), this);
    column->addWidget(message);
    // No padding here, so the link starts flush with the message above it. An empty onEmailTeam is
    // allowed: the tap area then ignores presses.
    const TextLink email = textLink("emailTeam", AppScale::link(ctx), 0, Qt::AlignLeft | Qt::AlignVCenter,
                                    std::move(onEmailTeam), this);
    column->addWidget(email.area);
    // The capture is by value because the function outlives this constructor; references to
    // privacy, terms and email would dangle.
    followKitTexts(this, [=](const AppLocalizations &l) {
        privacy.label->setText(l.privacyPolicy());
        terms.label->setText(l.termsOfUse());
        message->setText(l.supportMessage());
        email.label->setText(l.emailTeam());
    });
}

}  // namespace qf
