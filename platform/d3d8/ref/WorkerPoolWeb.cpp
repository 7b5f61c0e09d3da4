#include "d3d8/ref/WorkerPool.h"

#ifdef __EMSCRIPTEN_PTHREADS__

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <limits>
#include <thread>

#include <emscripten/threading.h>

// The threaded browser build (a cross-origin isolated page): helpers are web workers taken from
// emscripten's pool of ZARVO_WEB_THREAD_POOL, started with the page. The page's main thread may
// not sleep on a lock (the browser forbids it, and emscripten warns on the console), so the
// caller never waits on a condition: it takes jobs itself and spins until the last one taken by
// a helper is done. Helpers sleep on a futex between runs.
namespace d3d8::detail {

namespace {

using Job = std::function<void(int)>;

constexpr double kForever = std::numeric_limits<double>::infinity();

// What the caller and the helpers share. Helpers hold it too and are detached (joining them
// would block the main thread), so it lives until the last of them has seen the pool end.
struct Core {
    // A run's jobs, in one of two slots chosen by the run's number: the caller writes the next
    // run's jobs into the other slot, so a helper that read a run's number and was then held up
    // never reads the next run's jobs under it (its claim of a job of an ended run fails).
    struct Slot {
        std::atomic<const Job*> job{nullptr};
        std::atomic<int> jobs{0};
    };
    Slot slots[2];
    // The run's number in the high half, the next job to take in the low half. A job is taken
    // by moving the low half on from the value read, which fails once the run has changed.
    std::atomic<uint64_t> ticket{0};
    // Jobs of the current run done; the run ends when it reaches the run's count.
    std::atomic<int> finished{0};
    // Changed to wake the helpers: a new run, or the pool's end. A futex word.
    std::atomic<uint32_t> wake{0};
    std::atomic<bool> stop{false};

    // Takes and runs jobs of the current run until none is left.
    void TakeJobs() {
        uint64_t t = ticket.load();
        for (;;) {
            const Slot& slot = slots[(t >> 32) & 1];
            const int k = int(uint32_t(t));
            if (k >= slot.jobs.load()) return;
            if (ticket.compare_exchange_weak(t, t + 1)) {
                // Taken: the run cannot end (nor its slot change) before this job is counted.
                (*slot.job.load())(k);
                finished.fetch_add(1);
                t = ticket.load();
            }
        }
    }

    void Wake() {
        wake.fetch_add(1);
        emscripten_futex_wake(&wake, INT_MAX);
    }

    static void Help(const std::shared_ptr<Core>& core) {
        for (;;) {
            // The wake count is read before looking for jobs: a run begun after the look changes
            // it, so the wait below returns at once instead of missing the run.
            const uint32_t seen = core->wake.load();
            if (core->stop.load()) return;
            core->TakeJobs();
            while (core->wake.load() == seen) emscripten_futex_wait(&core->wake, seen, kForever);
        }
    }
};

} // namespace

struct WorkerPool::Shared {
    std::shared_ptr<Core> core = std::make_shared<Core>();
};

WorkerPool::WorkerPool(int helpers) : shared_(std::make_unique<Shared>()) {
    for (int k = 0; k < helpers; ++k) std::thread(Core::Help, shared_->core).detach();
}

WorkerPool::~WorkerPool() {
    shared_->core->stop.store(true);
    shared_->core->Wake();
}

void WorkerPool::Run(int jobs, const Job& job) {
    Core& c = *shared_->core;
    const uint32_t run = uint32_t(c.ticket.load() >> 32) + 1;
    Core::Slot& slot = c.slots[run & 1];
    slot.job.store(&job);
    slot.jobs.store(jobs);
    c.finished.store(0);
    c.ticket.store(uint64_t(run) << 32);
    c.Wake();
    c.TakeJobs();
    // Every job is taken; those a helper took are being drawn.
    while (c.finished.load() < jobs) {
    }
}

int WorkerPool::MaxThreads() {
    return 1 + ZARVO_WEB_THREAD_POOL;
}

int WorkerPool::Cores() {
    return std::clamp(int(std::thread::hardware_concurrency()), 1, MaxThreads());
}

} // namespace d3d8::detail

#else

// The browser build without threads (a page that is not cross-origin isolated): every job runs
// on the calling thread.
namespace d3d8::detail {

struct WorkerPool::Shared {};

WorkerPool::WorkerPool(int) {}

WorkerPool::~WorkerPool() = default;

void WorkerPool::Run(int jobs, const std::function<void(int)>& job) {
    for (int k = 0; k < jobs; ++k) job(k);
}

int WorkerPool::MaxThreads() {
    return 1;
}

int WorkerPool::Cores() {
    return 1;
}

} // namespace d3d8::detail

#endif
