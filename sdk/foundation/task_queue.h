#ifndef SDK_FOUNDATION_TASK_QUEUE_H_
#define SDK_FOUNDATION_TASK_QUEUE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vqailib {

// A named worker thread that runs tasks one at a time in posting order. Every
// operation may be called from any thread, tasks included (a task may post to
// its own queue), but a task must not wait on its own queue and must not let
// an exception escape (that ends the process). Destroying the queue runs every
// task still waiting, then joins the worker.
class TaskQueue {
public:
    // Starts one worker, named "<name>.0" (cut to the system's 15 characters),
    // whatever count says, and prints "Create thread[<name>] done.". Throws
    // std::system_error when the thread cannot start.
    TaskQueue(const std::string& name, size_t count);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Appends task; an empty function is taken and skipped. After a kill
    // request nothing runs any more and the task is dropped.
    void RunTask(std::function<void()> task);
    // Tasks not yet started, tasks running (0 or 1), and both together.
    size_t GetWaitingTasksCount();
    size_t GetRunningTasksCount();
    size_t GetTasksCount();
    // Drops every task not yet started (a running task is not affected),
    // including the barriers of waits in progress: those waits return false.
    void CancelAllWaitingTasks();
    // Waits until every task posted before the call has finished; true when
    // that point was reached, false when the limit ran out or the wait's
    // barrier was dropped. timeout is in seconds, truncated to whole
    // milliseconds; <= 0 means no limit.
    bool WaitCurrentTasksFinished();
    bool WaitCurrentTasksFinished(double timeout);
    // Waits until nothing waits or runs; true when the queue was idle at the
    // end of the wait. timeout as above.
    bool WaitAllTasksFinished(double timeout);
    // Stops the worker cooperatively: drops the waiting tasks, lets the
    // running one finish and releases the worker, which ends on its own; the
    // destructor then neither joins nor waits. Logs the kill as a key point.
    // A second call does nothing.
    void ForceToKillThisThread();

    // The process-wide queue "vqai.queue.default", made on the first call.
    static std::shared_ptr<TaskQueue> DefaultQueue();

private:
    struct State;
    // The worker's body; it holds only the shared state, never the queue.
    static void RunLoop(std::shared_ptr<State> state, int index);

    std::string name_;
    std::unique_ptr<std::thread> worker_;
    std::shared_ptr<State> state_;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_TASK_QUEUE_H_
