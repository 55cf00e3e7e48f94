#include "platform/UserDefaults.h"

#include <QSettings>
#include <QStandardPaths>

#include <map>

namespace mt {

namespace {

// QSettings reads "/" and "\" in a key as group separators, so the keys of the
// remotes "a/b" and "a\b" (rclone lists such names from a hand-edited file)
// would land in one entry. Those two characters, and "%" to keep the mapping
// one-to-one, are stored percent-encoded; every other key is stored as it is.
QString storedKey(const QString &key)
{
    if (!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')) && !key.contains(QLatin1Char('%')))
        return key;
    QString out;
    out.reserve(key.size() + 8);
    for (const QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    // One store per configuration folder. The folder never changes in the app;
    // tests move it (a new sandbox per test) and must not write into a folder an
    // earlier test already removed. Stores are kept for the life of the process,
    // so references handed out stay valid.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<UserDefaults>> stores;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Marblethorne/Marblethorne.conf");
    std::lock_guard lock(mutex);
    auto &slot = stores[path];
    if (!slot)
        slot = std::make_unique<UserDefaults>(path);
    return *slot;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const QVariant v = m_settings->value(storedKey(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(storedKey(key), value);
}

bool UserDefaults::boolValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(storedKey(key), false).toBool();
}

void UserDefaults::setBool(const QString &key, bool value)
{
    std::lock_guard lock(m_mutex);
    m_settings->setValue(storedKey(key), value);
}

void UserDefaults::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(storedKey(key));
}

void UserDefaults::sync()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

} // namespace mt
