// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QWidget>

namespace qf {

class AppLocalizations;
class DisclaimerViewModel;
class KitText;
class PrimaryButton;

// The first-launch disclaimer: while the view model says it shows, a dimmed backdrop over the
// whole stack that swallows every pointer event, with a card in its centre holding the message
// and the accept button. Hidden otherwise, so the chart below gets its events back. A direct
// child of the stack laid over the chart; it keeps itself the size of that stack. While it shows
// it holds the keyboard focus on its button (Space, Return or Enter accept) and no key reaches
// the chart.
class DisclaimerOverlay final : public QWidget {
    Q_OBJECT
public:
    DisclaimerOverlay(DisclaimerViewModel &viewModel, QWidget *stack);

    // In this widget's coordinates; empty while hidden or never laid out.
    QRectF cardRect() const { return m_cardRect; }
    KitText *message() const { return m_message; }
    PrimaryButton *acceptButton() const { return m_button; }

    static QColor backdropColor() { return QColor(0, 0, 0, 128); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void applyTexts(const AppLocalizations &texts);
    void refresh();
    void place();
    void takeFocus();

    DisclaimerViewModel &m_viewModel;
    KitText *m_message = nullptr;     // child
    PrimaryButton *m_button = nullptr;  // child
    QRectF m_cardRect;
};

}  // namespace qf
