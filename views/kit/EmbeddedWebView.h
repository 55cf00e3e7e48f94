// A web page shown inside the window: what PlatformServices::createEmbeddedWebView
// makes. The application's web engine implements it; views only create one,
// give it new addresses and delete it.
//
//   if (EmbeddedWebView *page = services->createEmbeddedWebView(url, this))
//       layout->addWidget(page);
//   page->setUrl(newUrl);   // the implementation decides whether that reloads
#pragma once

#include <QUrl>
#include <QWidget>

namespace mt {

class EmbeddedWebView : public QWidget {
public:
    using QWidget::QWidget;
    // The address the view was given last.
    virtual QUrl url() const = 0;
    // A new address for the page shown.
    virtual void setUrl(const QUrl &url) = 0;
};

} // namespace mt
