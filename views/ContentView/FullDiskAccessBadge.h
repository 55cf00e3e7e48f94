// The toolbar advice shown after a local scan met folders it could not read:
// an orange lock, "Some folders couldn’t be read", and a close button that
// dismisses the advice.
//
//   auto *badge = new mt::FullDiskAccessBadge([vm] { vm->setShowFullDiskAccessAdvisory(false); }, this);
//   badge->closeButton()->click();   // runs the dismiss action
//
// Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace mt {

class FullDiskAccessBadge : public QWidget {
    Q_OBJECT

public:
    FullDiskAccessBadge(std::function<void()> onDismiss, QWidget *parent = nullptr);

    QLabel *textLabel() const { return text_; }
    QPushButton *closeButton() const { return close_; }

private:
    std::function<void()> onDismiss_;
    QLabel *text_;
    QPushButton *close_;
};

} // namespace mt
