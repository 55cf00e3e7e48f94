/*
 * Runs one rclone web configuration child per object and hands out a login address for it. start()
 * picks a port, makes fresh credentials, passes them to the child through its environment and
 * stores the child only once it has started. Each object's own mutex guards its child, port and
 * credentials, while a process-wide registry lets stopAll() reach the objects at quit. The port
 * probe and the web GUI address are process-wide overrides that start() reads under a separate
 * mutex.
 */
#include "rclone/RcloneWebConfigDaemon.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneExecutable.h"
#include "rclone/RcloneRunner.h"
#include "rclone/internal/RcloneChildProcess.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <set>

namespace mt {

namespace {

std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

// A function-local static is built inside the first daemon's constructor, so it also outlives
// daemon objects with static storage.
std::set<RcloneWebConfigDaemon *> &registry()
{
    static std::set<RcloneWebConfigDaemon *> r;
    return r;
}

// Guards both probeOverride() and fetchURLOverride().
std::mutex &probeMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::optional<int>()> &probeOverride()
{
    static std::function<std::optional<int>()> probe;
    return probe;
}

std::optional<QUrl> &fetchURLOverride()
{
    static std::optional<QUrl> url;
    return url;
}

std::optional<int> probePort()
{
    // The probe is copied under the lock and called after its release, so a slow probe holds up no
    // setter and may itself call one.
    std::function<std::optional<int>()> probe;
    {
        std::lock_guard lock(probeMutex());
        probe = probeOverride();
    }
    return probe ? probe() : RcloneWebConfigDaemon::findFreePort();
}

// Stops every daemon at quit, once per process.
void hookQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The post routine covers an application object that is destroyed without aboutToQuit, or
        // that does not exist yet at the first start. Running stopAll() twice does no harm,
        // because stop() returns early when there is no child.
        qAddPostRoutine(&RcloneWebConfigDaemon::stopAll);
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &RcloneWebConfigDaemon::stopAll,
                             Qt::DirectConnection);
    });
}

// `bytes` random bytes from the system's secure source, as lower-case hex.
QString randomHex(int bytes)
{
    // Each byte becomes two digits, so 8 bytes give 16 characters and a byte of 10 gives "0a".
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (char &c : raw)
        c = char(generator->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

} // namespace

RcloneWebConfigDaemon::RcloneWebConfigDaemon()
{
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

RcloneWebConfigDaemon::~RcloneWebConfigDaemon()
{
    // stop() releases m_lock before the registry is locked; stopAll() takes the registry first and
    // m_lock second, so nesting them here the other way round could deadlock.
    stop();
    std::lock_guard lock(registryMutex());
    registry().erase(this);
}

QUrl RcloneWebConfigDaemon::start()
{
    const std::optional<QString> rclonePath = RcloneExecutable::resolveRclonePath();
    if (!rclonePath)
        throw MarblethorneError::rcloneNotInstalled();
    hookQuit();

    // Held until the child has started or failed, so concurrent starts run one after the other and
    // the getters wait meanwhile.
    std::lock_guard lock(m_lock);
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon.reset();
    }
    // Cleared before anything below can throw, so a failed start leaves no credentials of the
    // previous child.
    m_user.clear();
    m_password.clear();
    m_port = probePort().value_or(kDefaultPort);

    const QString user = randomHex(8);
    const QString password = randomHex(24);
    internal::RcloneChildSpec spec;
    spec.program = *rclonePath;
    spec.arguments = RcloneCommands::rcd(m_port);
    spec.role = internal::RcloneChildRole::Daemon;
    // Whatever RCLONE_RC_* the user's environment holds could switch the
    // authentication off (RCLONE_RC_NO_AUTH), open the daemon to the network
    // (RCLONE_RC_ADDR) or serve files: the daemon gets only what it needs.
    spec.inheritedEnvironmentPrefixesDropped = {QStringLiteral("RCLONE_RC_")};
    spec.environmentAdditions = {{QStringLiteral("RCLONE_RC_USER"), user},
                                 {QStringLiteral("RCLONE_RC_PASS"), password}};
    if (const std::optional<QUrl> fetch = webGuiFetchURL())
        spec.environmentAdditions.append({QStringLiteral("RCLONE_RC_WEB_FETCH_URL"), fetch->toString()});
    auto daemon = internal::RcloneChildProcess::create(std::move(spec), {});
    if (const std::optional<QString> failure = daemon->startAndWait())
        throw RcloneStartError(*failure);

    m_daemon = std::move(daemon);
    m_user = user;
    m_password = password;
    return loginURL(m_port, user, password);
}

void RcloneWebConfigDaemon::stop()
{
    std::lock_guard lock(m_lock);
    if (!m_daemon)
        return;
    m_daemon->terminate();
    m_daemon.reset();
    m_user.clear();
    m_password.clear();
}

bool RcloneWebConfigDaemon::stopAndWait(std::chrono::milliseconds timeout)
{
    std::shared_ptr<internal::RcloneChildProcess> daemon;
    {
        std::lock_guard lock(m_lock);
        // Taking the child out under the lock lets the wait below run without it: other calls are
        // not blocked, and isRunning() is false at once.
        daemon = std::exchange(m_daemon, nullptr);
        m_user.clear();
        m_password.clear();
    }
    if (!daemon)
        return true;
    daemon->terminate();
    return daemon->waitForEnd(timeout);
}

int RcloneWebConfigDaemon::port() const
{
    std::lock_guard lock(m_lock);
    return m_port;
}

bool RcloneWebConfigDaemon::isRunning() const
{
    std::lock_guard lock(m_lock);
    return m_daemon != nullptr;
}

qint64 RcloneWebConfigDaemon::processId() const
{
    std::lock_guard lock(m_lock);
    return m_daemon ? m_daemon->processId() : 0;
}

QString RcloneWebConfigDaemon::user() const
{
    std::lock_guard lock(m_lock);
    return m_user;
}

QString RcloneWebConfigDaemon::password() const
{
    std::lock_guard lock(m_lock);
    return m_password;
}

void RcloneWebConfigDaemon::stopAll()
{
    // Holding the registry for the whole loop keeps a destructor on another thread from finishing
    // while its object is being stopped.
    std::lock_guard lock(registryMutex());
    for (RcloneWebConfigDaemon *daemon : registry())
        daemon->stop();
}

std::optional<int> RcloneWebConfigDaemon::findFreePort()
{
    // SOCK_CLOEXEC keeps a child program started meanwhile on another thread from inheriting the
    // socket and holding the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose; getsockname() below reads back its choice.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    socklen_t length = sizeof address;
    const bool named = ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    if (!named)
        return std::nullopt;
    return int(ntohs(address.sin_port));
}

QUrl RcloneWebConfigDaemon::loginURL(int port, const QString &user, const QString &password)
{
    // For example, "ab" and "cd" give "ab:cd", in base64 "YWI6Y2Q=", and in the query
    // "YWI6Y2Q%3D". Without the percent-encoding, a "+" in the base64 could be read as a space.
    const QByteArray token = (user + QLatin1Char(':') + password).toUtf8().toBase64();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    url.setQuery(QStringLiteral("login_token=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(token))),
                 QUrl::StrictMode);
    return url;
}

void RcloneWebConfigDaemon::setWebGuiFetchURL(std::optional<QUrl> url)
{
    std::lock_guard lock(probeMutex());
    fetchURLOverride() = std::move(url);
}

std::optional<QUrl> RcloneWebConfigDaemon::webGuiFetchURL()
{
    std::lock_guard lock(probeMutex());
    return fetchURLOverride();
}

void RcloneWebConfigDaemon::setPortProbeForTesting(std::function<std::optional<int>()> probe)
{
    std::lock_guard lock(probeMutex());
    probeOverride() = std::move(probe);
}

} // namespace mt
