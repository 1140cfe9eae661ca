// Work handed to the machine's second core while this thread goes on: the
// parse ahead, the pictures decoded beside a parse, the second half of a
// long run of faces. One pattern for all of them: the work starts at once on
// a thread of its own, checks a cancel flag between its steps, hands over
// its result (or its exception) once, and is waited for before its owner goes.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace quorvel {

template <typename Result>
class SecondCoreTask {
public:
    using Work = std::function<Result(const std::atomic<bool>& cancelled)>;

    // No work.
    SecondCoreTask() = default;

    // Starts `work` on a thread of its own. When no thread can be had, the
    // work runs on the thread that asks for its result, at that time.
    explicit SecondCoreTask(Work work) : state(std::make_shared<State>()) {
        try {
            // The flag lives as long as the state, which outlives the work:
            // the destructor waits for it.
            const std::atomic<bool>* cancelled = &state->cancelled;
            state->result = std::async(std::launch::async, [cancelled, work]() { return work(*cancelled); });
        } catch (const std::system_error&) {
            state->inline_ = std::move(work);
        }
    }

    SecondCoreTask(SecondCoreTask&&) noexcept = default;
    SecondCoreTask& operator=(SecondCoreTask&& other) noexcept {
        SecondCoreTask gone(std::move(*this)); // the task replaced is stopped and waited for
        state = std::move(other.state);
        return *this;
    }
    SecondCoreTask(const SecondCoreTask&) = delete;
    SecondCoreTask& operator=(const SecondCoreTask&) = delete;

    // Asks the work to stop and waits for it.
    ~SecondCoreTask() {
        if (!state) return;
        cancel();
        if (state->result.valid()) state->result.wait();
    }

    // Whether the work runs on a thread of its own (not at get()).
    bool runsOnItsOwnThread() const { return state && !state->inline_ && state->result.valid(); }

    // Whether there is work whose result has not been taken.
    bool valid() const { return state && (state->result.valid() || state->inline_); }

    // Whether get() would hand over its result without waiting: the work is
    // done, or runs at get() for want of a thread.
    bool ready() const {
        if (!state) return false;
        if (state->inline_) return true;
        return state->result.valid() &&
               state->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Waits at most `timeout` for the work; whether it is done (or runs at
    // get() for want of a thread).
    bool waitFor(std::chrono::milliseconds timeout) const {
        if (state->inline_) return true;
        return state->result.wait_for(timeout) == std::future_status::ready;
    }

    // Asks the work to stop after the step under way; its result is then
    // whatever it made of the cancel.
    void cancel() {
        if (state) state->cancelled = true;
    }

    // Waits for the work and hands over its result, or throws what it threw.
    // Only once.
    Result get() {
        if (state->inline_) {
            Work work = std::move(*state->inline_);
            state->inline_.reset();
            return work(state->cancelled);
        }
        return state->result.get();
    }

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::future<Result> result;
        std::optional<Work> inline_;
    };
    std::shared_ptr<State> state;
};

} // namespace quorvel
