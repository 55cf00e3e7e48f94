// Helpers of the onboarding view tests: the texts of the buttons a view shows,
// a provider object like the view model's, and a click.
#pragma once

#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "viewmodel/PaneState.h"

#include "support/EventLoop.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace mt::test {

// The texts of the push buttons of `root` that are shown (visible up to
// `root`), in layout order as Qt keeps children (creation order).
inline QStringList shownButtonTexts(const QWidget *root)
{
    QStringList texts;
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->isVisibleTo(root) && !b->text().isEmpty())
            texts << b->text();
    }
    return texts;
}

inline QAbstractButton *buttonWithText(const QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Whether some shown label of `root` has exactly this text.
inline bool showsLabel(const QWidget *root, const QString &text)
{
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text() == text)
            return true;
    }
    return false;
}

inline void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// A provider as the view model makes it: a configured remote, or a placeholder.
inline ProviderPtr provider(const QString &remoteID, const QString &rcloneType, bool placeholder = false)
{
    return CloudServiceCatalog::adapter(remoteID, rcloneType, CloudServiceCatalog::catalogDisplayTitle(rcloneType),
                                        std::nullopt, placeholder);
}

} // namespace mt::test
