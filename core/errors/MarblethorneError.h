// The core's own failures, thrown as exceptions and turned into user messages
// by ScanErrorInfo. Each case carries the payload its description needs.
//
//   throw mt::MarblethorneError::scanFailed(remoteName, stderrText);
//   catch (const mt::MarblethorneError &e) { if (e.kind() == Kind::ScanFailed) ... }
//
// what() returns the UTF-8 of errorDescription().
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace mt {

class MarblethorneError : public std::exception {
public:
    enum class Kind {
        RemoteNotConfigured,  // remote
        ScanFailed,           // remote label, underlying message
        ParseError,           // the text that failed to parse
        RcloneNotInstalled,
    };

    static MarblethorneError remoteNotConfigured(const QString &remote);
    static MarblethorneError scanFailed(const QString &remote, const QString &underlying);
    static MarblethorneError parseError(const QString &line);
    static MarblethorneError rcloneNotInstalled();

    Kind kind() const noexcept { return m_kind; }
    // The remote name (RemoteNotConfigured) or label (ScanFailed); empty otherwise.
    const QString &remote() const noexcept { return m_remote; }
    // The underlying message (ScanFailed) or unparsable text (ParseError).
    const QString &detail() const noexcept { return m_detail; }

    // The user-facing description of the case.
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const MarblethorneError &other) const
    {
        return m_kind == other.m_kind && m_remote == other.m_remote && m_detail == other.m_detail;
    }

private:
    MarblethorneError(Kind kind, QString remote, QString detail);
    Kind m_kind;
    QString m_remote;
    QString m_detail;
    QByteArray m_what;
};

} // namespace mt
