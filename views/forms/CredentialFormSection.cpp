/*
 * Lays out a section as an optional header above a box, and draws the box's background itself. The
 * constructor builds an outer vertical layout holding the header and m_box, whose form layout
 * m_rows receives each row in the order of the add calls. Titles and captions fix their text
 * format before their text is set. Painting follows the box's current geometry and the palette, so
 * nothing is cached between paints.
 */
#include "forms/CredentialFormSection.h"

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mt {

namespace {

constexpr int kBoxRadius = 7;
constexpr int kBoxPadding = 12;

// Leaves the text format to the caller, which must set it: a QLabel otherwise guesses from the
// text whether it is markup.
QLabel *captionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    TextStyle::apply(label, TextStyle::Caption);
    Palette::setForeground(label, Palette::Role::Secondary);
    return label;
}

} // namespace

CredentialFormSection::CredentialFormSection(const QString &header, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    // Without a header no label is made and m_header stays null, so the box starts at the
    // section's top edge.
    if (!header.isEmpty()) {
        m_header = new QLabel(this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setText(header);
        // Indented by the corner radius, so the text starts where the box's straight top edge
        // does.
        m_header->setContentsMargins(kBoxRadius, 0, 0, 0);
        TextStyle::apply(m_header, TextStyle::Subheadline, QFont::DemiBold);
        Palette::setForeground(m_header, Palette::Role::Secondary);
        outer->addWidget(m_header);
    }
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("credentialFormSectionBox"));
    m_rows = new QFormLayout(m_box);
    // Twelve pixels at the sides, but ten above and below.
    m_rows->setContentsMargins(kBoxPadding, kBoxPadding - 2, kBoxPadding, kBoxPadding - 2);
    m_rows->setHorizontalSpacing(12);
    m_rows->setVerticalSpacing(8);
    m_rows->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    outer->addWidget(m_box);
}

QLabel *CredentialFormSection::addField(const QString &title, QWidget *field)
{
    auto *label = new QLabel(m_box);
    label->setTextFormat(Qt::PlainText);
    label->setText(title);
    label->setBuddy(field);
    TextStyle::apply(label, TextStyle::Body);
    field->setAccessibleName(title);
    m_rows->addRow(label, field);
    return label;
}

void CredentialFormSection::addRow(QWidget *widget)
{
    // The box becomes the widget's parent, so the row is deleted together with the section.
    widget->setParent(m_box);
    m_rows->addRow(widget);
}

QLabel *CredentialFormSection::addCaption(const QString &text)
{
    QLabel *label = captionLabel(m_box);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    m_rows->addRow(label);
    return label;
}

QLabel *CredentialFormSection::addCodeCaption(const QString &before, const QString &code, const QString &after)
{
    QLabel *label = captionLabel(m_box);
    // Rich text only for the code face; every part is escaped, so the remote
    // name inside it can never become markup.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    // The family name goes into the markup too, so it is escaped like the three parts.
    const QString family = TextStyle::monospacedFont(TextStyle::Caption).family().toHtmlEscaped();
    label->setText(before.toHtmlEscaped() + QStringLiteral("<span style=\"font-family:'%1'\">").arg(family)
                   + code.toHtmlEscaped() + QStringLiteral("</span>") + after.toHtmlEscaped());
    m_rows->addRow(label);
    return label;
}

void CredentialFormSection::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    // The geometry is in this widget's coordinates because the box is its direct child. The
    // half-pixel inset puts the one-pixel outline on whole pixels: a box at (0, 20) of 200 by 100
    // is drawn at (0.5, 20.5) as 199 by 99.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill;
    // A dark palette gets a faint tint of the primary colour, a light one a mostly opaque base
    // colour; both let the background show through.
    if (Palette::isDark(pal)) {
        fill = Palette::primary(pal);
        fill.setAlphaF(0.05f);
    } else {
        fill = pal.color(QPalette::Base);
        fill.setAlphaF(0.75f);
    }
    QPainterPath path;
    path.addRoundedRect(box, kBoxRadius, kBoxRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(Palette::separator(pal), 1));
    painter.drawPath(path);
}

} // namespace mt
