#include "sdk/foundation/task_queue.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>

#include "sdk/foundation/key_point_log.h"

namespace vqailib {

// Everything the worker touches. Shared with the worker so that a worker
// released by a kill request never reaches a destroyed queue.
struct TaskQueue::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> tasks;  // oldest first
    uint64_t running = 0;
    bool stop = false;    // set by the destructor: drain, then end
    bool killed = false;  // set by a kill request: end without running more
};

namespace {

// Linux thread names hold 15 characters.
constexpr size_t kMaxThreadNameChars = 15;

// Deadline of a bounded wait: now + timeout in whole milliseconds. Huge
// timeouts are held to about thirty years.
std::chrono::steady_clock::time_point Deadline(double timeout) {
    const double ms = timeout * 1000.0 < 1e12 ? timeout * 1000.0 : 1e12;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(ms));
}

bool Unbounded(double timeout) { return !(timeout > 0.0); }

}  // namespace

TaskQueue::TaskQueue(const std::string& name, size_t /*count*/) : name_(name), state_(std::make_shared<State>()) {
    state_->name = name;
    worker_ = std::make_unique<std::thread>(&TaskQueue::RunLoop, state_, 0);
    std::printf("Create thread[%s] done.\n", name_.c_str());
}

TaskQueue::~TaskQueue() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->condition.notify_all();
    if (!worker_) {
        return;
    }
    if (worker_->get_id() == std::this_thread::get_id()) {
        // Destroyed by one of its own tasks: the worker drains the list on its
        // own; joining itself would throw.
        worker_->detach();
    } else {
        worker_->join();
    }
}

void TaskQueue::RunLoop(std::shared_ptr<State> state, int index) {
    const std::string thread_name = (state->name + "." + std::to_string(index)).substr(0, kMaxThreadNameChars);
    pthread_setname_np(pthread_self(), thread_name.c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->condition.wait(lock, [&] { return state->stop || state->killed || !state->tasks.empty(); });
            if (state->killed || state->tasks.empty()) {
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            ++state->running;
        }
        if (task) {
            task();
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            --state->running;
        }
        state->condition.notify_all();
        // Whatever the task captured is released only now.
    }
}

void TaskQueue::RunTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->killed) {
            state_->tasks.push_back(std::move(task));
        }
        // Every waiter: the worker and idle waiters share the condition.
        state_->condition.notify_all();
    }
    // A dropped task is destroyed here, outside the lock.
}

size_t TaskQueue::GetWaitingTasksCount() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->tasks.size();
}

size_t TaskQueue::GetRunningTasksCount() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<size_t>(state_->running);
}

size_t TaskQueue::GetTasksCount() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<size_t>(state_->running) + state_->tasks.size();
}

void TaskQueue::CancelAllWaitingTasks() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        dropped.swap(state_->tasks);
    }
    // Destroyed outside the lock: a captured object's destructor may use the queue.
}

bool TaskQueue::WaitCurrentTasksFinished() { return WaitCurrentTasksFinished(0.0); }

bool TaskQueue::WaitCurrentTasksFinished(double timeout) {
    // The barrier holds the only reference to its promise: when it is dropped
    // without running, the promise breaks and the wait ends with false.
    auto promise = std::make_shared<std::promise<int>>();
    std::future<int> done = promise->get_future();
    RunTask([promise] { promise->set_value(0); });
    promise.reset();
    if (!Unbounded(timeout) && done.wait_until(Deadline(timeout)) != std::future_status::ready) {
        return false;
    }
    try {
        done.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

bool TaskQueue::WaitAllTasksFinished(double timeout) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    const auto idle = [&] { return state_->running + state_->tasks.size() == 0; };
    if (Unbounded(timeout)) {
        state_->condition.wait(lock, idle);
        return true;
    }
    return state_->condition.wait_until(lock, Deadline(timeout), idle);
}

void TaskQueue::ForceToKillThisThread() {
    if (!worker_) {
        return;
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->killed = true;
        dropped.swap(state_->tasks);
    }
    state_->condition.notify_all();
    worker_->detach();
    worker_.reset();
    LogKeyPoint(0, "Kill current thread[%s], ret[%d]!\n", name_.c_str(), 0);
}

std::shared_ptr<TaskQueue> TaskQueue::DefaultQueue() {
    static std::once_flag once;
    static std::shared_ptr<TaskQueue> queue;
    std::call_once(once, [] { queue = std::make_shared<TaskQueue>("vqai.queue.default", 1); });
    return queue;
}

}  // namespace vqailib
