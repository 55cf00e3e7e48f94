/*
 * Builds all the preview's widgets once in the constructor and afterwards only refills them.
 * setNode() stores the node and calls sync(), which has PreviewPanelTexts work out the texts and
 * spreads them over the symbol, the name, the fact rows and the largest items. Rows without a text
 * are hidden rather than deleted. The name is painted by NameView, which wraps it through
 * wrapName() and sets its own height to match.
 */
#include "TreeDetailView/PreviewPanel.h"

#include "kit/MiddleElidedLabel.h"
#include "kit/Palette.h"
#include "kit/SymbolIcons.h"
#include "kit/SymbolView.h"
#include "kit/TextStyle.h"
#include "tree/FileNode.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace mt {

namespace {

// Applied on both sides, which is the 24 that NameView takes off kWidth; change the two together.
constexpr int kFactsPadding = 12;

QLabel *plainLabel(TextStyle::Role style, const QPalette &palette, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default, so a text that looks like markup would otherwise be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    TextStyle::apply(label, style);
    if (secondary) {
        // Works on a copy of the palette, so only this label's text colour changes.
        QPalette p = palette;
        p.setColor(QPalette::WindowText, Palette::secondary(palette));
        label->setPalette(p);
    }
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    // A plain QFrame line is drawn in the WindowText colour, so that role is the one to set.
    p.setColor(QPalette::WindowText, Palette::separator(parent->palette()));
    line->setPalette(p);
    return line;
}

} // namespace

// The node's name in the headline style, wrapped to at most three lines.
class PreviewPanel::NameView : public QWidget {
public:
    explicit NameView(QWidget *parent) : QWidget(parent)
    {
        // The height is dictated by relayout(), so the layout must not stretch or squeeze it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setName(const QString &name)
    {
        m_name = name;
        // The text is painted by hand and may be cut, so assistive tools get the full name from
        // here.
        setAccessibleName(name);
        relayout();
    }
    const QStringList &lines() const { return m_lines; }

protected:
    // A new width can change the line breaks. Setting the height in relayout() may cause another
    // resize, but the same width gives the same height, so this settles.
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(TextStyle::font(TextStyle::Headline));
        p.setPen(palette().color(QPalette::WindowText));
        const qreal lineHeight = TextStyle::metrics(TextStyle::Headline).height();
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            p.drawText(QRectF(0, qreal(i) * lineHeight, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       m_lines[i]);
    }

private:
    void relayout()
    {
        // The fallback is the width inside the panel's padding, for the time the widget has no
        // width of its own.
        m_lines = wrapName(m_name, TextStyle::font(TextStyle::Headline), width() > 0 ? width() : kWidth - 24,
                           kNameLines);
        const qreal lineHeight = TextStyle::metrics(TextStyle::Headline).height();
        // Keeps the height of one line even when there are none, and rounds up so that the last
        // line is not clipped.
        setFixedHeight(int(std::ceil(lineHeight * qreal(std::max<qsizetype>(m_lines.size(), 1)))));
        update();
    }

    QString m_name;
    QStringList m_lines;
};

// Lets QTextLayout find the breaks and copies each line out of the text. Only the last permitted
// line is cut, so a name that fits comes back whole, apart from spaces trimmed at the ends of
// lines.
QStringList PreviewPanel::wrapName(const QString &name, const QFont &font, qreal width, int maxLines)
{
    // Line breaks in a name are shown as spaces, like every one-line name.
    QString text = name;
    // Replaces one character by one, so "\r\n" turns into two spaces and the text keeps its
    // length.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    QTextOption option;
    // A long name without spaces has no word boundary to break at and would otherwise run past the
    // width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 3 this holds once two lines are stored. The third layout line then serves
        // only for its start position, from which the whole remainder is taken; elidedText()
        // returns it unchanged if it fits.
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, cut in its middle when too long.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideMiddle, width);
            break;
        }
        // The space at which a line was broken belongs to that line, and trimming removes it.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

PreviewPanel::PreviewPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPanel"));
    setFixedWidth(kWidth);
    // Without this the widget would not paint the Window colour set in the palette below.
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, Palette::material(palette()));
    setPalette(bg);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 0);
    QLabel *title = plainLabel(TextStyle::Subheadline, palette(), true, this);
    // Applied a second time for the weight, which plainLabel() does not take.
    TextStyle::apply(title, TextStyle::Subheadline, QFont::DemiBold);
    title->setText(QStringLiteral("Preview"));
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    const int closeSize = TextStyle::pixelSize(TextStyle::Title3);
    m_close->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), Palette::secondary(palette())));
    m_close->setIconSize(QSize(closeSize, closeSize));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_close->setToolTip(QStringLiteral("Hide preview (click an item to show again)"));
    m_close->setAccessibleName(QStringLiteral("Hide preview"));
    // Clicking the button leaves keyboard focus where it was.
    m_close->setFocusPolicy(Qt::NoFocus);
    // The panel does not hide itself; it passes the request on to whoever is connected.
    connect(m_close, &QToolButton::clicked, this, &PreviewPanel::dismissRequested);
    header->addWidget(m_close);
    stack->addLayout(header);

    // Symbol.
    m_symbol = new SymbolView(QStringLiteral("doc.fill"), 40, Palette::Role::Accent, this);
    auto *symbolRow = new QHBoxLayout;
    symbolRow->setContentsMargins(0, 4, 0, 0);
    symbolRow->addStretch(1);
    symbolRow->addWidget(m_symbol);
    symbolRow->addStretch(1);
    stack->addLayout(symbolRow);

    // Facts.
    auto *facts = new QVBoxLayout;
    facts->setContentsMargins(kFactsPadding, 0, kFactsPadding, 0);
    facts->setSpacing(6);
    m_name = new NameView(this);
    facts->addWidget(m_name);
    facts->addWidget(divider(this));
    // One row widget is made for each slot of the array and lives as long as the panel. The texts
    // come later, from sync().
    for (Row &r : m_facts) {
        r.row = new QWidget(this);
        auto *line = new QHBoxLayout(r.row);
        line->setContentsMargins(0, 0, 0, 0);
        r.label = plainLabel(TextStyle::Caption, palette(), true, r.row);
        r.value = plainLabel(TextStyle::Caption, palette(), false, r.row);
        line->addWidget(r.label);
        line->addStretch(1);
        line->addWidget(r.value);
        facts->addWidget(r.row);
    }
    m_largestSection = new QWidget(this);
    auto *largest = new QVBoxLayout(m_largestSection);
    largest->setContentsMargins(0, 0, 0, 0);
    largest->setSpacing(6);
    largest->addWidget(divider(m_largestSection));
    QLabel *caption = plainLabel(TextStyle::Caption, palette(), true, m_largestSection);
    caption->setText(QStringLiteral("Largest items"));
    largest->addWidget(caption);
    for (ItemRow &r : m_items) {
        r.row = new QWidget(m_largestSection);
        auto *line = new QHBoxLayout(r.row);
        line->setContentsMargins(0, 0, 0, 0);
        r.name = new MiddleElidedLabel(TextStyle::Caption, Palette::Role::Primary, r.row);
        // Ignoring the label's width hint keeps a long name from pushing the size out of the fixed
        // panel width. The stretch of 1 gives it the space the size leaves, and it elides within
        // that.
        r.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        r.size = plainLabel(TextStyle::Caption, palette(), true, r.row);
        line->addWidget(r.name, 1);
        line->addWidget(r.size);
        largest->addWidget(r.row);
    }
    facts->addWidget(m_largestSection);
    stack->addLayout(facts);
    stack->addStretch(1);
    // No node is set yet, so this puts the panel into its empty state: default symbol, no name,
    // and all rows hidden that have no text.
    sync();
}

PreviewPanel::~PreviewPanel() = default;

QWidget *PreviewPanel::nameView() const
{
    // The conversion to QWidget needs the full definition of NameView, which is in this source
    // file.
    return m_name;
}

QStringList PreviewPanel::nameLines() const
{
    return m_name->lines();
}

void PreviewPanel::setNode(FileNodePtr node)
{
    // Compares pointers, so setting the same node again does not work its texts out anew.
    if (node == m_node)
        return;
    m_node = std::move(node);
    sync();
}

void PreviewPanel::sync()
{
    // Without a node the default texts go through the same steps below, so the empty panel needs
    // no separate path.
    m_texts = m_node ? PreviewPanelTexts::of(*m_node, locale()) : PreviewPanelTexts{};
    // An empty symbol name falls back to the one the constructor starts with.
    m_symbol->setSymbol(m_texts.symbol.isEmpty() ? QStringLiteral("doc.fill") : m_texts.symbol);
    m_symbol->setRole(m_texts.isDirectory ? Palette::Role::Yellow : Palette::Role::Accent);
    m_name->setName(m_texts.name);
    for (size_t i = 0; i < m_facts.size(); ++i) {
        // Slots and texts are matched by index. With 3 facts, slots 0 to 2 are filled and shown
        // and later ones hidden; facts beyond the last slot are not displayed.
        const bool shown = i < m_texts.facts.size();
        if (shown) {
            m_facts[i].label->setText(m_texts.facts[i].label);
            m_facts[i].value->setText(m_texts.facts[i].value);
        }
        m_facts[i].row->setVisible(shown);
    }
    // Hides the divider and the caption along with the rows, so no heading stands over an empty
    // list.
    m_largestSection->setVisible(!m_texts.largest.empty());
    for (size_t i = 0; i < m_items.size(); ++i) {
        const bool shown = i < m_texts.largest.size();
        if (shown) {
            m_items[i].name->setText(m_texts.largest[i].name);
            m_items[i].size->setText(m_texts.largest[i].size);
        }
        // A hidden row keeps its old texts, which is harmless because they are set again before it
        // is next shown.
        m_items[i].row->setVisible(shown);
    }
}

} // namespace mt
