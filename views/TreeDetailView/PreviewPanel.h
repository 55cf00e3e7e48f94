// The pane at the right end of the column browser that describes the last
// selected node: its symbol, its name (up to three lines, cut in the middle),
// size, kind, item count, modification date and, for a folder, its five
// largest items. Its close button asks the browser to hide the pane.
//
//   auto *panel = new mt::PreviewPanel(pane);
//   panel->setNode(path.back());
//   connect(panel, &mt::PreviewPanel::dismissRequested, browser, &Browser::hidePreview);
//   panel->sync();   // the node's size or children changed (a live scan)
//
// Holds its node by shared ownership; every text is plain. Main thread only.
#pragma once

#include "TreeDetailView/PreviewPanelTexts.h"

#include <QWidget>

#include <array>

class QLabel;
class QToolButton;

namespace mt {

class MiddleElidedLabel;
class SymbolView;

class PreviewPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kNameLines = 3;

    explicit PreviewPanel(QWidget *parent = nullptr);
    ~PreviewPanel() override;

    void setNode(FileNodePtr node);
    const FileNodePtr &node() const { return m_node; }
    // Reads the node again.
    void sync();

    // What is shown now.
    const PreviewPanelTexts &texts() const { return m_texts; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *nameView() const;
    // The shown lines of the name (at most three, the last one cut in the middle).
    QStringList nameLines() const;
    // The "Largest items" caption and its rows.
    QWidget *largestSection() const { return m_largestSection; }

    // The name broken into at most `maxLines` lines of `width` pixels in
    // `font`; a name that needs more loses the middle of its last line.
    static QStringList wrapName(const QString &name, const QFont &font, qreal width, int maxLines);

signals:
    void dismissRequested();

private:
    class NameView;
    struct Row {
        QWidget *row;
        QLabel *label;
        QLabel *value;
    };
    struct ItemRow {
        QWidget *row;
        MiddleElidedLabel *name;
        QLabel *size;
    };

    FileNodePtr m_node;
    PreviewPanelTexts m_texts;
    QToolButton *m_close;
    SymbolView *m_symbol;
    NameView *m_name;
    std::array<Row, 4> m_facts;
    QWidget *m_largestSection;
    std::array<ItemRow, PreviewPanelTexts::kLargestCount> m_items;
};

} // namespace mt
