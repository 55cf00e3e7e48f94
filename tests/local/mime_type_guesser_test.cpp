// A file's MIME type by its name, the same as the MIME database says.
#include "local/MimeTypeGuesser.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace mt {
namespace {

std::optional<QString> fromDatabase(const QString &name)
{
    const QMimeType t = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!t.isValid() || t.isDefault())
        return std::nullopt;
    return t.name();
}

// Every glob pattern of the database, turned into names that meet it (and
// near misses): plain extensions in several cases, multi-part extensions,
// literal names, patterns with wildcards inside.
QStringList namesFromPatterns()
{
    QStringList names;
    for (const QMimeType &t : QMimeDatabase().allMimeTypes()) {
        for (const QString &glob : t.globPatterns()) {
            QString plain = glob;
            plain.replace(QLatin1Char('*'), QStringLiteral("x"));
            plain.replace(QLatin1Char('?'), QStringLiteral("q"));
            plain.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
            names << plain << plain.toUpper() << plain.toLower() << QStringLiteral("archive.") + plain
                  << plain + QStringLiteral(".bak") << QStringLiteral("a.b.") + plain.section(QLatin1Char('.'), -1);
        }
    }
    names << "notes" << "Makefile" << "makefile.am" << "README" << "README.md" << "readme.txt" << "core"
          << "backup.tar.gz" << "BACKUP.TAR.GZ" << "photo.JPG" << "photo.jpeg" << "x.C" << "x.c" << "libfoo.so.1.2"
          << "page.1" << "page.10" << "file~" << ".bashrc" << "trailing." << "" << "a..b" << "\u00e9t\u00e9.txt"
          << "CMakeLists.txt" << "cmakelists.txt";
    return names;
}

TEST(MimeTypeGuesser, GivesWhatTheDatabaseGivesForEveryPattern)
{
    for (const QString &name : namesFromPatterns())
        ASSERT_EQ(MimeTypeGuesser::forFileName(name), fromDatabase(name)) << name.toStdString();
}

TEST(MimeTypeGuesser, CommonNames)
{
    EXPECT_EQ(MimeTypeGuesser::forFileName(u"photo.JPG"), std::optional<QString>(QStringLiteral("image/jpeg")));
    EXPECT_EQ(MimeTypeGuesser::forFileName(u"notes.txt"), std::optional<QString>(QStringLiteral("text/plain")));
    EXPECT_EQ(MimeTypeGuesser::forFileName(u"notes"), std::nullopt);
    EXPECT_EQ(MimeTypeGuesser::forFileName(u"data.unknownextension"), std::nullopt);
}

TEST(MimeTypeGuesser, AnswersFromManyThreadsAtOnce)
{
    const QStringList names = namesFromPatterns();
    std::vector<std::optional<QString>> expected;
    for (const QString &n : names)
        expected.push_back(fromDatabase(n));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                if (MimeTypeGuesser::forFileName(names[i]) != expected[size_t(i)])
                    ++mismatches;
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace mt
