// A file's MIME type by its name, the same as the MIME database says.
#include "local/MimeTypeGuesser.h"
#include "local/internal/MimeGlobFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>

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
    // Past the all-ASCII names the guesser compares byte-wise: names beyond
    // ASCII and very long names meeting the same patterns.
    names << "\u00c9T\u00c9.TAR.GZ" << "lib\u00fc.SO.3" << "README\u00fc" << "Makefile.\u00e9" << "\u00e9.ANIM7"
          << "\u017fconscript.py" << "\u212a.txt" << QString(300, QLatin1Char('a')) + ".tar.gz"
          << QString(300, QLatin1Char('B')) + ".SO.1" << "README" + QString(300, QLatin1Char('x'));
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

// ---- The patterns read from the glob files ----

QSet<QString> patternsOf(const char *text)
{
    QSet<QString> patterns;
    MimeGlobFile::addPatterns(QByteArrayView(text), patterns);
    return patterns;
}

struct GlobLineCase {
    const char *line;
    QSet<QString> patterns;
};

TEST(MimeGlobFile, ReadsEachLineShape)
{
    const GlobLineCase cases[] = {
        {"50:text/plain:*.txt", {"*.txt"}},
        {"50:text/plain:*.txt\r", {"*.txt"}}, // written on Windows
        {"50:text/plain:*.txt\n", {"*.txt"}},
        {"50:text/plain:*.t\\xt", {"*.t\\xt"}}, // a backslash is part of the pattern
        {"50:text/x-c++src:*.C:cs", {"*.C"}},
        {"50:application/x-core:core:cs", {"core"}},
        {"60:application/x-sharedlib:*.so.[0-9]*", {"*.so.[0-9]*"}},
        {"10:text/x-readme:README*", {"README*"}},
        {"50:text/x-genie:*.gs:cs,foo", {"*.gs"}},
        {"50:text/x-genie:*.gs:", {"*.gs"}},               // empty flags
        {"50:text/x-genie:*.gs:cs:later", {"*.gs"}},       // a field added by a later version
        {"50:a/b:odd:Name", {"odd", "odd:Name"}},          // ':' inside the pattern, or not
        {"50:a/b:a:b c:cs", {"a", "a:b c"}},
        {"50:text/plain:caf\xc3\xa9.txt", {QString::fromUtf8("caf\xc3\xa9.txt")}},
        {"50:text/plain:with space.txt", {"with space.txt"}},
        // Not pattern lines.
        {"", {}},
        {"# 50:text/plain:*.comment", {}},
        {"#50:text/plain:*.comment", {}},
        {"50:text/plain", {}},
        {"50:text/plain:", {}},
        {"50::*.notype", {}},
        {"50:plain:*.noslash", {}},
        {":text/plain:*.noweight", {}},
        {"5x:text/plain:*.badweight", {}},
        {"-5:text/plain:*.negative", {}},
        {"text/plain:*.oldformat", {}},
        {"50:text/plain:__NOGLOBS__", {}},
    };
    for (const GlobLineCase &c : cases)
        EXPECT_EQ(patternsOf(c.line), c.patterns) << c.line;
}

TEST(MimeGlobFile, ReadsEveryLineOfAFile)
{
    const QSet<QString> patterns = patternsOf("# generated\n"
                                              "80:text/html:*.html\n"
                                              "\n"
                                              "garbage line\n"
                                              "50:text/x-csrc:*.c:cs\r\n"
                                              "50:text/x-makefile:Makefile\n"
                                              "50:text/x-makefile:Makefile\n"
                                              "50:application/x-compressed-tar:*.tar.gz"); // no final newline
    EXPECT_EQ(patterns, (QSet<QString>{"*.html", "*.c", "Makefile", "*.tar.gz"}));
}

// The database's own directories: the patterns of their glob files include
// every pattern of every type the database knows. The glob files hold the
// patterns that ignore case in lower case ("*.PL" as "*.pl"), which is all the
// guesser needs, since it folds case itself.
TEST(MimeGlobFile, HoldsEveryPatternOfTheDatabase)
{
    const QStringList dirs = MimeGlobFile::databaseDirectories();
    const std::optional<QSet<QString>> patterns = MimeGlobFile::patternsOfDirectories(dirs);
    bool sharedMimeInfo = false;
    for (const QString &dir : dirs)
        sharedMimeInfo = sharedMimeInfo || (QFileInfo::exists(dir + "/packages/freedesktop.org.xml") &&
                                            QFileInfo::exists(dir + "/mime.cache"));
    if (!sharedMimeInfo)
        GTEST_SKIP() << "no compiled shared-mime-info database on this system";
    ASSERT_TRUE(patterns.has_value()) << dirs.join(u' ').toStdString();

    QSet<QString> folded;
    for (const QString &p : *patterns)
        folded.insert(p.toLower());
    int checked = 0;
    for (const QMimeType &t : QMimeDatabase().allMimeTypes()) {
        for (const QString &glob : t.globPatterns()) {
            EXPECT_TRUE(folded.contains(glob.toLower())) << t.name().toStdString() << " " << glob.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 500); // the database really was asked
    // Case-sensitive patterns are kept as written.
    EXPECT_TRUE(patterns->contains("*.C"));
    EXPECT_TRUE(patterns->contains("*.c"));
}

// A temporary tree of "mime" directories laid out as shared-mime-info lays
// them out.
class MimeDirs {
public:
    QString dir(const QString &name) const { return m_root.path() + u'/' + name; }

    // A directory the database reads from its compiled cache.
    QString compiled(const QString &name, const QByteArray &globs2, bool freedesktop = true)
    {
        write(name + "/mime.cache", "cache");
        write(name + "/globs2", globs2);
        write(name + "/packages/" + (freedesktop ? "freedesktop.org.xml" : "extra.xml"), "<mime-info/>");
        return dir(name);
    }
    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

private:
    QTemporaryDir m_root;
};

TEST(MimeGlobFile, UnitesTheFilesOfCompiledDirectories)
{
    MimeDirs t;
    const QString local = t.compiled("local", "50:text/x-mine:*.mine\n50:text/plain:*.txt\n", false);
    const QString global = t.compiled("global", "50:text/plain:*.txt\n50:text/x-csrc:*.c:cs\n");
    EXPECT_EQ(MimeGlobFile::patternsOfDirectories({local, global}),
              std::optional<QSet<QString>>(QSet<QString>{"*.mine", "*.txt", "*.c"}));
}

TEST(MimeGlobFile, IgnoresDirectoriesWithoutTypes)
{
    MimeDirs t;
    const QString global = t.compiled("global", "50:text/plain:*.txt\n");
    QDir().mkpath(t.dir("empty/packages")); // no cache, no sources: the database finds nothing here
    t.write("other/packages/readme", "not a definition");
    EXPECT_EQ(MimeGlobFile::patternsOfDirectories({t.dir("empty"), t.dir("other"), global}),
              std::optional<QSet<QString>>(QSet<QString>{"*.txt"}));
}

// Where the glob files might miss a pattern the database knows, the caller is
// told to ask the database.
TEST(MimeGlobFile, GivesUpWhereTheFilesMayNotHoldEveryPattern)
{
    {
        SCOPED_TRACE("sources without a compiled cache");
        MimeDirs t;
        const QString global = t.compiled("global", "50:text/plain:*.txt\n");
        t.write("local/packages/mine.xml", "<mime-info/>");
        t.write("local/globs2", "50:text/plain:*.stale\n");
        EXPECT_EQ(MimeGlobFile::patternsOfDirectories({t.dir("local"), global}), std::nullopt);
    }
    {
        SCOPED_TRACE("a cache without its globs2");
        MimeDirs t;
        const QString global = t.compiled("global", "50:text/plain:*.txt\n");
        QFile::remove(global + "/globs2");
        EXPECT_EQ(MimeGlobFile::patternsOfDirectories({global}), std::nullopt);
    }
    {
        SCOPED_TRACE("a globs2 that cannot be read");
        MimeDirs t;
        const QString global = t.compiled("global", "50:text/plain:*.txt\n");
        QFile::remove(global + "/globs2");
        QDir().mkpath(global + "/globs2");
        EXPECT_EQ(MimeGlobFile::patternsOfDirectories({global}), std::nullopt);
    }
    {
        SCOPED_TRACE("no freedesktop.org definitions: the database uses its own copy");
        MimeDirs t;
        const QString local = t.compiled("local", "50:text/x-mine:*.mine\n", false);
        EXPECT_EQ(MimeGlobFile::patternsOfDirectories({local}), std::nullopt);
    }
    {
        SCOPED_TRACE("no directories at all");
        EXPECT_EQ(MimeGlobFile::patternsOfDirectories({}), std::nullopt);
    }
    {
        SCOPED_TRACE("the database told to read the sources");
        MimeDirs t;
        const QString global = t.compiled("global", "50:text/plain:*.txt\n");
        const QByteArray before = qgetenv("QT_NO_MIME_CACHE");
        const bool wasSet = qEnvironmentVariableIsSet("QT_NO_MIME_CACHE");
        qputenv("QT_NO_MIME_CACHE", "1");
        const auto result = MimeGlobFile::patternsOfDirectories({global});
        if (wasSet)
            qputenv("QT_NO_MIME_CACHE", before);
        else
            qunsetenv("QT_NO_MIME_CACHE");
        EXPECT_EQ(result, std::nullopt);
    }
}

} // namespace
} // namespace mt
