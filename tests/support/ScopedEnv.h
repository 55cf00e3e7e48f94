// Sets (or removes) environment variables for one test and restores them
// afterwards. Children started meanwhile inherit the changed environment.
//
//   mt::test::ScopedEnv env;
//   env.set("RCLONE_DRIVE_TOKEN_URL", "http://127.0.0.1:4711/token");
//   env.unset("BROWSER");
#pragma once

#include <QByteArray>

#include <map>
#include <optional>
#include <string>

namespace mt::test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char *name)
    {
        if (m_saved.count(name))
            return;
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// The fake rclone (FakeRclone.h) is a python3 script found through PATH: the
// system's interpreter starts fastest (a version-manager shim in front of it
// costs a shell per run).
inline void preferSystemPython(ScopedEnv &env)
{
    env.set("PATH", "/usr/bin:" + qgetenv("PATH"));
}

} // namespace mt::test
