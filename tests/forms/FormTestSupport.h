// Helpers of the credential form tests: find a form's parts the way a user
// sees them (fields by title, captions and headers by text), type and click
// with real key and mouse events, wait for a save or a prefill, and a
// sandboxed rclone configuration with a recording stand-in for xdg-open.
#pragma once

#include "forms/NativeCredentialForm.h"

#include "rclone/RcloneConfig.h"

#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/ProcessTree.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace mt::test {

// The line edit titled `title` (its accessible name), or null.
inline QLineEdit *fieldTitled(QWidget *root, const QString &title)
{
    for (QLineEdit *field : root->findChildren<QLineEdit *>())
        if (field->accessibleName() == title)
            return field;
    return nullptr;
}

// The titles of the form's line edits in the order they are laid out.
inline QStringList fieldTitles(QWidget *root)
{
    QStringList titles;
    for (QLineEdit *field : root->findChildren<QLineEdit *>())
        titles << field->accessibleName();
    return titles;
}

// What a label shows, as the characters a user reads (markup rendered).
inline QString shownText(const QLabel *label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The texts of every label below `root` that is not hidden, in layout order.
inline QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (!label->isHidden() && !label->text().isEmpty())
            texts << shownText(label);
    return texts;
}

inline QLabel *labelShowing(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (shownText(label) == text)
            return label;
    return nullptr;
}

inline QPushButton *buttonTitled(QWidget *root, const QString &title)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// Replaces the text of a field or editor by typing, as a user does.
template <typename Editor>
void typeInto(Editor *editor, const QString &text)
{
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

inline void clickSave(NativeCredentialForm *form)
{
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
}

// The error row's message while it is shown, else nothing.
inline std::optional<QString> shownError(NativeCredentialForm *form)
{
    auto *row = form->findChild<QWidget *>(QStringLiteral("credentialFormErrorRow"));
    auto *message = form->findChild<QLabel *>(QStringLiteral("credentialFormErrorMessage"));
    if (!row || !message || !row->isVisibleTo(form))
        return std::nullopt;
    return message->text();
}

inline bool waitUntilIdle(NativeCredentialForm *form, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    return spinUntil([form] { return !form->isSaving(); }, timeout);
}

// Shows the form and waits until its configuration prefill landed.
inline bool showAndAwaitPrefill(NativeCredentialForm *form)
{
    bool done = false;
    QObject::connect(form, &NativeCredentialForm::prefillFinished, form, [&done] { done = true; });
    form->window()->show();
    return spinUntil([&done] { return done; });
}

// The remote's block of the real configuration (empty when there is none).
inline QJsonObject configBlock(const QString &remote)
{
    return awaitTask(RcloneConfig::configDumpDictionaryChecked({})).value(remote);
}

inline QStringList configuredRemotes()
{
    return awaitTask(RcloneConfig::configDumpDictionaryChecked({})).keys();
}

inline QString configValue(const QString &remote, const char *key)
{
    return configBlock(remote).value(QLatin1String(key)).toString();
}

// What rclone reads from a value it stored obscured.
inline QString revealed(const QString &obscured)
{
    QProcess reveal;
    reveal.setStandardInputFile(QProcess::nullDevice());
    reveal.start(QStringLiteral("/usr/bin/rclone"), {QStringLiteral("reveal"), QStringLiteral("--"), obscured});
    reveal.waitForFinished(20000);
    return QString::fromUtf8(reveal.readAllStandardOutput()).trimmed();
}

// Lets the rclone runs a test left behind (the configuration read of a form
// that went away is cancelled, not awaited) end and their coroutines finish,
// then checks that no process is left.
inline void settleAndExpectNoDescendants()
{
    spinUntil([] { return childProcessIds().isEmpty(); }, std::chrono::seconds(10));
    drainEvents();
    expectNoDescendants();
}

// A sandbox whose rclone configuration a test writes, with an xdg-open on
// PATH that only records that it ran: rclone must never open a browser here.
class FormSandbox {
public:
    FormSandbox()
    {
        const QString bin = sandbox.makeDir(QStringLiteral("bin"));
        const QString script = bin + QStringLiteral("/xdg-open");
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/xdg-open.log\"\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        env.set("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    }
    ~FormSandbox() { EXPECT_FALSE(QFile::exists(sandbox.path(QStringLiteral("bin/xdg-open.log")))); }

    void writeConfig(const QByteArray &text) const
    {
        sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), text);
    }

    Sandbox sandbox;
    ScopedEnv env;
};

} // namespace mt::test
