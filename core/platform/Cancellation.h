// Cooperative cancellation passed explicitly down provider, runner and scanner
// calls. A `CancellationSource` belongs to whoever may cancel (a load task, a
// flow); everything below it receives a copyable `CancellationToken`.
//
//   CancellationSource source;
//   auto reg = source.token().onCancel([&] { child.terminate(); });
//   source.cancel();                       // runs the handler once
//   source.token().throwIfCancelled();     // throws CancellationError
//
// A handler registered on a token that is already cancelled runs at once, on the
// registering thread, so there is no window in which a cancel can be missed.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace mt {

// Thrown by an operation that stopped because its token was cancelled. Callers
// treat it as silent: it is never turned into a user message.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

// Whether a caught failure is a CancellationError.
inline bool isCancellationError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

class CancellationRegistration;

class CancellationToken {
public:
    // A token that is never cancelled.
    CancellationToken() = default;

    bool isCancelled() const noexcept { return m_token.stop_requested(); }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancellationError();
    }

    // Runs `handler` once when the token is cancelled (at once if it already is).
    // The handler is unregistered when the returned object is destroyed; the
    // destructor waits for a handler that is running on another thread.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> handler) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : m_token(std::move(token)) {}
    std::stop_token m_token;
};

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration &&) noexcept = default;
    CancellationRegistration &operator=(CancellationRegistration &&) noexcept = default;
    void reset() { m_callback.reset(); }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    std::unique_ptr<Callback> m_callback;
};

class CancellationSource {
public:
    CancellationSource() = default;
    CancellationToken token() const { return CancellationToken(m_source.get_token()); }
    void cancel() noexcept { m_source.request_stop(); }
    bool isCancelled() const noexcept { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
};

inline CancellationRegistration CancellationToken::onCancel(std::function<void()> handler) const
{
    CancellationRegistration reg;
    reg.m_callback = std::make_unique<CancellationRegistration::Callback>(m_token, std::move(handler));
    return reg;
}

} // namespace mt
