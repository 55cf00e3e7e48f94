/*
 * Turns an rclone type into a decoded PNG: image() tries the cache, then pngPath() tests the
 * candidate paths, then the file is decoded and stored. The name check in candidatePaths() comes
 * before a path is built. The mutex guards the cache alone; the roots do not change after
 * construction, so the file search runs without it.
 */
#include "ProviderLogo/ProviderBundledIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QRegularExpression>

namespace mt {

namespace {

QString joined(const QString &folder, const QString &relative)
{
    // The resource root ":/" already ends in a slash, and a second one is not added.
    if (folder.endsWith(QLatin1Char('/')))
        return folder + relative;
    return folder + QLatin1Char('/') + relative;
}

} // namespace

ProviderBundledIcons::Roots ProviderBundledIcons::defaultRoots()
{
    QString share;
    // applicationDirPath() needs the application object. Without one the share root stays empty
    // and candidatePaths() skips it.
    if (QCoreApplication::instance()) {
        share = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/../share/marblethorne"));
    }
    return {QStringLiteral(":/"), share};
}

ProviderBundledIcons &ProviderBundledIcons::shared()
{
    // The roots are fixed by the first call, so the share folder is searched only if the
    // application object exists by then.
    static ProviderBundledIcons instance(defaultRoots());
    return instance;
}

ProviderBundledIcons::ProviderBundledIcons(Roots roots) : roots_(std::move(roots)) {}

bool ProviderBundledIcons::isUsableTypeName(const QString &rcloneType)
{
    // Anchored because match() otherwise accepts a matching piece, so "../x" would pass on its
    // "x". The "+" refuses an empty name.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    return plain.match(rcloneType).hasMatch();
}

QStringList ProviderBundledIcons::candidatePaths(const QString &rcloneType) const
{
    if (!isUsableTypeName(rcloneType))
        return {};
    const QString file = rcloneType + QStringLiteral(".png");
    const QString inFolder = QStringLiteral("ProviderIcons/") + file;
    QStringList paths;
    for (const QString &root : {roots_.viewsResources, roots_.appResources}) {
        if (root.isEmpty())
            continue;
        // For "s3" under ":/" this adds ":/s3.png" and then ":/ProviderIcons/s3.png".
        paths << joined(root, file) << joined(root, inFolder);
    }
    return paths;
}

std::optional<QString> ProviderBundledIcons::pngPath(const QString &rcloneType) const
{
    for (const QString &path : candidatePaths(rcloneType)) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QImage ProviderBundledIcons::image(const QString &rcloneType)
{
    {
        // The lock covers just the lookup, so reading and decoding a file does not hold up other
        // threads.
        QMutexLocker lock(&mutex_);
        const auto it = cache_.constFind(rcloneType);
        if (it != cache_.constEnd())
            return *it;
    }
    const std::optional<QString> path = pngPath(rcloneType);
    if (!path)
        return {};
    QImageReader reader(*path, "png");
    QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    // Two threads may both miss and decode the same type; the later insert then simply replaces
    // the earlier entry.
    QMutexLocker lock(&mutex_);
    cache_.insert(rcloneType, decoded);
    return decoded;
}

int ProviderBundledIcons::cachedCount() const
{
    QMutexLocker lock(&mutex_);
    return int(cache_.size());
}

} // namespace mt
