// Streams written by the reference LZFSE tool decode byte for byte.
#include "cache/lzfse/Lzfse.h"

#include "LzfseStreams.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace mt::lzfse {
namespace {

using test::fixture;

// Decodes the reference fixtures and compares the result with the inputs they were made from, in
// both modes. ReferenceStream does this for one named case at a time. The other tests check the
// block kinds against the manifest, join several streams into one, and pin down empty output,
// trailing bytes and the output limit.
class ReferenceStream : public ::testing::TestWithParam<QString> {};

TEST_P(ReferenceStream, DecodesToItsInputInBothModes)
{
    const QByteArray packed = fixture(GetParam() + QStringLiteral(".lzfse"));
    const QByteArray expected = fixture(GetParam() + QStringLiteral(".bin"));
    for (DecodeMode mode : {DecodeMode::Lenient, DecodeMode::Strict}) {
        const std::optional<QByteArray> out = decode(packed, mode);
        ASSERT_TRUE(out.has_value()) << "mode " << int(mode);
        // The size check reports both numbers on a mismatch; the content check below reports only
        // true or false, which keeps large fixtures out of the log.
        EXPECT_EQ(out->size(), expected.size());
        EXPECT_TRUE(*out == expected) << "mode " << int(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceStream, ::testing::ValuesIn(test::fixtureCases()),
                         [](const auto &info) {
                             QString name = info.param;
                             // gtest does not allow hyphens in test names, so text-3k becomes
                             // text_3k. Two cases that differ only in - and _ would collide.
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

TEST(ReferenceStreams, CoverEveryBlockKindTheManifestLists)
{
    // The manifest records the block runs of each stream; the walker must see
    // the same, so the cases really exercise what their names promise.
    const QList<QByteArray> lines = fixture(QStringLiteral("MANIFEST.tsv")).trimmed().split('\n');
    // Guards against a manifest that is empty or badly split, with which the loop below would pass
    // without checking much. Row 0 is skipped as the heading.
    ASSERT_GT(lines.size(), 10);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].split('\t');
        ASSERT_GE(cols.size(), 5);
        const QString name = QString::fromUtf8(cols[0]);
        const std::vector<test::BlockInfo> blocks =
            test::walkBlocks(fixture(name + QStringLiteral(".lzfse")));
        QStringList runs;
        // Neighbouring blocks with the same magic fold into one entry, so bvx2, bvx2, bvx$ gives
        // "bvx2:2,bvx$:1". e moves at least one step past b, so the loop ends.
        for (size_t b = 0; b < blocks.size();) {
            size_t e = b;
            while (e < blocks.size() && blocks[e].magic == blocks[b].magic)
                ++e;
            runs << QStringLiteral("%1:%2").arg(QString::fromLatin1(blocks[b].magic)).arg(e - b);
            b = e;
        }
        EXPECT_EQ(runs.join(QLatin1Char(',')).toStdString(), cols[4].toStdString()) << name.toStdString();
    }
}

TEST(ReferenceStreams, EmptyResultIsSuccessNotFailure)
{
    // An empty result must be a set optional holding no bytes, because nullopt stands for failure.
    const std::optional<QByteArray> fromLibrary = decode(fixture(QStringLiteral("empty.lzfse")));
    ASSERT_TRUE(fromLibrary.has_value());
    EXPECT_TRUE(fromLibrary->isEmpty());

    const std::optional<QByteArray> bare = decode(QByteArrayLiteral("bvx$"), DecodeMode::Strict);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->isEmpty());
}

TEST(ReferenceStreams, JoinedStreamsOfEveryKindDecodeToTheJoinedInputs)
{
    // Dropping every end block but the last joins streams; distances stay
    // relative to the whole output and the previous distance restarts per
    // block, so the result is the inputs one after the other.
    const char *parts[] = {"text-3k", "one-byte", "text-4096", "random-64k-tight", "zeros-128k",
                           "lzvn-mix-3900", "repetitive-200k", "empty", "mixed-1_5m"};
    QByteArray joined, expected;
    for (const char *p : parts) {
        const QByteArray s = fixture(QLatin1String(p) + QStringLiteral(".lzfse"));
        // chopped(4) removes whatever the last four bytes are, so they have to be the end block.
        ASSERT_TRUE(s.endsWith("bvx$"));
        joined += s.chopped(4);
        expected += fixture(QLatin1String(p) + QStringLiteral(".bin"));
    }
    joined += "bvx$";
    for (DecodeMode mode : {DecodeMode::Lenient, DecodeMode::Strict}) {
        const std::optional<QByteArray> out = decode(joined, mode);
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(*out == expected);
    }
}

TEST(ReferenceStreams, BytesAfterTheEndBlockOnlyPassLeniently)
{
    const QByteArray s = fixture(QStringLiteral("text-3k.lzfse")) + "trailing";
    // Called without a mode, decode is lenient, which is why the trailing bytes pass here.
    const std::optional<QByteArray> lenient = decode(s);
    ASSERT_TRUE(lenient.has_value());
    EXPECT_TRUE(*lenient == fixture(QStringLiteral("text-3k.bin")));
    EXPECT_FALSE(decode(s, DecodeMode::Strict).has_value());
}

TEST(ReferenceStreams, OutputLimitIsExactAndCoversEveryBlockKind)
{
    struct Case {
        const char *name;
        qsizetype size;
    };
    // zeros-128k expands 590 times from one LZFSE block; text-3k is LZVN;
    // random-64k-tight is raw.
    for (Case c : {Case{"zeros-128k", 131072}, Case{"text-3k", 3000}, Case{"random-64k-tight", 65536},
                   Case{"mixed-1_5m", 1500000}}) {
        // The sizes in the table are the exact decoded lengths and must change along with the
        // fixtures. For text-3k a limit of 3000 passes and 2999 fails in both modes, so output is
        // refused and not cut off at the limit.
        const QByteArray s = fixture(QLatin1String(c.name) + QStringLiteral(".lzfse"));
        EXPECT_TRUE(decode(s, DecodeMode::Strict, c.size).has_value()) << c.name;
        EXPECT_FALSE(decode(s, DecodeMode::Lenient, c.size - 1).has_value()) << c.name;
        EXPECT_FALSE(decode(s, DecodeMode::Strict, c.size - 1).has_value()) << c.name;
    }
}

} // namespace
} // namespace mt::lzfse
