// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace qf {

class AppLocalizations;
class KitText;

// Opens a URL in an external application; false when nothing on the system can open it.
using UrlOpener = std::function<bool(const QUrl &)>;

// The map credits along the bottom right of the chart: the maker, the map vendor, the map data
// and a link to report map errors. Keeps itself at the bottom of its parent, above the safe
// area's bottom inset; only the links take pointer events.
class AttributionOverlay final : public QWidget {
    Q_OBJECT
public:
    struct Link {
        QString label;
        QUrl url;
    };

    // opener none: the desktop's URL handler.
    explicit AttributionOverlay(QWidget *stack, UrlOpener opener = {});

    static QList<Link> links(const AppLocalizations &texts);

private:
    void place();

    UrlOpener m_opener;
    KitText *m_feedbackText = nullptr;  // child
};

}  // namespace qf
