/*
 * Runs numbered jobs on the calling thread and on helpers that sleep between runs. Run publishes
 * the jobs under the mutex and wakes the helpers; all then claim indices under the lock and run
 * them unlocked. The counters serve one run, so calls to Run must not overlap.
 */
#include "d3d8/ref/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace d3d8::detail {

// What the caller and the helpers share: the jobs of the current Run, taken in order.
struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    const std::function<void(int)>* job = nullptr;
    int jobs = 0, next = 0, unfinished = 0;
    bool stop = false;

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || next < jobs; });
            if (stop) return;
            const int k = next++;
            const std::function<void(int)>* current = job;
            lock.unlock();
            (*current)(k);
            lock.lock();
            // Only helpers notify: the caller, the sole waiter on done, counts its own jobs before
            // it waits.
            if (--unfinished == 0) done.notify_one();
        }
    }
};

WorkerPool::WorkerPool(int helpers) : shared_(std::make_unique<Shared>()) {
    Shared* shared = shared_.get();
    for (int k = 0; k < helpers; ++k) shared->threads.emplace_back([shared] { shared->Loop(); });
}

WorkerPool::~WorkerPool() {
    {
        // Holding the mutex keeps a helper from missing the wake between its check of stop and its
        // sleep.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    for (std::thread& t : shared_->threads) t.join();
}

void WorkerPool::Run(int jobs, const std::function<void(int)>& job) {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.job = &job;
        s.jobs = jobs;
        s.next = 0;
        s.unfinished = jobs;
    }
    s.wake.notify_all();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (s.next < s.jobs) {
        const int k = s.next++;
        lock.unlock();
        job(k);
        lock.lock();
        --s.unfinished;
    }
    // Claimed is not finished: with three jobs, next can be 3 while a helper still runs job 2.
    s.done.wait(lock, [&s] { return s.unfinished == 0; });
    s.job = nullptr;
}

int WorkerPool::MaxThreads() {
    return 64;
}

int WorkerPool::Cores() {
    // hardware_concurrency may return 0, hence the lower bound.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(MaxThreads())));
}

} // namespace d3d8::detail
