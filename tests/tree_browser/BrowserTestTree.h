// A small tree for the browser tests, linked like a scanned one:
//
//   root
//   ├── Photos/ 6000      ├── big.jpg 4000, small.jpg 2000
//   ├── Music/  3000      └── album/ 3000 ── track.mp3 3000
//   ├── Empty/     0
//   └── notes.txt  10
#pragma once

#include "../tree_view/ColumnTestTree.h"

namespace mt::test {

struct BrowserTree {
    FileNodePtr bigJpg = file(QStringLiteral("big.jpg"), 4000);
    FileNodePtr smallJpg = file(QStringLiteral("small.jpg"), 2000);
    FileNodePtr photos = folder(QStringLiteral("Photos"), 6000, {bigJpg, smallJpg});
    FileNodePtr track = file(QStringLiteral("track.mp3"), 3000);
    FileNodePtr album = folder(QStringLiteral("album"), 3000, {track});
    FileNodePtr music = folder(QStringLiteral("Music"), 3000, {album});
    FileNodePtr empty = folder(QStringLiteral("Empty"), 0);
    FileNodePtr notes = file(QStringLiteral("notes.txt"), 10);
    FileNodePtr root = folder(QStringLiteral("root"), 9010, {photos, music, notes, empty});
};

} // namespace mt::test
