/*
 * Builds the form from top to bottom in the constructor (header, account, token, bucket) and
 * leaves saving and prefilling to three overrides of NativeCredentialForm, none of which is called
 * here. On saving, the field texts go to RcloneAdapter, and its task is handed back to the base
 * class. Prefilling runs the other way: the bucket comes from the stored scan prefix, then the
 * account ID and access key ID from the configuration entry. No path fills the secret field, so
 * the user has to type it.
 */
#include "forms/S3R2CredentialsFormView.h"

#include "forms/CloudflareR2Onboarding.h"
#include "forms/CredentialFormSection.h"
#include "kit/ButtonStyle.h"
#include "kit/Palette.h"
#include "kit/PlatformServices.h"
#include "kit/TextStyle.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneAdapter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mt {

namespace {

// The header's bar: 4 wide, as tall as the header, rounded.
class AccentBar : public QWidget {
public:
    explicit AccentBar(QWidget *parent) : QWidget(parent) { setFixedWidth(4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen would be centred on the edge and put half its width outside a bar that is just 4
        // wide.
        painter.setPen(Qt::NoPen);
        painter.setBrush(CloudflareR2Onboarding::accent());
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }
};

} // namespace

S3R2CredentialsFormView::S3R2CredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                                 ScannerViewModelInterface *vm, PlatformServices *services,
                                                 QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent), m_services(services)
{
    setHeader(makeHeader());

    auto *account = new CredentialFormSection(QStringLiteral("Cloudflare account"));
    m_accountId = addTextField(account, QStringLiteral("Account ID (from Cloudflare sidebar)"));
    const QUrl dashboard = CloudflareR2Onboarding::dashboardUrl();
    // Without a valid address there is no link row, and the section holds just the account ID
    // field.
    if (dashboard.isValid()) {
        auto *link = makeButton(QStringLiteral("Open Cloudflare dashboard"), ButtonStyle::Borderless, nullptr,
                                QStringLiteral("arrow.up.right.square"));
        link->setObjectName(QStringLiteral("cloudflareDashboardLink"));
        link->setFont(TextStyle::font(TextStyle::Callout));
        // In a dialog, an auto-default button can be triggered by Enter, so Enter in a text field
        // could open the browser.
        link->setAutoDefault(false);
        link->setToolTip(dashboard.toString());
        // The URL is captured by value because the local is gone by the time of a click. Passing
        // the form as context ends the connection when the form is destroyed. With null services
        // the link is still shown, but a click does nothing.
        connect(link, &QPushButton::clicked, this, [this, dashboard] {
            if (m_services)
                m_services->openUrl(dashboard);
        });
        // The link was made without a parent; adding it to this row's layout makes the row its
        // parent. The trailing stretch keeps it at the left edge instead of across the full width.
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(link);
        rowLayout->addStretch(1);
        account->addRow(row);
    }
    addSection(account);

    auto *token = new CredentialFormSection(QStringLiteral("R2 API token"));
    token->addCaption(QStringLiteral("In the dashboard go to R2 \u2192 Manage R2 API Tokens and create a token. "
                                     "Paste the Access Key ID and Secret Access Key here (S3-compatible "
                                     "credentials)."));
    m_accessKeyId = addTextField(token, QStringLiteral("Access Key ID"));
    m_secretAccessKey = addSecureField(token, QStringLiteral("Secret Access Key"));
    addSection(token);

    auto *bucket = new CredentialFormSection(QStringLiteral("Bucket"));
    m_bucket = addTextField(bucket, QStringLiteral("R2 bucket name"));
    // The qualified call matters: the constructor's parameter of the same name hides the method
    // and was already moved from in the initialiser list. For a remote named "r2" the caption
    // reads "r2:bucket".
    bucket->addCodeCaption(QStringLiteral("Use an existing bucket; scans use "),
                           this->remoteName() + QStringLiteral(":bucket"), QStringLiteral(" as the root."));
    addSection(bucket);

    // The tint takes the place of the palette's accent, so the button's normal, hover, pressed and
    // disabled fills are all derived from the service colour.
    applyButtonStyle(saveButton(), ButtonStyle::Prominent, ControlSize::Regular, CloudflareR2Onboarding::accent());
}

// Returns a widget without a parent, which the constructor passes on to setHeader(). The accent
// bar fixes just its width, so the row layout can stretch it to the height of the two labels
// beside it.
QWidget *S3R2CredentialsFormView::makeHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("cloudflareR2Header"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AccentBar(header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(header);
    title->setTextFormat(Qt::PlainText);
    title->setText(QStringLiteral("Cloudflare R2"));
    TextStyle::apply(title, TextStyle::Title3, QFont::DemiBold);
    texts->addWidget(title);
    auto *text = new QLabel(header);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(QStringLiteral(
        "R2 is Cloudflare\u2019s object storage. Marblethorne connects using the same S3-compatible API and access "
        "keys that rclone uses\u2014we only need your account id and token; the R2 endpoint is filled in for you."));
    TextStyle::apply(text, TextStyle::Callout);
    Palette::setForeground(text, Palette::Role::Secondary);
    texts->addWidget(text);
    // The stretch factor gives the labels all the width the bar leaves, which the word-wrapped
    // paragraph needs to spread out.
    layout->addLayout(texts, 1);
    return header;
}

// This is a plain function, not a coroutine: the fields are read once, at the call, and the
// adapter's task is returned as it is. Edits made while that task runs don't reach it. The texts
// are passed on exactly as typed.
QCoro::Task<void> S3R2CredentialsFormView::startConfiguration()
{
    return RcloneAdapter::applyS3CloudflareR2Configuration(remoteName(), m_accountId->text(), m_accessKeyId->text(),
                                                           m_secretAccessKey->text(), m_bucket->text());
}

// Sets the bucket without asking isEdited(), unlike the account ID below, so it has to run before
// the user starts typing; a later call would replace typed text.
void S3R2CredentialsFormView::prefillStoredScanRoot()
{
    m_bucket->setText(ObjectStorageScanPrefix::storedS3Bucket(remoteName()));
}

// The account ID is recovered from the stored endpoint. A missing or non-string endpoint, or one
// that yields no ID, leaves the field as it is, and so does an edit by the user, since the entry
// may arrive after typing has begun.
void S3R2CredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    const QJsonValue endpoint = entry.value(QLatin1String("endpoint"));
    if (endpoint.isString() && !isEdited(m_accountId)) {
        const QString accountId = CloudflareR2Onboarding::accountIdFromEndpoint(endpoint.toString());
        if (!accountId.isEmpty())
            m_accountId->setText(accountId);
    }
    prefillText(m_accessKeyId, entry, "access_key_id");
}

} // namespace mt
