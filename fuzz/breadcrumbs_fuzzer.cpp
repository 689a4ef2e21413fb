// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as UTF-8 text, through the stored-track reader. A track it accepts must hold
// only finite numbers, measure to a finite length, and read back unchanged in shape after being
// written out again; a refusal must say why.
#include "core/data/services/location/breadcrumb_codec.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto track = qf::decodeBreadcrumbs(text, &error);
    if (!track) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const auto &segment : *track) {
        for (const auto &point : segment) {
            for (double v : point) {
                if (!std::isfinite(v))
                    std::abort();
            }
        }
    }
    if (!std::isfinite(qf::breadcrumbsLength(*track)))
        std::abort();
    QString again;
    const auto reread = qf::decodeBreadcrumbs(qf::encodeBreadcrumbs(*track), &again);
    if (!reread || !again.isEmpty() || reread->size() != track->size())
        std::abort();
    for (std::size_t i = 0; i < track->size(); ++i) {
        if ((*reread)[i].size() != (*track)[i].size())
            std::abort();
    }
    return 0;
}
