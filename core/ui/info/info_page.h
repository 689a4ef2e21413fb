// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qf {

class AppLocalizations;
class GlassHeader;
class MenuButton;
class WideSplitDetail;
class WideSplitView;
struct TextStyle;
struct WideSplitItem;

// The frame shared by the guide and info pages: the page colour, the content filling the page,
// the glass header over its top and the menu button over that. The content is built again when
// the catalogue changes or the window crosses the master-detail width, and at no other time, so
// what the user opened stays open while the page is shown, hidden or moved.
class InfoPage : public QWidget {
    Q_OBJECT
public:
    explicit InfoPage(QWidget *parent);
    ~InfoPage() override;

    bool isWide() const { return m_wide.value_or(false); }
    QWidget *content() const { return m_content; }
    GlassHeader *glassHeader() const { return m_header; }
    // The wide layout's list and detail while the content is wide; none while it is stacked.
    WideSplitView *splitView() const;

protected:
    // Subclasses call this once at the end of their constructor.
    void startFollowingTexts();
    // Builds the content for the catalogue and the layout; the page takes it as its child.
    virtual QWidget *buildContent(const AppLocalizations &texts, bool wide) = 0;
    // Builds the content again with the current catalogue and layout.
    void rebuild();

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The stacked layout's scrolling column: side margins 20 unless given, the header height on
    // top, 40 below.
    struct StackedList {
        QScrollArea *area;
        QVBoxLayout *column;
    };
    StackedList makeStackedList(double sideMargin = 20);
    // A label in capitals, indented 4 at the start, 16 above what follows.
    QWidget *sectionLabel(const QString &text, QWidget *parent) const;
    // The wide layout's content: the list of items beside the detail, below the glass header's
    // band; a pick in the list calls onSelect. It is splitView() until the content is built again.
    WideSplitView *makeSplitView(QList<WideSplitItem> items, int selectedIndex, WideSplitDetail *detail,
                                 std::function<void(int)> onSelect);

private:
    void rebuildIfChanged(const AppLocalizations &texts, bool wide);

    QPointer<QWidget> m_content;
    QPointer<WideSplitView> m_split;
    GlassHeader *m_header = nullptr;
    MenuButton *m_menu = nullptr;
    const AppLocalizations *m_texts = nullptr;
    QString m_locale;
    std::optional<bool> m_wide;
};

}  // namespace qf
