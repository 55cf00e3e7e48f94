// What the six native credential forms share: their sections in the grouped
// style, the error row and the save button below them, the save sequence that
// writes the credentials and hands the account back to the view model, and
// the prefill from the stored scan root and the rclone configuration.
//
//   class FTPCredentialsFormView : public mt::NativeCredentialForm {
//       QCoro::Task<void> startConfiguration() override
//       {
//           return RcloneAdapter::applyFTPConfiguration(remoteName(), m_host->text(), ...);
//       }
//       void prefillFromDump(const QJsonObject &entry) override { prefillText(m_host, entry, "host"); }
//   };
//   form->startSave();   // what a click on the save button does
//
// The save sequence: the button turns into a small spinner and is disabled,
// the error row goes away, the form reads its fields and starts its
// configuration operation; a failure shows the message in the error row and
// keeps the fields; a success refreshes the view model's accounts and then
// closes the add-account sheet (completeNativeAddAccount) or ends the set-up
// of the needs-setup account (finishSetup with the provider of that name).
// The sequence keeps its own copies of the remote name, the presentation and
// the view model, so a save whose form or sheet went away meanwhile still
// runs to its end, touches no freed widget, and finishes the remote it
// started with.
//
// The prefill runs once, when the form is first shown in its host: the
// stored scan root at once, then the configuration's non-secret values. A
// value that arrives after the user edited its field leaves the field alone.
// Secrets are never read back.
//
// Return and Enter inside the form do nothing: in a sheet they would
// otherwise press one of the sheet's buttons and throw away what was typed.
// Main thread only.
#pragma once

#include "platform/Cancellation.h"
#include "rclone/NativeCredentialOnboardingKind.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mt {

class CredentialFormSection;
class ScannerViewModelInterface;
class Spinner;

class NativeCredentialForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 520;

    ~NativeCredentialForm() override;

    const QString &remoteName() const { return m_remoteName; }
    NativeCredentialFormPresentation presentation() const { return m_presentation; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &localError() const { return m_localError; }

    QPushButton *saveButton() const { return m_saveButton; }
    // "Save and add account" in the add-account sheet, "Save and start
    // scanning" in the needs-setup pane.
    static QString saveButtonTitle(NativeCredentialFormPresentation presentation);

    // What the save button does: starts save() without awaiting it. Nothing
    // happens while a save runs.
    void startSave();
    // The save sequence. Never throws.
    QCoro::Task<> save();

    // Whether the form was shown in its host once (and its prefill started).
    bool hasAppeared() const { return m_hasAppeared; }

signals:
    void isSavingChanged();
    void localErrorChanged();
    // The configuration's values were copied into the fields (or there were
    // none for this remote).
    void prefillFinished();

protected:
    NativeCredentialForm(QString remoteName, NativeCredentialFormPresentation presentation,
                         ScannerViewModelInterface *vm, QWidget *parent);

    // Reads the fields and starts the form's configuration operation with
    // copies of them. Runs before the save's first suspension; the task it
    // returns must not touch the form, which may be gone before it ends.
    virtual QCoro::Task<void> startConfiguration() = 0;
    // The object-storage forms: sets the scan root's field to the stored value.
    virtual void prefillStoredScanRoot() {}
    // Copies the remote's configuration values into the fields.
    virtual void prefillFromDump(const QJsonObject &entry) = 0;
    // Whether the fields allow a save besides "not saving" (the Google Cloud
    // Storage form needs a bucket). Call refreshSaveButton() when it changes.
    virtual bool inputsAllowSave() const { return true; }

    // ---- Building the form ----
    // A section added below the earlier ones, above the error row.
    void addSection(CredentialFormSection *section);
    // A widget above the grouped sections (the R2 form's header).
    void setHeader(QWidget *header);
    // Single-line fields, added to `section` with their title; what the user
    // types marks them edited.
    QLineEdit *addTextField(CredentialFormSection *section, const QString &title);
    QLineEdit *addSecureField(CredentialFormSection *section, const QString &title);
    void refreshSaveButton();
    // An optional argument: the text trimmed, absent when nothing is left.
    static std::optional<QString> trimmedOrAbsent(const QString &text);

    // ---- Edits and prefill ----
    // Marks a field (or any input, such as a chosen key file) as changed by
    // the user: the prefill from the configuration no longer writes it.
    void markEdited(const QObject *input) { m_edited.insert(input); }
    bool isEdited(const QObject *input) const { return m_edited.contains(input); }
    // `entry[key]` into the field when it is a text (also an empty one) and the
    // user has not edited the field.
    void prefillText(QLineEdit *field, const QJsonObject &entry, const char *key);
    // The same for a text that is not empty.
    void prefillNonEmptyText(QLineEdit *field, const QJsonObject &entry, const char *key);
    // A port: a text that is not empty, else a whole number as decimal text.
    void prefillPort(QLineEdit *field, const QJsonObject &entry, const char *key);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setSaving(bool saving);
    void setLocalError(std::optional<QString> message);
    QCoro::Task<> prefillFromConfiguration(QString remoteName, CancellationToken token);
    static void finishSuccess(ScannerViewModelInterface *vm, const QString &remoteName,
                              NativeCredentialFormPresentation presentation);

    const QString m_remoteName;
    const NativeCredentialFormPresentation m_presentation;
    QPointer<ScannerViewModelInterface> m_vm;

    bool m_isSaving = false;
    std::optional<QString> m_localError;
    bool m_hasAppeared = false;
    QSet<const QObject *> m_edited;
    QList<QLabel *> m_fieldTitles;
    std::unique_ptr<CancellationSource> m_prefillRead;

    QVBoxLayout *m_outer = nullptr;
    QVBoxLayout *m_sections = nullptr;
    CredentialFormSection *m_errorSection = nullptr;
    QLabel *m_errorMessage = nullptr;
    QPushButton *m_saveButton = nullptr;
    Spinner *m_saveSpinner = nullptr;
};

} // namespace mt
