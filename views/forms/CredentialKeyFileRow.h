// The row of a credential form through which a key file is chosen: a button,
// and beside it, once a file is set, its path cut in the middle to fit the
// given number of lines. The row holds the path; choosing is the form's job
// (through the desktop's file chooser), so the row only says it was asked.
//
//   auto *row = new mt::CredentialKeyFileRow(tr("Choose SSH private key…"), 1);
//   connect(row, &mt::CredentialKeyFileRow::chooseRequested, form, &Form::pickKey);
//   row->setPath(chosen);   // shows the path; the empty text hides it
//
// Main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace mt {

class ElidedPathLabel;

class CredentialKeyFileRow : public QWidget {
    Q_OBJECT

public:
    CredentialKeyFileRow(const QString &buttonTitle, int pathLines, QWidget *parent = nullptr);

    void setPath(const QString &path);
    const QString &path() const { return m_path; }

    QPushButton *button() const { return m_button; }
    ElidedPathLabel *pathLabel() const { return m_pathLabel; }

signals:
    void chooseRequested();

private:
    QString m_path;
    QPushButton *m_button;
    ElidedPathLabel *m_pathLabel;
};

} // namespace mt
