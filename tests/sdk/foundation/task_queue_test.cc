/*
 * Checks a task queue with real threads: tasks run singly in posting order, waits can time out,
 * and cancelling, destroying or killing the queue has a fixed effect on what is still waiting.
 * Most tests that need a busy worker hold its first task at a gate, look at the queue or change
 * it, then open the gate and wait. Results written by tasks are read after a wait or a join, which
 * makes those writes visible to the test thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/foundation/key_point_log.h"
#include "sdk/foundation/task_queue.h"

namespace vqailib {
namespace {

// Holds one task until opened, and tells when that task has started; no
// sleeps anywhere.
class Gate {
public:
    // May be called once per gate, since setting a promise a second time throws.
    void Open() { open_.set_value(); }
    // Called by the task: it has started, and now waits.
    void Pass() {
        // The signal must come before the wait, or AwaitEntered would block while the task waits
        // for a gate nobody opens.
        entered_.set_value();
        opened_.wait();
    }
    void AwaitEntered() { entered_future_.wait(); }

private:
    std::promise<void> open_;
    // Members are initialised in declaration order, so the promise has to be declared above the
    // future taken from it.
    std::shared_future<void> opened_ = open_.get_future().share();
    std::promise<void> entered_;
    std::future<void> entered_future_ = entered_.get_future();
};

// Yields until the queue holds count tasks (waiting plus running); the test
// run's timeout bounds it.
void AwaitTasks(TaskQueue& queue, size_t count) {
    while (queue.GetTasksCount() != count) {
        std::this_thread::yield();
    }
}

TEST(TaskQueueTest, TasksRunOneAtATimeInPostingOrder) {
    // The 4 does not make tasks run side by side, as the overlap check below shows.
    TaskQueue queue("q.order", 4);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::vector<int>> seen(kThreads);  // written by the worker only
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // t and i are copied because the loops move on before the task runs. The rest is
                // captured by reference and outlives the tasks, thanks to the wait below.
                queue.RunTask([&, t, i] {
                    // fetch_add returns the earlier value, so anything but 0 means another task
                    // was still inside.
                    if (active.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen[t].push_back(i);
                    active.fetch_sub(1);
                });
            }
        });
    }
    for (auto& p : posters) {
        p.join();
    }
    queue.RunTask(std::function<void()>());  // empty: taken and skipped
    // The posting threads have been joined, so their 4 x 200 tasks are ahead of this barrier.
    EXPECT_TRUE(queue.WaitCurrentTasksFinished());
    EXPECT_FALSE(overlapped);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            // Order is checked per posting thread; how the threads interleave is left open.
            EXPECT_EQ(s[i], i);
        }
    }
    // The barrier's task may still count as running a moment after the wait.
    EXPECT_TRUE(queue.WaitAllTasksFinished(0.0));
    EXPECT_EQ(queue.GetTasksCount(), 0u);
}

TEST(TaskQueueTest, BarrierWaitsForEverythingPostedBefore) {
    TaskQueue queue("q.barrier", 1);
    EXPECT_TRUE(queue.WaitCurrentTasksFinished());  // idle queue
    EXPECT_TRUE(queue.WaitAllTasksFinished(0.0));
    EXPECT_TRUE(queue.WaitAllTasksFinished(0.5));

    Gate gate;
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        queue.RunTask([&, i] {
            if (i == 0) {
                gate.Pass();
            }
            ++done;
        });
    }
    gate.AwaitEntered();
    EXPECT_EQ(queue.GetRunningTasksCount(), 1u);
    EXPECT_EQ(queue.GetWaitingTasksCount(), 2u);
    EXPECT_FALSE(queue.WaitCurrentTasksFinished(0.0005));  // deadline now: no wait
    EXPECT_FALSE(queue.WaitAllTasksFinished(0.001));
    // The async policy forces a thread of its own; a deferred call would not start waiting until
    // get().
    auto barrier = std::async(std::launch::async, [&] { return queue.WaitCurrentTasksFinished() && done == 3; });
    // A negative time means no limit, not a deadline already past.
    auto idle = std::async(std::launch::async, [&] { return queue.WaitAllTasksFinished(-1.0) && done == 3; });
    gate.Open();
    EXPECT_TRUE(barrier.get());
    EXPECT_TRUE(idle.get());
}

TEST(TaskQueueTest, CancelDropsWaitingTasksAndBarriersOfOtherThreads) {
    TaskQueue queue("q.cancel", 1);
    Gate gate;
    std::atomic<bool> first{false};
    std::atomic<int> dropped_ran{0};
    queue.RunTask([&] {
        gate.Pass();
        first = true;
    });
    gate.AwaitEntered();
    auto other = std::async(std::launch::async, [&] { return queue.WaitCurrentTasksFinished(); });
    // The barrier must be queued before the cancel below. If it came later it would survive, and
    // the other wait would return true.
    AwaitTasks(queue, 2);  // the other thread's barrier counts as a task
    queue.RunTask([&] { ++dropped_ran; });
    queue.CancelAllWaitingTasks();
    EXPECT_FALSE(other.get());  // its barrier was dropped: the promise broke
    // Cancelling leaves the running task alone, so it still counts.
    EXPECT_EQ(queue.GetTasksCount(), 1u);

    std::thread opener([&] { gate.Open(); });
    EXPECT_TRUE(queue.WaitCurrentTasksFinished());  // only the running task
    opener.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(dropped_ran, 0);
}

TEST(TaskQueueTest, DestructorRunsWaitingTasksAndTheirFollowUps) {
    auto queue = std::make_unique<TaskQueue>("q.drain", 1);
    // The task needs the plain pointer because the unique_ptr is already null while reset() runs
    // the destructor.
    TaskQueue* raw = queue.get();
    Gate gate;
    std::vector<int> ran;  // worker only; read after the join
    raw->RunTask([&, raw] {
        gate.Pass();
        ran.push_back(1);
        // Posted while task 1 runs, with task 2 already queued, so it runs third, even if
        // destruction has begun by then.
        raw->RunTask([&] { ran.push_back(3); });
    });
    raw->RunTask([&] { ran.push_back(2); });
    std::thread destroyer([&] { queue.reset(); });
    gate.Open();
    destroyer.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // Destroyed by its own task: the worker is let go instead of joining itself.
    std::promise<void> gone;
    auto own = std::make_shared<std::unique_ptr<TaskQueue>>(std::make_unique<TaskQueue>("q.self", 1));
    (*own)->RunTask([own, &gone] {
        // This runs the queue's destructor on its own worker, where a join would wait for itself.
        own->reset();
        // The captures are still used after the queue is gone, so the running task must not live
        // inside the destroyed queue.
        gone.set_value();
    });
    gone.get_future().wait();
}

TEST(TaskQueueTest, WorkerIsNamedAfterTheQueue) {
    // Linux keeps 15 characters of a thread name: "vq.face.detect.0" has 16 and loses its "0".
    const std::vector<std::pair<std::string, std::string>> cases = {{"name", "name.0"},
                                                                     {"vq.face.detect", "vq.face.detect."}};
    for (const auto& c : cases) {
        TaskQueue queue(c.first, 1);
        std::string name;
        queue.RunTask([&] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
            name = buffer;
        });
        EXPECT_TRUE(queue.WaitCurrentTasksFinished());
        EXPECT_EQ(name, c.second);
    }
}

TEST(TaskQueueTest, DefaultQueueIsMadeOnce) {
    // Two threads ask at the same time, so a race in the first creation could show up as two
    // different queues.
    auto a = std::async(std::launch::async, [] { return TaskQueue::DefaultQueue(); });
    auto b = std::async(std::launch::async, [] { return TaskQueue::DefaultQueue(); });
    const auto qa = a.get();
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa, b.get());
    EXPECT_EQ(qa, TaskQueue::DefaultQueue());
    EXPECT_TRUE(qa->WaitCurrentTasksFinished());
}

// Collects log lines with the level number in front, under a lock because the logging thread may
// not be the test's.
class KillLog : public NimboAILogger {
public:
    bool NeedLog(NimboAILoggerLevel) override { return true; }
    bool NeedLogConsole(NimboAILoggerLevel) override { return false; }
    void PrintLog(NimboAILoggerLevel level, const std::string& line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::to_string(level) + " " + line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST(TaskQueueTest, KillStopsCooperativelyAndReleasesTheWorker) {
    auto log = std::make_shared<KillLog>();
    SetKeyPointCheckLogAgent(log);
    auto queue = std::make_unique<TaskQueue>("q.kill", 1);
    Gate gate;
    std::atomic<bool> first{false};
    std::atomic<bool> later{false};
    queue->RunTask([&] {
        gate.Pass();
        first = true;
    });
    queue->RunTask([&] { later = true; });
    gate.AwaitEntered();
    // The held task is not interrupted and still sets first once the gate opens; the waiting one
    // is discarded.
    queue->ForceToKillThisThread();
    queue->ForceToKillThisThread();  // nothing more to do
    EXPECT_EQ(queue->GetWaitingTasksCount(), 0u);
    queue->RunTask([&] { later = true; });  // dropped
    // A barrier posted after the kill is dropped too, so the wait fails at once instead of hanging
    // on the closed gate.
    EXPECT_FALSE(queue->WaitCurrentTasksFinished());
    gate.Open();
    // Zero sets no deadline: the call waits until the released task has ended.
    EXPECT_TRUE(queue->WaitAllTasksFinished(0.0));
    queue.reset();  // neither joins nor waits
    SetKeyPointCheckLogAgent(nullptr);
    EXPECT_TRUE(first);
    EXPECT_FALSE(later);
    // Two kill calls leave one line, so the second call did nothing.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"0 [NimboAI] Kill current thread[q.kill], ret[0]!\n"}));
}

}  // namespace
}  // namespace vqailib
