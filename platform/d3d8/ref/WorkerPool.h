// Threads that run the jobs of one call to Run together with the calling thread. In the browser's
// threaded build the threads are web workers; in its build without threads Run runs every job on
// the calling thread.
#pragma once

#include <functional>
#include <memory>

namespace d3d8::detail {

class WorkerPool {
public:
    // Starts `helpers` threads beside the caller's.
    explicit WorkerPool(int helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(k) for k = 0 .. jobs - 1, returning when all have finished.
    void Run(int jobs, const std::function<void(int)>& job);

    // The most threads a pool runs jobs on, the caller's included: 64 on the desktop; in the
    // browser 1 without threads, else one more than the page's pool of workers.
    static int MaxThreads();
    // One thread per core, at most MaxThreads().
    static int Cores();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace d3d8::detail
