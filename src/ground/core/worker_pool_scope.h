#pragma once
// The calling thread's current worker pool: code that may spread work over a
// pool (the upper-body pass) asks for it instead of being handed one. A scope
// makes a pool current on the thread that makes it and puts the previous one
// back when it ends; scopes nest last in, first out. A pool made current on
// one thread is not current on any other thread, its own workers included.

namespace tovik {

class WorkerPool;

// The thread's current pool, or null (the start of every thread).
WorkerPool* current_worker_pool();

class WorkerPoolScope {
public:
    // Null installs no pool: while such a scope is innermost the thread has none.
    explicit WorkerPoolScope(WorkerPool* pool);
    ~WorkerPoolScope();
    WorkerPoolScope(const WorkerPoolScope&) = delete;
    WorkerPoolScope& operator=(const WorkerPoolScope&) = delete;

private:
    WorkerPool* previous_;
};

}  // namespace tovik
