#include "TreeDetailView/TreeDetailViewFactory.h"

#include "format/SizeFormatter.h"
#include "kit/StandInView.h"
#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"

#include <QLocale>

namespace mt {

namespace {

// Keeps the tree observed exactly as long as the view that shows it.
class NotifierHolder : public QObject {
public:
    NotifierHolder(std::shared_ptr<TreeChangeNotifier> notifier, QObject *parent)
        : QObject(parent), notifier_(std::move(notifier))
    {
    }

private:
    std::shared_ptr<TreeChangeNotifier> notifier_;
};

QString summary(const FileNode &root)
{
    return QStringLiteral("%1 — %2 in %3 items")
        .arg(root.name(), formatBytes(root.size()), QLocale().toString(qlonglong(root.children().size())));
}

} // namespace

// Stand-in until the column browser lands: the root's name, size and item count,
// following a growing tree.
QWidget *createTreeDetailView(TreeBrowserHost *, PlatformServices *, FileNodePtr root, QWidget *parent)
{
    auto *view = new StandInView(QStringLiteral("TreeDetailView"), root ? summary(*root) : QString(), parent);
    if (root) {
        std::shared_ptr<TreeChangeNotifier> notifier = TreeChangeNotifier::forTree(root);
        QObject::connect(notifier.get(), &TreeChangeNotifier::treeChanged, view,
                         [view, weakRoot = std::weak_ptr<FileNode>(root)](const TreeChange &) {
                             if (FileNodePtr r = weakRoot.lock())
                                 view->setDetail(summary(*r));
                         });
        new NotifierHolder(std::move(notifier), view);
    }
    return view;
}

} // namespace mt
