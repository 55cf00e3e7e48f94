// One section of a credential form in the grouped style: an optional header
// above a rounded box that holds the section's rows. A row is a titled field
// (the title beside it), a caption, or any widget across the box's width.
//
//   auto *section = new mt::CredentialFormSection(tr("Bucket"), form);
//   section->addField(tr("R2 bucket name"), bucketField);
//   section->addCodeCaption(tr("Use an existing bucket; scans use "), remoteName + ":bucket", tr(" as the root."));
//   section->addRow(saveButton);
//
// Captions are plain text. A code caption is the one place with markup: its
// three parts are escaped, so a remote name holding "<b>" shows those
// characters. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QFormLayout;
class QLabel;

namespace mt {

class CredentialFormSection : public QWidget {
    Q_OBJECT

public:
    explicit CredentialFormSection(const QString &header = {}, QWidget *parent = nullptr);

    // The header's label; null for a section without a header.
    QLabel *headerLabel() const { return m_header; }

    // A field with its title beside it; the title also names the field for
    // accessibility. Returns the title's label.
    QLabel *addField(const QString &title, QWidget *field);
    // A widget across the whole box.
    void addRow(QWidget *widget);
    // A caption (caption font, secondary colour, wrapping), as plain text.
    QLabel *addCaption(const QString &text);
    // A caption whose middle part shows in a monospaced face, as inline code.
    QLabel *addCodeCaption(const QString &before, const QString &code, const QString &after);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_header = nullptr;
    QWidget *m_box = nullptr;
    QFormLayout *m_rows = nullptr;
};

} // namespace mt
