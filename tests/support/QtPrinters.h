// Readable Qt values in GoogleTest failure messages (texts, lists of texts and
// addresses print as text instead of bytes).
//
//   #include "support/QtPrinters.h"
//   EXPECT_EQ(label->text(), QStringLiteral("Select a cloud provider to scan"));
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i)
        *out << (i ? ", " : "") << '"' << texts[i].toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << '<' << url.toString().toStdString() << '>';
}
