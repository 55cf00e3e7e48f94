// File names as the kernel stores them (bytes) and as the rest of the program
// holds them (text). Linux names are arbitrary bytes; most are UTF-8, but a name
// written by an old program or copied from another system may not be. Such a
// name must still reach the tree, the cache and back to the file system
// unchanged, so the mapping is lossless in both directions:
//
//   - valid UTF-8 sequences become the characters they encode;
//   - every byte that is not part of a valid sequence becomes the lone
//     surrogate U+DC80 + byte (U+DC80..U+DCFF);
//   - going back, each such surrogate becomes its byte again.
//
//   QString name = NativeFileName::toText(QByteArrayView("caf\xe9"));  // "caf" U+DCE9
//   QByteArray bytes = NativeFileName::toBytes(name);                   // "caf\xe9" again
//
// Every byte string survives toBytes(toText(b)) == b. Texts that did not come
// from toText may hold surrogates that stand for no byte (a lone high surrogate,
// or a low one below U+DC80); toBytes writes U+FFFD's UTF-8 for those, since no
// file name can contain them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace mt::NativeFileName {

QString toText(QByteArrayView bytes);
QByteArray toBytes(QStringView text);
// Appends toBytes(text) to `out` (for building paths without temporaries).
void appendBytes(QStringView text, QByteArray &out);

} // namespace mt::NativeFileName
