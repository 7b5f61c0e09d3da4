#include "d3d8/ref/WorkerPool.h"

namespace d3d8::detail {

// The browser build has no threads: nothing is shared.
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
