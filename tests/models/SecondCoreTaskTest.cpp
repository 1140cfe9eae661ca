// The one way work goes to the second core: its result or its exception comes
// back once, a cancel reaches it, and its owner waits for it.
#include "model_loading/SecondCoreTask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvel {
namespace {

TEST(SecondCoreTask, HandsOverItsResultOrItsException) {
    SecondCoreTask<int> answer([](const std::atomic<bool>&) { return 42; });
    ASSERT_TRUE(answer.valid());
    EXPECT_EQ(answer.get(), 42);

    // The throw happens inside the work, but it must surface in get(), with its message intact.
    SecondCoreTask<int> failing([](const std::atomic<bool>&) -> int { throw std::runtime_error("no memory"); });
    try {
        (void)failing.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "no memory");
    }
    EXPECT_FALSE(SecondCoreTask<int>().valid());
}

TEST(SecondCoreTask, SaysWhenItsResultIsThereWithoutWaiting) {
    // Declared before the task, because the work reads it by reference and has to find it alive
    // until the task is gone.
    std::atomic<bool> release{false};
    SecondCoreTask<int> task([&](const std::atomic<bool>&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 5;
    });
    EXPECT_FALSE(task.ready()) << "the work is held";
    release = true;
    // The time limit turns a result that never arrives into a failed assertion instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task.ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(task.ready());
    EXPECT_EQ(task.get(), 5);
    EXPECT_FALSE(task.ready()) << "the result was taken";
    EXPECT_FALSE(SecondCoreTask<int>().ready());
}

// Work that runs until it is cancelled: counts its steps.
int stepsUntilCancelled(const std::atomic<bool>& cancelled, std::atomic<int>& steps) {
    // The flag is the only way out, so a cancel that never reached the work would hang the test
    // rather than fail it.
    while (!cancelled) {
        ++steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return steps;
}

TEST(SecondCoreTask, ACancelReachesTheWorkAndTheOwnerWaitsForIt) {
    struct Case {
        const char* name;
        bool dropInsteadOfGet; // the owner goes without taking the result
        bool replace;          // the owner moves another task in
    };
    for (const Case& c : {Case{"cancel then get", false, false}, Case{"dropped", true, false},
                          Case{"replaced", false, true}}) {
        SCOPED_TRACE(c.name);
        // Both live outside the inner block: the work writes to them until the task is destroyed,
        // and they are read after that.
        std::atomic<int> steps{0};
        std::atomic<bool> finished{false};
        {
            SecondCoreTask<int> task([&](const std::atomic<bool>& cancelled) {
                const int made = stepsUntilCancelled(cancelled, steps);
                // Set only once the loop has seen the cancel, so a true value shows that the work
                // ran to its end.
                finished = true;
                return made;
            });
            while (steps == 0) std::this_thread::yield();
            if (c.replace) {
                // The assignment itself has to cancel the old work and wait for it, as finished is
                // checked before the new result is fetched.
                task = SecondCoreTask<int>([](const std::atomic<bool>&) { return 7; });
                EXPECT_TRUE(finished) << "the task replaced was waited for";
                EXPECT_EQ(task.get(), 7);
            } else if (!c.dropInsteadOfGet) {
                task.cancel();
                // At least 1, since the spin above let nothing go on before the first step was
                // counted.
                EXPECT_GE(task.get(), 1);
            }
        }
        // In the dropped case neither branch ran, so the destructor alone must have cancelled and
        // waited.
        EXPECT_TRUE(finished) << "nothing of the work outlives its owner";
    }
}

} // namespace
} // namespace quorvel
