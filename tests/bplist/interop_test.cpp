// Our files read by an independent implementation: Python's plistlib loads what the writer
// produced and prints it as JSON, which must match the value that was written.
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/BinaryPlistWriter.h"

#include "CacheColumns.h"
#include "JsonTwin.h"
#include "PlistAssembler.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace mt {
namespace {

// Prints the plist named by argv[1] as JSON in the fixtures' conventions: data as
// {"$data": base64}, dates as {"$date": seconds since 2001}, integers exact.
constexpr const char* kDumpScript = R"PY(
import base64, datetime, json, plistlib, sys
EPOCH = datetime.datetime(2001, 1, 1)
def conv(v):
    if isinstance(v, bytes):
        return {"$data": base64.b64encode(v).decode()}
    if isinstance(v, datetime.datetime):
        return {"$date": (v - EPOCH) / datetime.timedelta(seconds=1)}
    if isinstance(v, dict):
        return {k: conv(x) for k, x in v.items()}
    if isinstance(v, list):
        return [conv(x) for x in v]
    return v
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f, fmt=plistlib.FMT_BINARY)
sys.stdout.write(json.dumps(conv(value), ensure_ascii=True))
)PY";

// Each test gets its own fixture object and so its own temporary directory, which QTemporaryDir
// deletes along with its files when the test ends.
class PlistlibInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without python3 on the search path the test is skipped, not failed. Both the skip and a
        // failed assertion in SetUp keep the test body from running, so plistlibReading can rely
        // on a program path and a directory.
        m_python = QStandardPaths::findExecutable(u"python3"_s);
        if (m_python.isEmpty())
            GTEST_SKIP() << "python3 not installed";
        ASSERT_TRUE(m_dir.isValid());
    }

    // plistlib's reading of `file`, as JSON.
    QByteArray plistlibReading(const QByteArray& file)
    {
        // Every call overwrites this same path. That works because the function returns only after
        // waiting for the process, so the loop over several record sizes never replaces a file
        // still being read.
        const QString path = m_dir.filePath(u"written.plist"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(file), file.size());
        // Closing flushes what QFile still buffers; if the file stayed open, the script could find
        // its end missing.
        f.close();
        QProcess p;
        // The child sees end of input at once and cannot wait on the terminal or take input meant
        // for the test run.
        p.setStandardInputFile(QProcess::nullDevice());
        // With -c Python sets argv[0] to "-c", so the path arrives as the argv[1] the script
        // opens. Latin-1 is enough for the script text, which is plain ASCII.
        p.start(m_python, {u"-c"_s, QString::fromLatin1(kDumpScript), path});
        // Twice QProcess's default of 30 seconds, as the record of 70,000 nodes also goes through
        // here.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A Python traceback goes to standard error, apart from the JSON on standard output, and
        // is shown with the failure.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    QString m_python;
    QTemporaryDir m_dir;
};

TEST_F(PlistlibInterop, ReadsAValueOfEveryKind)
{
    // The values sit on borders of the format. 255 and 256, 65536, and 2^32 - 1 and 2^32 need
    // different integer widths, and 2^63 and above do not fit a signed 64-bit integer. Integer 1
    // stands beside true, which must stay a different object. 15 characters is the first length
    // that needs a separate count, and 70000 needs a count wider than two bytes. The date
    // -31622401 is 366 days and one second before 2001, the last second of 1999.
    const PlistValue value = PlistValue::dict({
        {u"v"_s, PlistValue::integer(2)},
        {u"ints"_s, PlistValue::array({PlistValue::integer(0), PlistValue::integer(255), PlistValue::integer(256),
                                       PlistValue::integer(65536), PlistValue::integer(4294967295LL),
                                       PlistValue::integer(4294967296LL), PlistValue::integer(9007199254740993LL),
                                       PlistValue::integer(-1), PlistValue::integer(std::numeric_limits<qint64>::min()),
                                       PlistValue::integer(std::numeric_limits<qint64>::max()),
                                       PlistValue::unsignedInteger(quint64(1) << 63),
                                       PlistValue::unsignedInteger(~quint64(0))})},
        {u"reals"_s, PlistValue::array({PlistValue::real(0.0), PlistValue::real(-0.5), PlistValue::real(0.1),
                                        PlistValue::real(5e-324), PlistValue::real(1.7976931348623157e308),
                                        PlistValue::real(699999999.123456)})},
        {u"bools"_s, PlistValue::array({PlistValue::boolean(true), PlistValue::boolean(false), PlistValue::integer(1)})},
        {u"dates"_s, PlistValue::array({PlistValue::date(0.0), PlistValue::date(730989015.25), PlistValue::date(-31622401.0)})},
        {u"data"_s, PlistValue::array({PlistValue::data(QByteArray()), PlistValue::data(QByteArray(300, '\x01'))})},
        {u"texts"_s, PlistValue::array({PlistValue::string(QString()), PlistValue::string(u"plain"_s),
                                        PlistValue::string(u"résumé 日本語 😀 🇫🇷"_s), PlistValue::string(test::utf16Units({u'a', 0x0000, u'b'})),
                                        PlistValue::string(QString(15, u'q')), PlistValue::string(QString(70000, u'ж'))})},
        {u"ключ"_s, PlistValue::dict({{u"日本"_s, PlistValue::string(u"語"_s)}, {u"empty"_s, PlistValue::array({})}})},
    });
    BinaryPlistError error = BinaryPlistError::Misuse;
    const std::optional<QByteArray> file = BinaryPlistWriter::write(value, &error);
    ASSERT_TRUE(file) << describe(error);
    EXPECT_TRUE(test::matchesJsonTwin(value, plistlibReading(*file)));
}

TEST_F(PlistlibInterop, ReadsAStreamedCacheRecordWithFourByteReferences)
{
    // Two bytes can number only 65,536 objects, so a record with 70,000 nodes is used to go beyond
    // them.
    const test::CacheColumns c = test::CacheColumns::generate(70000, false);
    BinaryPlistError error = BinaryPlistError::Misuse;
    const std::optional<QByteArray> file = c.encode(&error);
    ASSERT_TRUE(file) << describe(error);
    // The columns take two independent routes, through encode() to plistlib and through toValue()
    // to a value tree, and both must say the same.
    EXPECT_TRUE(test::matchesJsonTwin(c.toValue(), plistlibReading(*file)));
}

TEST_F(PlistlibInterop, ReadsSmallRecordsWithOneAndTwoByteReferences)
{
    // A failed write ends the whole test, while a mismatch names its node count and lets the
    // remaining sizes run.
    for (int n : {1, 20, 2000}) {
        const test::CacheColumns c = test::CacheColumns::generate(n, false);
        const std::optional<QByteArray> file = c.encode();
        ASSERT_TRUE(file);
        EXPECT_TRUE(test::matchesJsonTwin(c.toValue(), plistlibReading(*file))) << n;
    }
}

} // namespace
} // namespace mt
