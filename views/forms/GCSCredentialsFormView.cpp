/*
 * Collects a bucket, an optional project number and a service account key given as a file or as
 * pasted text, then has rclone configured and the bucket stored. The two key inputs are linked:
 * setting a key file, by choice or by prefill, empties the pasted text. Edit marks on both inputs
 * keep the prefill from overriding what the user did. m_settingPastedJSON tells the form's own
 * changes to the text apart from typing. Saving reads the fields into a free coroutine, which no
 * longer needs the form.
 */
#include "forms/GCSCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "forms/CredentialKeyFileRow.h"
#include "forms/GCSBucketInput.h"
#include "kit/Palette.h"
#include "kit/PlatformServices.h"
#include "kit/TextStyle.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/RcloneAdapter.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace mt {

namespace {

constexpr int kPasteMinimumHeight = 120;

// A free coroutine with its own copies: it outlives the form when the form
// is closed while rclone runs, and still stores the bucket.
QCoro::Task<void> applyAndStoreBucket(QString remoteName, QString bucket, std::optional<QString> projectNumber,
                                      std::optional<QString> keyFilePath, std::optional<QString> pastedJSON)
{
    // The bucket is passed without a move because it is needed again below. It is stored only
    // after this await returns, so an exception from the configuration leaves the stored bucket as
    // it was.
    co_await RcloneAdapter::applyGCSConfiguration(remoteName, bucket, std::move(projectNumber),
                                                  std::move(keyFilePath), std::move(pastedJSON));
    GCSScanSettings::setStoredBucket(bucket, remoteName);
}

QString rgba(QColor colour, qreal opacity)
{
    // The opacity scales the colour's own alpha: an opaque colour at 0.3 ends in 0.300, a
    // half-transparent one in about 0.150.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

} // namespace

GCSCredentialsFormView::GCSCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                               ScannerViewModelInterface *vm, PlatformServices *services,
                                               QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent), m_services(services)
{
    auto *first = new CredentialFormSection;
    m_bucket = addTextField(first, QStringLiteral("Bucket name"));
    first->addCodeCaption(QStringLiteral("Scans use this bucket as the root (rclone path "),
                          QStringLiteral("remote:bucket"), QStringLiteral(")."));
    m_projectNumber = addTextField(first, QStringLiteral("Project number (optional)"));
    first->addCaption(QStringLiteral("Numeric project ID from Google Cloud console\u2014helps when listing buckets "
                                     "or using requester-pays."));
    addSection(first);

    auto *account = new CredentialFormSection(QStringLiteral("Service account"));
    // The path may take two lines here before its middle is cut.
    m_keyFile = new CredentialKeyFileRow(QStringLiteral("Choose JSON key file\u2026"), 2);
    connect(m_keyFile, &CredentialKeyFileRow::chooseRequested, this, &GCSCredentialsFormView::pickKeyFile);
    account->addRow(m_keyFile);
    account->addCaption(QStringLiteral("Or paste the JSON key below (not both)."));
    m_pastedJSON = new QPlainTextEdit;
    m_pastedJSON->setObjectName(QStringLiteral("pastedJSONEditor"));
    m_pastedJSON->setAccessibleName(QStringLiteral("Service account JSON key"));
    m_pastedJSON->setFont(TextStyle::monospacedFont(TextStyle::Body));
    m_pastedJSON->setMinimumHeight(kPasteMinimumHeight);
    // Tab moves on to the next field instead of putting a tab character into the key.
    m_pastedJSON->setTabChangesFocus(true);
    // Asks input methods to treat the text as sensitive and not to offer predictions from it.
    m_pastedJSON->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_pastedJSON->setStyleSheet(
        QStringLiteral("QPlainTextEdit{border:1px solid %1;border-radius:6px;padding:2px;}")
            .arg(rgba(Palette::secondary(m_pastedJSON->palette()), 0.3)));
    // textChanged also fires when the form sets the text itself; only changes made outside
    // setPastedJSON count as the user's edit.
    connect(m_pastedJSON, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingPastedJSON)
            markEdited(m_pastedJSON);
    });
    account->addRow(m_pastedJSON);
    addSection(account);

    // The bucket is the one input that inputsAllowSave looks at, so the other fields need no such
    // connection.
    connect(m_bucket, &QLineEdit::textChanged, this, &GCSCredentialsFormView::refreshSaveButton);
    // The field has sent no change yet, so the button's first state is set here.
    refreshSaveButton();
}

void GCSCredentialsFormView::pickKeyFile()
{
    // Without platform services there is no chooser to open, and the click does nothing.
    if (!m_services)
        return;
    FileChooserRequest request;
    request.acceptLabel = QStringLiteral("Choose");
    request.nameFilters = {QStringLiteral("JSON files (*.json)")};
    m_services->chooseFile(this, request, this, [this](std::optional<QString> path) {
        // No path means that nothing was chosen: the earlier file and the pasted text both stay.
        if (!path)
            return;
        // Marks the row as edited, so a configuration entry arriving later does not replace the
        // chosen file.
        markEdited(m_keyFile);
        m_keyFile->setPath(*path);
        // The chosen file takes the place of a pasted key. Cleared through the helper, the editor
        // is not marked as edited.
        setPastedJSON(QString());
    });
}

QCoro::Task<void> GCSCredentialsFormView::startConfiguration()
{
    // The arguments are worked out before the coroutine starts, and its parameters are values, so
    // it never reads a widget. The bucket is normalized once, here, so rclone and the scan
    // settings get the same name.
    return applyAndStoreBucket(remoteName(), normalizeGCSBucketInput(m_bucket->text()),
                               trimmedOrAbsent(m_projectNumber->text()), trimmedOrAbsent(m_keyFile->path()),
                               trimmedOrAbsent(m_pastedJSON->toPlainText()));
}

void GCSCredentialsFormView::prefillStoredScanRoot()
{
    // Setting the text sends textChanged when it differs, which also refreshes the save button.
    m_bucket->setText(GCSScanSettings::storedBucket(remoteName()));
}

void GCSCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    // Filled before the key check below, so an edited key does not hold back the project number.
    prefillText(m_projectNumber, entry, "project_number");
    // The key is one choice: once the user chose a file or typed a key, the
    // stored file is not put back beside it.
    if (isEdited(m_keyFile) || isEdited(m_pastedJSON))
        return;
    const QJsonValue file = entry.value(QLatin1String("service_account_file"));
    // A missing, non-text or blank entry leaves the key inputs as they are.
    if (file.isString() && !file.toString().trimmed().isEmpty()) {
        m_keyFile->setPath(file.toString());
        setPastedJSON(QString());
    }
}

const QString &GCSCredentialsFormView::keyFilePath() const
{
    return m_keyFile->path();
}

bool GCSCredentialsFormView::inputsAllowSave() const
{
    // A bucket of spaces alone counts as empty. The key is not required here.
    return !m_bucket->text().trimmed().isEmpty();
}

void GCSCredentialsFormView::setPastedJSON(const QString &text)
{
    // The flag must surround the call: textChanged is delivered during setPlainText, while the
    // flag is still set.
    m_settingPastedJSON = true;
    m_pastedJSON->setPlainText(text);
    m_settingPastedJSON = false;
}

} // namespace mt
