// The narrow face of the view model that the tree browser sees: which account
// is active, where the browser's settled selection goes, and the web link of a
// node. The browser holds a TreeBrowserHost*, never the whole view model, so its
// tests drive it with a small fake.
//
//   class FakeHost : public mt::TreeBrowserHost {
//       mt::ProviderPtr activeProvider() const override { return provider; }
//       void select(mt::FileNodePtr node) override { selected.push_back(node); }
//       std::optional<QUrl> webURL(const mt::FileNode &) const override { return {}; }
//   };
//
// Main thread only. `activeProviderChanged` is emitted after every change of
// the active account, before any view reads the new value.
#pragma once

#include "viewmodel/PaneState.h"

#include <QObject>
#include <QUrl>

#include <optional>

namespace mt {

class TreeBrowserHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(mt::ProviderPtr activeProvider READ activeProvider NOTIFY activeProviderChanged)

public:
    using QObject::QObject;

    // The selected account; null when none is.
    virtual ProviderPtr activeProvider() const = 0;

    // Makes `node` the selected node. A node with the same identity as the
    // current selection changes nothing and publishes nothing.
    virtual void select(FileNodePtr node) = 0;

    // The node's page in the active account's web interface (a file URL for the
    // local disk); nothing without an active account or a link.
    virtual std::optional<QUrl> webURL(const FileNode &node) const = 0;

signals:
    void activeProviderChanged();
};

} // namespace mt

Q_DECLARE_METATYPE(mt::ProviderPtr)
