// libFuzzer target for the binary property-list codec: arbitrary bytes through the reader's
// accessors and value conversion; whatever reads as a value is written again, and the
// written file must read back to the same value and write to the same bytes.
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/BinaryPlistWriter.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace mt;

namespace {

// The number of nodes of the value with shared containers counted at every use, up to
// limit: comparing two values walks them that way, and a small file with much sharing
// stands for an astronomically large tree.
std::size_t expandedSize(const PlistValue& v, std::size_t limit)
{
    std::size_t n = 0;
    std::vector<const PlistValue*> pending{&v};
    while (!pending.empty() && n < limit) {
        const PlistValue* p = pending.back();
        pending.pop_back();
        ++n;
        if (const PlistValue::Array* a = p->asArray()) {
            for (const PlistValue& c : *a)
                pending.push_back(&c);
        } else if (const PlistValue::Dict* d = p->asDict()) {
            for (const PlistValue::DictEntry& e : *d)
                pending.push_back(&e.second);
        }
    }
    return n;
}

void exerciseAccessors(const BinaryPlistReader& r)
{
    const quint64 count = std::min<quint64>(r.objectCount(), 256);
    for (quint64 i = 0; i < count; ++i) {
        (void)r.type(i);
        (void)r.boolean(i);
        (void)r.integer(i);
        (void)r.unsignedInteger(i);
        (void)r.real(i);
        (void)r.date(i);
        (void)r.data(i);
        (void)r.string(i);
        (void)r.dictValue(i, u"nm");
        if (const std::optional<PlistRefs> refs = r.arrayElements(i)) {
            for (quint64 j = 0; j < std::min<quint64>(refs->count(), 64); ++j)
                (void)r.string(refs->at(j));
            (void)r.string(refs->at(refs->count()));
        }
        if (const std::optional<PlistDictRefs> entries = r.dictEntries(i)) {
            for (quint64 j = 0; j < std::min<quint64>(entries->keys.count(), 64); ++j) {
                (void)r.string(entries->keys.at(j));
                (void)r.integer(entries->values.at(j));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<BinaryPlistReader> reader = BinaryPlistReader::open(bytes);
    if (!reader)
        return 0;
    exerciseAccessors(*reader);
    const std::optional<PlistValue> value = reader->toValue(reader->topObject());
    if (!value)
        return 0;

    // Anything the reader accepts, the writer must be able to write.
    BinaryPlistError error = BinaryPlistError::None;
    const std::optional<QByteArray> written = BinaryPlistWriter::write(*value, &error);
    if (!written)
        std::abort();
    const std::optional<PlistValue> again = BinaryPlistReader::parse(*written, &error);
    if (!again)
        std::abort();
    const std::optional<QByteArray> rewritten = BinaryPlistWriter::write(*again, &error);
    if (!rewritten || *rewritten != *written)
        std::abort();
    constexpr std::size_t kCompareLimit = 100000;
    if (expandedSize(*value, kCompareLimit) < kCompareLimit && !(*again == *value))
        std::abort();
    return 0;
}
