// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/faq_item.h"

#include <vector>

namespace qf {

class AppLocalizations;

// The 14 FAQ entries in display order, with the texts of the given catalogue.
std::vector<FaqItem> getFaqData(const AppLocalizations &localizations);

}  // namespace qf
