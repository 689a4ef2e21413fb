// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace qf {

class AnnotationViewModel;
class KitText;
class RouteViewModel;
class SettingsViewModel;

// A bar that slides up from the bottom edge of the chart at its bottom-right, at most 500 design
// units wide, over 350 ms. Shown, it slides in; hidden, its content goes at once and the panel
// returns to rest unseen. Only the panel takes the pointer.
class RouteSlideUpBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 350;

    explicit RouteSlideUpBar(QWidget *stack);

    // The panel's value: 0 hidden, 1 shown.
    double slideValue() const { return m_value; }
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    QWidget *panel() const { return m_panel; }
    QWidget *content() const { return m_content; }

protected:
    // Shows the content made by make (replacing any) or, with none, hides the bar.
    void setShown(std::function<QWidget *(QWidget *panel)> make);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_panel;
    QPointer<QWidget> m_content;
    QVariantAnimation m_slide;
    double m_value = 0;
    bool m_shown = false;
};

// While a route is built: its total distance and the live leg to the chart centre.
class RouteBuilderBar final : public RouteSlideUpBar {
    Q_OBJECT
public:
    // Follows the route view model and the settings (a unit change shows at once).
    RouteBuilderBar(RouteViewModel &routes, const SettingsViewModel &settings, QWidget *stack);

    // The text shown; empty while the bar is hidden or has nothing to say.
    QString text() const;
    // The builder's text for the route view model's state.
    static QString builderText(const RouteViewModel &routes);

private:
    void rebuild();

    RouteViewModel &m_routes;
    QPointer<KitText> m_text;
};

// The selected route's bar: share, delete (route and points, without asking) and its total.
class RouteDetailsSheet final : public RouteSlideUpBar {
    Q_OBJECT
public:
    RouteDetailsSheet(RouteViewModel &routes, AnnotationViewModel &points, const SettingsViewModel &settings,
                      QWidget *stack);

    QString totalText() const;
    void share();
    void deleteRoute();

private:
    void rebuild();

    RouteViewModel &m_routes;
    AnnotationViewModel &m_points;
    QString m_shownRouteId;
    QPointer<KitText> m_total;
};

}  // namespace qf
