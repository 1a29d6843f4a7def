/*
 * Each scope object remembers the pointer it displaced, so nested scopes form a chain without any
 * separate stack.
 */
#include "worker_pool_scope.h"

namespace tovik {

namespace {

thread_local WorkerPool* t_current_pool = nullptr;

}  // namespace

WorkerPool* current_worker_pool() {
    return t_current_pool;
}

WorkerPoolScope::WorkerPoolScope(WorkerPool* pool) : previous_(t_current_pool) {
    t_current_pool = pool;
}

WorkerPoolScope::~WorkerPoolScope() {
    t_current_pool = previous_;
}

}  // namespace tovik
