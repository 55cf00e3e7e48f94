// Looks inside a stored exception_ptr for an error of one type, for outcome
// structs of tests that keep what a task ended with; or runs a call and keeps
// the error of that type it throws.
//
//   if (const auto e = mt::test::errorAs<MarblethorneError>(outcome->error))
//       EXPECT_EQ(e->detail(), "...");
//   const auto e = mt::test::errorThrownBy<MarblethorneError>([&] { readConfig(); });
#pragma once

#include <exception>
#include <optional>

namespace mt::test {

// A copy of the stored error when it is an E (or derives from one), else nothing.
template <typename E>
std::optional<E> errorAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// A copy of the E that `f` throws, or nothing when it returns. Errors of other
// types pass through.
template <typename E, typename F>
std::optional<E> errorThrownBy(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace mt::test
