// Per-user preferences ("user defaults"): small values under fixed keys, such as
// "Marblethorne.localScanPath.v1." + remote ID. Backed by QSettings in the
// user's configuration folder ($XDG_CONFIG_HOME/Marblethorne/Marblethorne.conf).
//
//   auto &d = mt::UserDefaults::standard();
//   d.setString("Marblethorne.gcsScanBucket." + id, "photos");
//   QString bucket = d.string("Marblethorne.gcsScanBucket." + id);
//
// Keys are stored exactly as given; values are plain strings or booleans.
// Safe to call from any thread (QSettings is reentrant and this wrapper locks).
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace mt {

class UserDefaults {
public:
    // A store backed by the given INI file.
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The process's store for the configuration folder in force now
    // ($XDG_CONFIG_HOME or ~/.config), created on first use.
    static UserDefaults &standard();

    std::optional<QString> string(const QString &key) const;
    void setString(const QString &key, const QString &value);
    bool boolValue(const QString &key) const;   // false when absent
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    void sync();

    QString filePath() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace mt
