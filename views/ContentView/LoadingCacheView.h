// The detail area while a saved scan is read and decoded: a bar and the
// percentage done.
//
//   auto *view = new mt::LoadingCacheView(0.25, parent);
//   view->setProgress(0.5);                      // the bar moves there over 0.2 s
//   mt::LoadingCacheView::percentText(0.999);    // "Loading saved scan — 99%"
#pragma once

#include "ContentView/PaneStateFrame.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPropertyAnimation;

namespace mt {

class LoadingCacheView : public PaneStateFrame {
    Q_OBJECT

public:
    explicit LoadingCacheView(double progress, QWidget *parent = nullptr);

    void setProgress(double progress);

    // The whole percentage reached, truncated toward zero (0.29 gives 28: the
    // product is 28.999...).
    static int percent(double progress);
    static QString percentText(double progress);

    QProgressBar *bar() const { return bar_; }
    QLabel *percentLabel() const { return percentLabel_; }

private:
    QProgressBar *bar_;
    QLabel *percentLabel_;
    QPropertyAnimation *animation_;
};

} // namespace mt
