// What the preview pane says about a node, without widgets: its symbol, its
// name, the label/value facts ("Size", "Kind", "Items", "Modified") that apply
// to it, and for a folder with children its five largest items.
//
//   mt::PreviewPanelTexts t = mt::PreviewPanelTexts::of(*node, QLocale());
//   t.facts[0];   // {"Size", "1.3 MB"}
//   t.largest;    // up to five {node, name, size}, largest first
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QDate>
#include <QLocale>
#include <QString>

#include <vector>

namespace mt {

struct PreviewPanelTexts {
    struct Fact {
        QString label;
        QString value;
        bool operator==(const Fact &) const = default;
    };
    struct Item {
        FileNodePtr node;
        QString name;
        QString size;
    };

    static constexpr int kLargestCount = 5;

    QString symbol;            // "folder.fill" or "doc.fill"
    bool isDirectory = false;  // yellow symbol, else the accent colour
    QString name;
    std::vector<Fact> facts;
    // Shown (with its "Largest items" caption) only for a folder with children.
    std::vector<Item> largest;

    static PreviewPanelTexts of(const FileNode &node, const QLocale &locale);

    // A date in the locale's abbreviated style without time ("Dec 17, 2026"
    // in US English).
    static QString abbreviatedDate(QDate date, const QLocale &locale);
};

} // namespace mt
