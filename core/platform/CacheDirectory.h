// Where scan caches live: the folder "Marblethorne" in the user's cache
// directory ($XDG_CACHE_HOME, else ~/.cache).
#pragma once

#include <QString>

namespace mt {

// The absolute path of the cache folder, or an empty string when the system
// reports no cache directory for the user. Does not create the folder.
QString cacheDirectoryPath();

} // namespace mt
