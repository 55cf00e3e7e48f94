/*
 * Builds the core's exceptions: each factory fills the payload slots its kind uses and leaves the
 * others empty, and the one constructor words the message from them and keeps its UTF-8 bytes.
 */
#include "errors/MarblethorneError.h"

namespace mt {

MarblethorneError::MarblethorneError(Kind kind, QString remote, QString detail)
    : m_kind(kind), m_remote(std::move(remote)), m_detail(std::move(detail))
{
    // Has to follow the member initializers, because errorDescription() reads them. Storing the
    // bytes lets the noexcept what() return a pointer that stays valid as long as this object is
    // neither changed nor destroyed.
    m_what = errorDescription().toUtf8();
}

MarblethorneError MarblethorneError::remoteNotConfigured(const QString &remote)
{
    return MarblethorneError(Kind::RemoteNotConfigured, remote, {});
}

MarblethorneError MarblethorneError::scanFailed(const QString &remote, const QString &underlying)
{
    return MarblethorneError(Kind::ScanFailed, remote, underlying);
}

MarblethorneError MarblethorneError::parseError(const QString &line)
{
    return MarblethorneError(Kind::ParseError, {}, line);
}

MarblethorneError MarblethorneError::rcloneNotInstalled()
{
    return MarblethorneError(Kind::RcloneNotInstalled, {}, {});
}

QString MarblethorneError::errorDescription() const
{
    switch (m_kind) {
    case Kind::RemoteNotConfigured:
        return QStringLiteral("Account \"") + m_remote + QStringLiteral("\" is not set up yet.");
    case Kind::ScanFailed:
        // scanFailed("Work", "timeout") reads: Could not read "Work": timeout
        return QStringLiteral("Could not read \"") + m_remote + QStringLiteral("\": ") + m_detail;
    case Kind::ParseError:
        return QStringLiteral("Could not read cloud listing data: ") + m_detail;
    case Kind::RcloneNotInstalled:
        return QStringLiteral("The cloud sync tool is not installed. Install it "
                              "(for example: sudo apt install rclone) and try again.");
    }
    // Reached only when m_kind holds none of the enumerators.
    return {};
}

} // namespace mt
