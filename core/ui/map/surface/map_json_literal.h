// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

namespace qf {

// A style expression or table written as JSON text in the source. Whole numbers written "9.0"
// stay doubles and are written back as "9.0", as the page's goldens expect. The text is ours,
// so a parse failure is a programming error.
inline OrderedJson mapJsonLiteral(const char *json)
{
    auto value = OrderedJson::parse(QByteArrayView(json));
    Q_ASSERT(value.has_value());
    return value.value_or(OrderedJson());
}

}  // namespace qf
