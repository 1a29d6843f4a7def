// Compiled into every Windows executable (TovikTargets.cmake).
//
// With MinGW-w64 a thread_local variable lives in storage the emulated-TLS
// run-time allocates, and its destructor is queued by libstdc++'s
// __cxa_thread_atexit. Both free their part at thread exit through a
// winpthreads key destructor, and winpthreads runs those in the order the
// keys were made. The emulated-TLS key is made at the first thread_local
// access and libstdc++'s at the first destructor queued, which comes just
// after it, so a thread's storage was freed before its thread_local
// destructors ran over it: every thread that ended after touching a
// thread_local container (the render thread, the workers, a second console's
// game thread) freed memory through freed memory, and crashed now and then.
// Queuing one empty destructor before any constructor of the program runs
// makes libstdc++'s key first, so the destructors run while their storage is
// still there.

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso_handle);
extern "C" void* __dso_handle;

namespace {

void keep_thread_exit_order(void*) {}

// Priority 101, the earliest an application may ask for: before every C++
// static initialiser, any of which might touch a thread_local.
__attribute__((constructor(101))) void queue_thread_exit_destructors_first() {
    __cxa_thread_atexit(&keep_thread_exit_order, nullptr, &__dso_handle);
}

}  // namespace
