// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/text_style.h"

#include <QWidget>

namespace qf {

// Text painted in a kit style: wrapped to the width it is given, or one line cut with an ellipsis.
class KitText : public QWidget {
    Q_OBJECT
public:
    KitText(const QString &text, const TextStyle &style, QWidget *parent,
            TextBlock::Mode mode = TextBlock::Mode::Wrap,
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const TextStyle &style() const { return m_style; }
    void setStyle(const TextStyle &style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_mode == TextBlock::Mode::Wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TextStyle m_style;
    TextBlock::Mode m_mode;
    Qt::Alignment m_align;
};

}  // namespace qf
