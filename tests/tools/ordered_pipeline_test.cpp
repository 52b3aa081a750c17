// The ordered pipeline of export and sheet: items made in order on the calling thread, worked on
// by several threads, taken back in the order made; a bounded number under way; a failure to
// make or to take ends the run the way a command expects.
#include "tools/commands/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OrderedPipeline, TakesEveryOutputInOrderWithABoundedNumberUnderWay) {
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        constexpr int64_t kCount = 400;
        int64_t made = 0;
        int64_t taken = 0;
        int64_t mostUnderWay = 0;
        std::mutex idsLock;
        std::set<std::thread::id> workers;
        const int status = RunOrderedPipeline<int64_t, int64_t>(
            jobs, kCount,
            [&](int64_t k, int64_t* item) {
                EXPECT_EQ(k, made);
                *item = k;
                ++made;
                mostUnderWay = std::max(mostUnderWay, made - taken);
                return 0;
            },
            [&](int64_t& item) {
                {
                    std::lock_guard<std::mutex> held(idsLock);
                    workers.insert(std::this_thread::get_id());
                }
                // Later items finish sooner, so that outputs are ready out of order.
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (item % 7)));
                return item * item;
            },
            [&](int64_t k, int64_t& output) {
                EXPECT_EQ(k, taken);
                EXPECT_EQ(output, k * k);
                ++taken;
                return 0;
            });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(made, kCount);
        EXPECT_EQ(taken, kCount);
        EXPECT_LE(mostUnderWay, 2 * jobs);
        if (jobs > 1) {
            EXPECT_GT(workers.size(), 1u);
        } else {
            EXPECT_EQ(workers.size(), 1u);
        }
    }
}

TEST(OrderedPipeline, AFailureToMakeTakesWhatWasMadeAndAFailureToTakeStops) {
    const struct {
        const char* name;
        int64_t makeFailsAt;  // -1: never
        int64_t takeFailsAt;
        int status;
        int64_t taken;
    } cases[] = {
        {"make fails", 10, -1, 7, 10},
        {"make fails first", 0, -1, 7, 0},
        {"take fails", -1, 5, 9, 5},
        {"take fails on the last", -1, 39, 9, 39},
    };
    for (const int jobs : {1, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            int64_t taken = 0;
            std::atomic<int64_t> worked{0};
            const int status = RunOrderedPipeline<int64_t, int64_t>(
                jobs, 40,
                [&](int64_t k, int64_t* item) {
                    *item = k;
                    return k == c.makeFailsAt ? 7 : 0;
                },
                [&](int64_t& item) {
                    EXPECT_TRUE(c.makeFailsAt < 0 || item < c.makeFailsAt);
                    ++worked;
                    return item;
                },
                [&](int64_t k, int64_t& output) {
                    EXPECT_EQ(output, k);
                    if (k == c.takeFailsAt) return 9;
                    ++taken;
                    return 0;
                });
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(taken, c.taken);
            if (c.makeFailsAt >= 0) {
                EXPECT_EQ(worked.load(), c.makeFailsAt);
            }
        }
    }
}

// An exception on a worker (std::bad_alloc for a huge page, a failed encoder) reaches the caller
// as it does with one job, after the outputs before it were taken; none after it is taken.
TEST(OrderedPipeline, AnExceptionFromWorkReachesTheCaller) {
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        int64_t taken = 0;
        std::string caught;
        try {
            RunOrderedPipeline<int64_t, int64_t>(
                jobs, 40,
                [](int64_t k, int64_t* item) {
                    *item = k;
                    return 0;
                },
                [](int64_t& item) -> int64_t {
                    if (item == 12) throw std::runtime_error("page 12");
                    return item;
                },
                [&](int64_t k, int64_t& output) {
                    EXPECT_EQ(output, k);
                    ++taken;
                    return 0;
                });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        EXPECT_EQ(caught, "page 12");
        EXPECT_EQ(taken, 12);
    }
}

}  // namespace
