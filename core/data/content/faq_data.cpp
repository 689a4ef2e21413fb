// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/content/faq_data.h"

#include "core/l10n/app_localizations.h"

namespace qf {

// Assembles the FAQ list by pairing a fixed id with the question and answer texts of the given
// catalogue. The texts are read during the call, so a list built earlier keeps its old language
// until the caller asks for a new one.
std::vector<FaqItem> getFaqData(const AppLocalizations &l)
{
    // The id is a plain Latin-1 literal that does not depend on the language, so it identifies an
    // entry whatever the texts say.
    const auto item = [](const char *id, QString question, QString answer) {
        return FaqItem{QString::fromLatin1(id), std::move(question), std::move(answer)};
    };
    // The order of these lines is the order of the result. A vector copies its elements out of a
    // braced list, which is cheap here because QString copies share their data.
    return {
        item("faqInstrumentsQuestion", l.faqInstrumentsQuestion(), l.faqInstrumentsAnswer()),
        item("faqOfflineQuestion", l.faqOfflineQuestion(), l.faqOfflineAnswer()),
        item("faqSstQuestion", l.faqSstQuestion(), l.faqSstAnswer()),
        item("faqChlorophyllQuestion", l.faqChlorophyllQuestion(), l.faqChlorophyllAnswer()),
        item("faqMixedLayerDepthQuestion", l.faqMixedLayerDepthQuestion(), l.faqMixedLayerDepthAnswer()),
        item("faqSeaSurfaceHeightQuestion", l.faqSeaSurfaceHeightQuestion(), l.faqSeaSurfaceHeightAnswer()),
        item("faqAcronymsQuestion", l.faqAcronymsQuestion(), l.faqAcronymsAnswer()),
        item("faqMissingDataQuestion", l.faqMissingDataQuestion(), l.faqMissingDataAnswer()),
        item("faqBestSourceQuestion", l.faqBestSourceQuestion(), l.faqBestSourceAnswer()),
        item("faqUpdateFrequencyQuestion", l.faqUpdateFrequencyQuestion(), l.faqUpdateFrequencyAnswer()),
        item("faqTimezoneQuestion", l.faqTimezoneQuestion(), l.faqTimezoneAnswer()),
        item("faqBathymetryQuestion", l.faqBathymetryQuestion(), l.faqBathymetryAnswer()),
        item("faqBoundariesQuestion", l.faqBoundariesQuestion(), l.faqBoundariesAnswer()),
        item("faqWeatherQuestion", l.faqWeatherQuestion(), l.faqWeatherAnswer()),
    };
}

}  // namespace qf
