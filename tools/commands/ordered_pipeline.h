// Pages made in order on one thread, worked on by several, and taken back in the order they were
// made: the decoding stays sequential (each page builds on the one before), the encoding of each
// page runs on every core, and what a command writes or reports comes out in page order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The --jobs default: the cores the system reports, at least one.
inline int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

constexpr int64_t kMaxJobs = 256;

// Runs, for the items 0 to count - 1:
// - make(k, &item) on the calling thread, in order;
// - work(item) -> Output on `jobs` worker threads (on the calling thread itself when jobs is 1);
// - take(k, output) on the calling thread, in order.
// make and take return a status, 0 to go on. At most 2 x jobs items are under way, so memory
// stays flat however many there are. When make fails, the items made before it are still worked
// and taken, then its status is returned; when take fails, nothing further is taken and its
// status is returned at once (the items still under way are finished and dropped). An exception
// from work reaches the caller as it would with one job: it is thrown again on the calling
// thread when its item's turn to be taken comes, once the workers are joined.
template <typename Item, typename Output>
int RunOrderedPipeline(int jobs, int64_t count, const std::function<int(int64_t, Item*)>& make,
                       const std::function<Output(Item&)>& work,
                       const std::function<int(int64_t, Output&)>& take) {
    if (jobs <= 1) {
        for (int64_t k = 0; k < count; ++k) {
            Item item;
            int status = make(k, &item);
            if (status != 0) return status;
            Output output = work(item);
            status = take(k, output);
            if (status != 0) return status;
        }
        return 0;
    }

    struct Slot {
        std::optional<Item> item;
        std::optional<Output> output;
        std::exception_ptr failure;  // what work threw instead of an output
    };
    const int64_t depth = 2 * static_cast<int64_t>(jobs);
    std::vector<Slot> slots(static_cast<size_t>(depth));
    std::mutex lock;
    std::condition_variable queued;  // an item waits for a worker, or the run ends
    std::condition_variable done;    // an output is ready
    std::deque<int64_t> waiting;
    bool ending = false;

    auto worker = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            queued.wait(held, [&] { return ending || !waiting.empty(); });
            if (waiting.empty()) return;
            const int64_t k = waiting.front();
            waiting.pop_front();
            Slot& slot = slots[static_cast<size_t>(k % depth)];
            Item item = std::move(*slot.item);
            slot.item.reset();
            held.unlock();
            std::optional<Output> output;
            std::exception_ptr failure;
            try {
                output.emplace(work(item));
            } catch (...) {
                failure = std::current_exception();
            }
            held.lock();
            if (failure) {
                slot.failure = failure;
            } else {
                slot.output.emplace(std::move(*output));
            }
            done.notify_all();
        }
    };
    std::vector<std::thread> workers;
    // However the run ends (a status, or an exception from make or take, such as a file found
    // replaced while it was read), the workers are told to end and joined before it returns.
    struct Joiner {
        std::vector<std::thread>& workers;
        std::mutex& lock;
        std::condition_variable& queued;
        bool& ending;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> held(lock);
                ending = true;
                queued.notify_all();
            }
            for (std::thread& t : workers) t.join();
        }
    } joiner{workers, lock, queued, ending};
    workers.reserve(static_cast<size_t>(jobs));
    for (int j = 0; j < jobs; ++j) workers.emplace_back(worker);

    int status = 0;
    int64_t made = 0;
    int64_t taken = 0;
    int64_t end = count;  // items that will be made: fewer once make fails
    int madeStatus = 0;
    while (taken < end) {
        if (made < end && made - taken < depth) {
            Item item;
            const int s = make(made, &item);
            if (s != 0) {
                madeStatus = s;
                end = made;
                continue;
            }
            std::lock_guard<std::mutex> held(lock);
            slots[static_cast<size_t>(made % depth)].item.emplace(std::move(item));
            waiting.push_back(made);
            ++made;
            queued.notify_one();
            continue;
        }
        std::optional<Output> output;
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> held(lock);
            Slot& slot = slots[static_cast<size_t>(taken % depth)];
            done.wait(held, [&] { return slot.output.has_value() || slot.failure != nullptr; });
            output.swap(slot.output);
            std::swap(failure, slot.failure);
        }
        // The joiner ends the workers on the way out.
        if (failure) std::rethrow_exception(failure);
        status = take(taken, *output);
        if (status != 0) break;
        ++taken;
    }
    if (status != 0) return status;
    return madeStatus;
}
