#include "workerpool.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

namespace {

// One call of runInParallel: its tasks are handed out by number, to whichever thread asks first.
struct Job
{
    const std::function<void(int)> *task = nullptr;
    int count = 0;
    std::atomic<int> next {0};
    int done = 0; // under the pool's lock
};

class WorkerPool
{
public:
    static WorkerPool &instance()
    {
        // Never destroyed: kept threads must not be joined while static objects go away.
        static WorkerPool *pool = new WorkerPool;
        return *pool;
    }

    void run(int count, const std::function<void(int)> &task)
    {
        auto job = std::make_shared<Job>();
        job->task = &task;
        job->count = count;
        {
            std::lock_guard lock(mutex);
            grow(count - 1);
            jobs.push_back(job);
        }
        wake.notify_all();
        // The caller works too, first on its own job's tasks.
        while (work(*job)) { }
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return job->done == job->count; });
    }

private:
    // Takes and runs one task of `job`; false when none is left.
    bool work(Job &job)
    {
        const int k = job.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= job.count)
            return false;
        (*job.task)(k);
        bool last = false;
        {
            std::lock_guard lock(mutex);
            last = ++job.done == job.count;
        }
        if (last)
            finished.notify_all();
        return true;
    }

    // At least `threads` kept threads; under the lock.
    void grow(int threads)
    {
        for (; started < threads; ++started)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !jobs.empty(); });
            const std::shared_ptr<Job> job = jobs.front();
            if (job->next.load(std::memory_order_relaxed) >= job->count) {
                // Every task handed out: the job leaves the queue, its callers wait for the rest.
                jobs.pop_front();
                continue;
            }
            lock.unlock();
            work(*job);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Job>> jobs;
    int started = 0;
};

std::atomic<int> threadLimit {0};

} // namespace

namespace {

// The cores this process may run on: fewer than the processor has when it is bound to some
// (taskset, a container's cpuset), and more threads than those would only take turns.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        if (const int allowed = CPU_COUNT(&set); allowed > 0)
            return allowed;
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

int environmentThreads(QString *problem)
{
    const QByteArray value = qgetenv("VELANT_THREADS");
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const int threads = value.trimmed().toInt(&ok);
    if (ok && threads >= 1)
        return threads;
    if (problem)
        *problem = QStringLiteral("VELANT_THREADS must be a whole number from 1, not '%1'")
                       .arg(QString::fromLocal8Bit(value));
    return 0;
}

int defaultMorphThreads()
{
    if (const int limit = threadLimit.load(std::memory_order_relaxed); limit > 0)
        return limit;
    static const int fromEnvironment = environmentThreads();
    if (fromEnvironment > 0)
        return fromEnvironment;
    static const int cores = usableCores();
    return cores;
}

void setMorphThreadLimit(int threads)
{
    threadLimit.store(std::max(0, threads), std::memory_order_relaxed);
}

void runInParallel(int count, const std::function<void(int)> &task)
{
    if (count <= 0)
        return;
    if (count == 1) {
        task(0);
        return;
    }
    WorkerPool::instance().run(count, task);
}
