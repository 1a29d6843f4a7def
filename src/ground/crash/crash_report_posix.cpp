/*
 * Turns fatal signals, C++ throws and runtime-library failures on Linux x86-64 into data for the
 * shared report code, and lists the process's threads with their stacks. Stack addresses come from
 * walk_here, run on the thread concerned, and resolve_frame later turns them into module, offset
 * and name. A fault signal fills a CrashReport and then ends the process through the same signal,
 * while a throw fills a slot and continues into the runtime. Stacks of other threads come by
 * signal through the shared stack_request, one thread at a time, so prepare_thread_snapshots has
 * to run before the first request.
 */
#include "crash_platform.h"
#include "crash_report.h"
#include "log_ring.h"
#include "thread_name.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace tovik::crash {

namespace {

constexpr std::size_t kThreadStack = 1048576;
constexpr std::size_t kAltStack = 65536;

// What a POSIX report keeps of the failure in place of an exception record
// and a thread context.
struct PosixException {
    // A Windows-style code for a fault, 0xE06D7363 for a throw, or the exit code for a
    // runtime-library failure.
    std::uint32_t code = 0;
    std::uint64_t address = 0;    // the faulting or throwing instruction
    std::uint64_t parameter = 0;  // the fault address, the fast-fail code or the thrown object
    // Stays 0 for throws and runtime-library failures, which do not arrive as a fault signal.
    int signal = 0;
};
// store copies the struct byte for byte into the opaque state, so growing it past that buffer has
// to stop the build.
static_assert(sizeof(PosixException) <= sizeof(ExceptionState));

void store(ExceptionState& state, const PosixException& exception) {
    std::memcpy(state.bytes, &exception, sizeof exception);
}

// Carries the caller's buffer and the counters through the unwinder's void pointer. out must have
// room for max addresses; skip counts down to zero before count starts to rise.
struct WalkState {
    std::uint64_t* out;
    std::size_t max;
    std::size_t skip;
    std::size_t count;
};

// Called by the unwinder once per frame, innermost first. Skipped frames do not use up room in
// out: with skip 2 and max 48, the third frame lands in out[0] and the walk stops when the 51st is
// offered.
_Unwind_Reason_Code walk_one(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<WalkState*>(argument);
    const std::uint64_t ip = _Unwind_GetIP(context);
    if (ip == 0) {
        return _URC_END_OF_STACK;
    }
    if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    // Tested before the write, so max 0 stores nothing and out is not overrun.
    if (walk->count >= walk->max) {
        return _URC_END_OF_STACK;
    }
    walk->out[walk->count++] = ip;
    return _URC_NO_REASON;
}

// Walks the calling thread's stack; skip counts this function's own frame.
[[gnu::noinline]] std::size_t walk_here(std::uint64_t* out, std::size_t max,
                                        std::size_t skip) noexcept {
    // This function has to keep a frame of its own, hence noinline: the callers' skip values count
    // it. Skip 1 starts the result in the direct caller, skip 2 in that caller's caller.
    WalkState walk{out, max, skip, 0};
    _Unwind_Backtrace(walk_one, &walk);
    return walk.count;
}

pid_t this_thread_tid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Asks dladdr for the module holding walk_here, that is, the one this code is linked into. The
// answer is kept after the first call; 0 means the lookup failed, and then no resolved frame
// counts as the program's own.
std::uint64_t main_module_base() {
    static const std::uint64_t base = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&walk_here), &info) == 0) {
            return std::uint64_t{0};
        }
        return reinterpret_cast<std::uint64_t>(info.dli_fbase);
    }();
    return base;
}

// Reads to the end of the stream instead of asking for a size first, because files under /proc
// report a size of 0. A file that cannot be opened gives an empty string.
std::string read_small_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Fault signals

void on_fault_signal(int signal_number, siginfo_t* info, void* raw_context) {
    // Shared by the five fault signals and by all threads: the first fault writes the report. A
    // later one, such as a fault raised while reporting, skips straight to ending the process, so
    // the handler cannot loop.
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        const auto* context = static_cast<const ucontext_t*>(raw_context);
        const std::uint64_t pc = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
        std::uint32_t code = 0;
        // Translates the signal to the 32-bit exception code that the report code shared with
        // Windows works with. SIGFPE is split further by si_code, since integer and floating-point
        // division by zero have different codes.
        switch (signal_number) {
            case SIGSEGV:
                code = 0xC0000005;
                break;
            case SIGBUS:
                code = 0xC0000006;
                break;
            case SIGILL:
                code = 0xC000001D;
                break;
            case SIGTRAP:
                code = 0x80000003;
                break;
            case SIGFPE:
                code = info->si_code == FPE_INTDIV   ? 0xC0000094
                       : info->si_code == FPE_FLTDIV ? 0xC000008E
                                                     : 0xC0000090;
                break;
            default:
                break;
        }
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        const auto error = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_ERR]);
        // Gives 8 for an instruction fetch, 1 for a write and 0 for a read. The fetch bit is
        // tested first. Error 0x14 gives 8, 0x6 gives 1 and 0x4 gives 0.
        const std::uint64_t access = (error & 0x10) != 0 ? 8 : (error & 0x2) != 0 ? 1 : 0;
        const auto fault_address = reinterpret_cast<std::uint64_t>(info->si_addr);

        CrashReport report;
        detail::describe_fault(report, code, signal_number == SIGSEGV, access, fault_address);
        store(report.exception, PosixException{code, pc, fault_address, signal_number});
        report.has_context = true;
        // The walk passes this handler and the signal trampoline first: the
        // stack begins at the faulting instruction.
        std::uint64_t frames[kMaxFrames];
        const std::size_t count = walk_here(frames, kMaxFrames, 1);
        std::size_t first = 0;
        // Drops the frames before the faulting instruction, matched as pc or pc + 1. A walk of
        // handler, trampoline, pc, caller gives first = 2 and leaves pc, caller.
        while (first < count && frames[first] != pc && frames[first] != pc + 1) {
            ++first;
        }
        // The walk did not pass the faulting instruction. Its address is put in front by hand and
        // the whole walk is kept behind it, so the report still begins at the fault.
        if (first == count) {
            report.raw_frames.push_back(pc);
            first = 0;
        }
        report.raw_frames.insert(report.raw_frames.end(), frames + first, frames + count);
        detail::finish_fault_report(report);
    }
    // The process ends through the signal itself, as it would have without
    // the reporter, so the parent sees which fault it was.
    ::signal(signal_number, SIG_DFL);
    // The signal is blocked while its own handler runs, so a raise here would only stay pending.
    // The default action has to be restored before unblocking, and the unblocking has to come
    // before the raise. The _exit is reached only if the raise does not end the process.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

// abort() and other sources of SIGABRT join the std::terminate path. on_terminate does not return,
// so neither does this handler.
void on_abort_signal(int) {
    on_terminate();
}

// ---------------------------------------------------------------------------
// Stacks of other threads: the thread walks its own stack on a signal

int stack_signal() {
    // A function and not a constant, because the C library works out SIGRTMIN at run time. The
    // sender and the installed handler both take the number from here and so cannot disagree.
    return SIGRTMIN + 7;
}

// The mailbox between snapshot_threads and on_stack_signal. It holds one request: the asker resets
// count, then sets target; the target fills frames, then stores count. The atomic count publishes
// the plain frames array, so frames may be read only once count is 0 or more.
struct StackRequest {
    // The thread id that should answer; 0 means nobody, which makes a signal arriving after the
    // request was withdrawn do nothing.
    std::atomic<pid_t> target{0};
    // -1 while no answer has come, otherwise the number of valid entries in frames.
    std::atomic<int> count{-1};
    std::uint64_t frames[kMaxFrames];
};

StackRequest stack_request;

void on_stack_signal(int, siginfo_t*, void*) {
    // The signal can land between a system call and the interrupted code's look at errno, so the
    // value is put back before returning.
    const int saved_errno = errno;
    if (stack_request.target.load() == this_thread_tid()) {
        const std::size_t count = walk_here(stack_request.frames, kMaxFrames, 1);
        // Stored last: the waiting thread copies frames as soon as it sees a count of 0 or more.
        stack_request.count.store(static_cast<int>(count));
    }
    errno = saved_errno;
}

// The runtime-library failure's caller, noted by the hook that saw it, so
// the report's stack begins at the code that called the library.
std::atomic<std::uint64_t> runtime_failure_caller{0};

}  // namespace

// ---------------------------------------------------------------------------
// Frames

std::size_t capture_current_stack(std::uint64_t* out, std::size_t max) noexcept {
    // Skips two frames, walk_here and this function, so the first address lies in the caller.
    const std::size_t count = walk_here(out, max, 2);
    // Code after the call keeps it from becoming a jump, which would take
    // this function's frame off the stack that the count above skips.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return count;
}

// Fills in what can be found and leaves the rest empty. An address of 0, or one in no loaded
// module, comes back with nothing but the address set.
StackFrame resolve_frame(std::uint64_t address) {
    StackFrame frame;
    frame.address = address;
    Dl_info info{};
    const ElfW(Sym)* symbol = nullptr;
    if (address == 0 ||
        dladdr1(reinterpret_cast<void*>(address), &info,
                reinterpret_cast<void**>(const_cast<ElfW(Sym)**>(&symbol)), RTLD_DL_SYMENT) == 0 ||
        info.dli_fbase == nullptr) {
        return frame;
    }
    // dladdr names the nearest exported symbol below the address, which may
    // end before it (a local function lies between): only a symbol that
    // holds the address names it.
    if (symbol == nullptr || info.dli_saddr == nullptr ||
        address >= reinterpret_cast<std::uint64_t>(info.dli_saddr) + symbol->st_size) {
        info.dli_sname = nullptr;
    }
    const auto base = reinterpret_cast<std::uint64_t>(info.dli_fbase);
    frame.offset = address - base;
    const bool own_executable = base == main_module_base();
    if (own_executable) {
        // The name comes from the /proc link and not from dladdr, which reports the main program
        // under the name it was started with.
        frame.module = platform::executable_path().filename().string();
    } else if (info.dli_fname != nullptr) {
        frame.module = std::filesystem::path(info.dli_fname).filename().string();
    }
    if (own_executable) {
        // A return address points behind its call. When the call is a function's last instruction,
        // that is already the next function's first byte, so the lookup uses the byte before.
        // Offset 0 has no byte before it and is used as it is.
        frame.symbol = linker_map().lookup(frame.offset == 0 ? 0 : frame.offset - 1);
    }
    // Fallback for other modules and for addresses the map does not name: the exported symbol, if
    // it survived the size check above.
    if (frame.symbol.empty() && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        frame.symbol = detail::demangle(info.dli_sname) + "+0x";
        char distance[24];
        std::snprintf(distance, sizeof distance, "%llx",
                      static_cast<unsigned long long>(
                          address - reinterpret_cast<std::uint64_t>(info.dli_saddr)));
        frame.symbol += distance;
    } else if (!frame.symbol.empty()) {
        // A name from the map may be mangled. The part before "+0x" goes through undecorate and
        // the distance is put back: "_Z3foov+0x1c" is split into "_Z3foov" and "+0x1c".
        const std::size_t plus =
            frame.symbol.size() > 2 ? frame.symbol.find("+0x") : std::string::npos;
        const std::string name = frame.symbol.substr(0, plus);
        const std::string rest = plus == std::string::npos ? "" : frame.symbol.substr(plus);
        frame.symbol = platform::undecorate(name) + rest;
    }
    return frame;
}

// ---------------------------------------------------------------------------
// Thread list

std::vector<std::string> snapshot_threads() {
    platform::prepare_thread_snapshots();
    std::vector<std::string> lines;
    const pid_t self = this_thread_tid();
    std::vector<pid_t> tids;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        lines.push_back("(no thread snapshot: error " + std::to_string(errno) + ")");
        return lines;
    }
    while (const dirent* entry = ::readdir(tasks)) {
        // The entries "." and ".." convert to 0 and fall out in the test below.
        const pid_t tid = static_cast<pid_t>(std::atol(entry->d_name));
        if (tid > 0 && tid != self) {
            tids.push_back(tid);
        }
    }
    ::closedir(tasks);
    lines.push_back("Threads (port-only stall report, 132mt3): " + std::to_string(tids.size()) +
                    " besides the reporter's");
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    bool walks_answer = true;
    for (const pid_t tid : tids) {
        const std::string folder = "/proc/self/task/" + std::to_string(tid);
        const std::string stat = read_small_file(folder + "/stat");
        // The name stands in parentheses and may itself hold blanks or parentheses, so the fields
        // are counted from the last ')'. In "12 (a) b) S 1" the state is the S.
        const std::size_t close = stat.rfind(')');
        if (stat.empty() || close == std::string::npos) {
            lines.push_back("thread " + std::to_string(tid) + ": cannot open (error " +
                            std::to_string(ENOENT) + ")");
            continue;
        }
        std::string line = "thread " + std::to_string(tid);
        std::string name = read_small_file(folder + "/comm");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
            name.pop_back();
        }
        if (!name.empty()) {
            line += " \"" + name + "\"";
        }
        // Fields after the name: state, then (counting from 4) ..., utime 14,
        // stime 15, priority 18, nice 19.
        char state = '?';
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        long priority = 0;
        long nice = 0;
        // The starred conversions step over fields 4 to 13, 16 and 17. If the line ends early, the
        // remaining variables keep the defaults set above.
        std::sscanf(stat.c_str() + close + 1,
                    " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %ld %ld", &state,
                    &utime, &stime, &priority, &nice);
        // The sign is turned round so that a larger number means more urgent: nice 10 is shown as
        // priority -10.
        line += " priority " + std::to_string(-nice);
        const char* state_name = state == 'R'                   ? "running"
                                 : state == 'S'                 ? "sleeping"
                                 : state == 'D'                 ? "waiting on the disk"
                                 : state == 'T' || state == 't' ? "stopped"
                                 : state == 'Z'                 ? "zombie"
                                                                : "other";
        char scheduler[160];
        std::snprintf(scheduler, sizeof scheduler, ", %s (%c), scheduler priority %ld (nice %ld)",
                      state_name, state, priority, nice);
        line += scheduler;
        char times[96];
        // The kernel counts CPU time in clock ticks: at 100 ticks per second, utime 250 prints as
        // 2.500 s.
        std::snprintf(times, sizeof times, ", CPU user %.3f s kernel %.3f s",
                      static_cast<double>(utime) / ticks, static_cast<double>(stime) / ticks);
        line += times;

        std::uint64_t frames[kMaxFrames];
        int count = -1;
        if (walks_answer) {
            // The count is reset before the target is named; otherwise the previous thread's count
            // would be taken for this one's answer.
            stack_request.count.store(-1);
            stack_request.target.store(tid);
            if (::syscall(SYS_tgkill, ::getpid(), tid, stack_signal()) != 0) {
                line += ", not signalled (error " + std::to_string(errno) + ")";
            } else {
                const auto give_up =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                // Polls every millisecond for up to half a second. The limit is needed because a
                // thread that blocks the signal, or is stuck in an uninterruptible wait, would
                // hold up the whole report.
                while ((count = stack_request.count.load()) < 0 &&
                       std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (count < 0) {
                    // A late answer could still write the shared frames, so
                    // the remaining threads are listed without stacks.
                    walks_answer = false;
                    line += ", no answer to the stack signal";
                } else {
                    std::memcpy(frames, stack_request.frames, sizeof frames);
                }
            }
            stack_request.target.store(0);
        }
        // Still -1 when the signal could not be sent, got no answer, or was not tried after an
        // earlier silence. The loop below then adds no frames.
        if (count < 0) {
            line += ", no context";
        }
        line += ":";
        lines.push_back(line);
        for (int i = 0; i < count; ++i) {
            lines.push_back("    " + format_frame(resolve_frame(frames[i])));
        }
    }
    return lines;
}

// Lifts threads with a positive nice value to 0 and returns how many were changed. On Linux these
// calls act on a single thread when given its id. A refused change is not counted.
std::uint32_t raise_idle_threads() {
    std::uint32_t raised = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) {
            continue;
        }
        // getpriority can return -1 as a real nice value, so errno is the only sign of failure and
        // has to be cleared first.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno != 0 || nice <= 0) {
            continue;
        }
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 0) == 0) {
            ++raised;
        }
    }
    ::closedir(tasks);
    return raised;
}

// ---------------------------------------------------------------------------
// Platform services

namespace platform {

// Uses the error_code overload so that a failed read gives an empty path instead of an exception.
std::filesystem::path executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::string command_line() {
    std::string text = read_small_file("/proc/self/cmdline");
    // The kernel ends each argument with a zero byte. Without this trim the loop below would see
    // one more, empty argument.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    // One line as Windows writes it: an argument holding a blank or a quote
    // is quoted, so that its bounds can still be read from the line.
    std::string line;
    std::size_t start = 0;
    // The bound is inclusive so that the last argument, which has no separator after it, is still
    // handled; start then becomes size + 1 and the loop ends. "prog", zero, "a b" comes out as
    // prog "a b".
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view argument(text.data() + start, end - start);
        if (!line.empty()) {
            line.push_back(' ');
        }
        if (argument.find_first_of(" \t\"") == std::string_view::npos) {
            line.append(argument);
        } else {
            line.push_back('"');
            for (const char c : argument) {
                if (c == '"') {
                    line.push_back('\\');
                }
                line.push_back(c);
            }
            line.push_back('"');
        }
        start = end + 1;
    }
    return line;
}

std::uint32_t process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t current_thread_id() {
    return static_cast<std::uint32_t>(this_thread_tid());
}

std::string undecorate(std::string_view name) {
    return name.starts_with("_Z") ? detail::demangle(name) : std::string(name);
}

namespace {

// The start block is copied before anything else. A description marks a block made by
// start_detached_thread, which this thread has to free; a block without one lives on the stack of
// run_on_writer_thread and must not be deleted.
void* thread_entry(void* raw) {
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    if (start.description != nullptr) {
        delete static_cast<ThreadStart*>(raw);
        set_current_thread_name(start.description);
    }
    start.fn(start.arg);
    return nullptr;
}

// On false no thread exists and the caller still owns start. A detached thread releases its
// resources by itself and must not be joined.
bool start_thread(ThreadStart* start, bool detached, pthread_t& thread) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attributes, kThreadStack);
    if (detached) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    }
    const bool made = pthread_create(&thread, &attributes, thread_entry, start) == 0;
    pthread_attr_destroy(&attributes);
    return made;
}

}  // namespace

// The start block can live on this stack because the join keeps the function from returning before
// the thread has ended. False means fn did not run.
bool run_on_writer_thread(void (*fn)(void*), void* arg) {
    ThreadStart start{fn, arg, nullptr};
    pthread_t thread;
    if (!start_thread(&start, false, thread)) {
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}

// description must not be null, since thread_entry frees the block only when it is set. Only the
// pointer is stored, and the new thread reads it, so the text has to outlive this call.
bool start_detached_thread(void (*fn)(void*), void* arg, const char* description) {
    auto* start = new ThreadStart{fn, arg, description};
    pthread_t thread;
    if (!start_thread(start, true, thread)) {
        delete start;
        return false;
    }
    return true;
}

std::string minidump_unavailable_text() {
    return "not written (minidumps are a Windows format; the stack above is this report's)";
}

std::string write_minidump(const CrashReport&, const std::filesystem::path&, bool& written) {
    // Minidumps are a Windows format; this platform has no writer for them.
    written = false;
    // The text takes the place of a dump result, so the report itself says why there is no
    // minidump.
    return minidump_unavailable_text();
}

void install_hooks() {
    // The handlers run on an alternate stack, so a fault from a stack
    // overflow on the installing thread still has room for them.
    static char* alternate = new char[kAltStack];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = kAltStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fault_signal;
    // SA_SIGINFO passes the fault address and registers that on_fault_signal reads; SA_ONSTACK
    // selects the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGABRT, on_abort_signal);
}

// Must run before the first stack signal is sent, because the default action of a real-time signal
// ends the process. SA_RESTART lets many interrupted system calls resume in the signalled threads.
void prepare_thread_snapshots() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        struct sigaction action {};
        action.sa_sigaction = on_stack_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(stack_signal(), &action, nullptr);
        main_module_base();
    });
}

void show_message_box(const std::string& text) {
    // No message box here: the text goes to the log on one line.
    std::string line = text;
    for (char& c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    log_line("Crash reporter (port-only): " + line);
}

// Skips exit handlers and static destructors, which might hang or fault in a broken process. The
// parent sees the low eight bits of the code: 259 arrives as 3.
void end_process(std::uint32_t code) noexcept {
    ::_exit(static_cast<int>(code));
}

void capture_runtime_failure(CrashReport& report, std::uint32_t exit_code,
                             std::uint32_t fast_fail_code) {
    std::uint64_t frames[kMaxFrames];
    const std::size_t count = walk_here(frames, kMaxFrames, 1);
    const std::uint64_t caller = runtime_failure_caller.load();
    std::size_t first = 0;
    // Starts the stack at the noted caller, dropping the reporter's own frames. If no caller was
    // noted, or the walk does not contain it, the whole walk is kept.
    if (caller != 0) {
        while (first < count && frames[first] != caller) {
            ++first;
        }
        if (first == count) {
            first = 0;
        }
    }
    store(report.exception,
          PosixException{exit_code, first < count ? frames[first] : 0, fast_fail_code, 0});
    report.has_context = true;
    report.raw_frames.assign(frames + first, frames + count);
}

void close_invalid_descriptor() {
    // The return address is the value the stack walk will show for this function's caller, so
    // capture_runtime_failure can find it by plain comparison.
    runtime_failure_caller.store(reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
    // The C library has no invalid-parameter hook: close(-7) only fails with
    // EBADF, so the handler is called here as the runtime library would.
    const int result = ::close(-7);
    log_line("Crash reporter (port-only test): close(-7) returned " + std::to_string(result) +
             " (" + std::strerror(errno) +
             "); this C library has no invalid-parameter hook, so the test calls it");
    on_invalid_parameter(nullptr, nullptr, nullptr, 0, 0);
}

void note_runtime_failure_caller(std::uint64_t caller) noexcept {
    runtime_failure_caller.store(caller);
}

std::tm local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

}  // namespace platform

}  // namespace tovik::crash

// Every C++ throw passes here before the runtime's own throw: the throw is
// recorded with its stack while the thrower's frames still exist.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    using Throw = void (*)(void*, void*, void (*)(void*));
    // Looks past this definition to the runtime's own function; calling __cxa_throw by name would
    // recurse. The pointer is looked up on the first throw and then kept.
    static const Throw real = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    // Without a slot the throw goes ahead unrecorded.
    if (tovik::crash::ThrowRecord* slot = tovik::crash::detail::next_throw_slot()) {
        tovik::crash::PosixException exception;
        exception.code = 0xE06D7363;
        exception.parameter = reinterpret_cast<std::uint64_t>(object);
        slot->thrown_object = exception.parameter;
        // Skips walk_here and this function, so frames[0] lies in the code that threw.
        slot->frame_count = static_cast<std::uint32_t>(
            tovik::crash::walk_here(slot->frames, tovik::crash::kMaxFrames, 2));
        exception.address = slot->frame_count > 0 ? slot->frames[0] : 0;
        tovik::crash::store(slot->exception, exception);
        // Comes last, once the frames, the object address and the exception state are all in the
        // slot.
        tovik::crash::detail::finish_throw_slot(*slot);
    }
    real(object, type, destroy);
    __builtin_unreachable();
}
