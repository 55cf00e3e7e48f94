// Looks inside a stored exception_ptr for an error of one type, for outcome
// structs of tests that keep what a task ended with.
//
//   if (const auto e = mt::test::errorAs<MarblethorneError>(outcome->error))
//       EXPECT_EQ(e->detail(), "...");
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

} // namespace mt::test
