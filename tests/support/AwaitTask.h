// Waits for a QCoro task in a test and gives its result or rethrows its
// exception. (QCoro::waitFor never returns when the task throws: its helper
// coroutine dies with the exception before it can quit the event loop.)
//
//   const auto remotes = mt::test::awaitTask(mt::RcloneConfig::remotesFromConfig({}));
//   EXPECT_THROW(mt::test::awaitTask(failingTask()), mt::MarblethorneError);
//
// The event loop runs while waiting. A task still running after `timeout`
// fails the test and throws std::runtime_error.
#pragma once

#include "support/EventLoop.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace mt::test {

namespace detail {

template <typename T>
struct AwaitState {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value = co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::awaitInto<T>(std::move(task), state);
    if (!spinUntil([&] { return state->done; }, timeout)) {
        ADD_FAILURE() << "task did not finish in time";
        throw std::runtime_error("task did not finish in time");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace mt::test
