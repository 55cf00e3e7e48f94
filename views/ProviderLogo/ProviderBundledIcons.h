// Finds and decodes the logo image of an rclone type ("drive", "s3", ...), a
// PNG named after the type, and keeps every decoded image for the life of the
// process. Two places are searched, in this order: the views' resources (":/",
// where the build puts ProviderIcons/), then the installed share folder beside
// the executable ("<prefix>/share/marblethorne"); in each, the top level first,
// then "ProviderIcons/".
//
//   QImage logo = mt::ProviderBundledIcons::shared().image(provider->rcloneType());
//   if (logo.isNull()) ... draw the fallback symbol ...
//   // tests: their own roots and cache
//   mt::ProviderBundledIcons icons({tmp.path("views"), tmp.path("app")});
//
// The type is used exactly as given (no trimming, no case change), and only
// when it is a plain name of letters, digits, "_" and "-": anything else (a
// type from a configuration file like "../x") is never part of a path and has
// no image. Types without an image are looked up again each time (a file may
// appear); an image that does not decode is not cached either.
// Thread-safe.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace mt {

class ProviderBundledIcons {
public:
    struct Roots {
        // The views' resource folder (":/" in the application).
        QString viewsResources;
        // The application's installed share folder; empty when there is none.
        QString appResources;
    };

    // ":/" and the share folder of the running executable's prefix.
    static Roots defaultRoots();
    // The process-wide instance over the default roots.
    static ProviderBundledIcons &shared();

    explicit ProviderBundledIcons(Roots roots);

    // Whether `rcloneType` may be used in a file name.
    static bool isUsableTypeName(const QString &rcloneType);

    // Every path the lookup tests for the type, in order (empty for an
    // unusable type name).
    QStringList candidatePaths(const QString &rcloneType) const;

    // The first candidate that exists.
    std::optional<QString> pngPath(const QString &rcloneType) const;

    // The decoded image, from the cache or the file; null when there is no
    // usable file.
    QImage image(const QString &rcloneType);

    // How many images the cache holds (tests).
    int cachedCount() const;

private:
    Roots roots_;
    mutable QMutex mutex_;
    QHash<QString, QImage> cache_;
};

} // namespace mt
