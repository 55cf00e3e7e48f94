// Small helpers of the window tests: real provider objects (as the catalogue
// makes them), trees, and the widget lookups the tests repeat.
#pragma once

#include "kit/StandInView.h"
#include "viewmodel/PaneState.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "tree/FileNode.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace mt::test {

// A configured remote's provider ("Google Drive (gdrive)").
inline ProviderPtr remote(const QString &name, const QString &type)
{
    return CloudServiceCatalog::adapter(name, type, std::nullopt, std::nullopt, false);
}

// A catalogue placeholder's provider ("Dropbox").
inline ProviderPtr placeholder(const QString &name, const QString &type)
{
    return CloudServiceCatalog::adapter(name, type, std::nullopt, std::nullopt, true);
}

// A folder with one file of `bytes`.
inline FileNodePtr smallTree(const QString &name, int64_t bytes)
{
    auto root = FileNode::create(name, QStringLiteral("/"), true, bytes, {}, {}, {}, {});
    root->appendChild(FileNode::create(QStringLiteral("a.bin"), QStringLiteral("/a.bin"), false, bytes, {}, {}, {}, {}));
    root->relinkDescendantParentPointers();
    return root;
}

inline void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The texts of every label below `root` that is shown.
inline QStringList visibleLabelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root))
            texts << l->text();
    }
    return texts;
}

} // namespace mt::test
