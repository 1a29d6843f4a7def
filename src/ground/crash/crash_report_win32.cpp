/*
 * Captures thrown exceptions, faults and runtime failures on 64-bit Windows and turns them into
 * raw stacks, a minidump and readable text. install_hooks fills the throw-routine ranges and then
 * registers the handlers that read them. A recognised throw is copied into a slot while it is
 * being dispatched, whereas an unhandled fault is built straight into a report; both store plain
 * addresses, which resolve_frame later turns into module, offset and symbol. The thread list
 * includes scheduler details only if prepare_thread_snapshots ran earlier, because that call sets
 * the shared function pointer.
 */
#include "crash_platform.h"
#include "crash_report.h"
#include "log_ring.h"
#include "thread_name.h"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
#include <tlhelp32.h>
// clang-format on

#include <cxxabi.h>
#include <io.h>
#include <unwind.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

namespace tovik::crash {

namespace {

// A Windows report keeps the exception record and the thread context.
struct WinException {
    CONTEXT context;
    EXCEPTION_RECORD record;
};
// win() overlays this struct on the raw bytes of ExceptionState, so both size and alignment must
// fit. CONTEXT needs 16-byte alignment on x64, which a plain byte array would not give by itself.
static_assert(sizeof(WinException) <= sizeof(ExceptionState));
static_assert(alignof(WinException) <= alignof(ExceptionState));

// Returns a view into the state's own bytes, not a copy, so writing through it changes the report
// or throw slot that owns the state.
WinException& win(ExceptionState& state) {
    return *reinterpret_cast<WinException*>(state.bytes);
}
const WinException& win(const ExceptionState& state) {
    return *reinterpret_cast<const WinException*>(state.bytes);
}

// A language exception thrown by Visual C++ code, and the one GCC's
// structured-exception unwinder raises for a throw ("GCC").
constexpr DWORD kMsvcThrow = 0xE06D7363;
constexpr DWORD kGccThrow = 0x20474343;

// The debug-help library, loaded once from the system folder and never
// freed; every entry point it offers the reporter is listed here.
struct DbgHelp {
    using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                              PMINIDUMP_EXCEPTION_INFORMATION,
                                              PMINIDUMP_USER_STREAM_INFORMATION,
                                              PMINIDUMP_CALLBACK_INFORMATION);
    using UnDecorateSymbolNameFn = DWORD(WINAPI*)(PCSTR, PSTR, DWORD, DWORD);
    // Stays null when the load fails. The two entry points are then null as well, and callers test
    // those pointers rather than this handle.
    HMODULE module = nullptr;
    MiniDumpWriteDumpFn mini_dump_write_dump = nullptr;
    UnDecorateSymbolNameFn undecorate_symbol_name = nullptr;
};

// A null module yields a null function, so a failed library load and a missing export look the
// same to the caller and need just one check. The cast goes through void* because GetProcAddress
// returns a generic function pointer type.
template <typename Fn>
Fn entry_point(HMODULE module, const char* name) {
    return module != nullptr
               ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

// The static is initialised by the first call, and later calls return the same table.
// install_hooks makes that first call during setup, so the crash path need not load a library in a
// process that is already failing.
const DbgHelp& dbghelp() {
    static const DbgHelp loaded = [] {
        DbgHelp d;
        d.module = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        d.mini_dump_write_dump =
            entry_point<DbgHelp::MiniDumpWriteDumpFn>(d.module, "MiniDumpWriteDump");
        d.undecorate_symbol_name =
            entry_point<DbgHelp::UnDecorateSymbolNameFn>(d.module, "UnDecorateSymbolName");
        return d;
    }();
    return loaded;
}

// Converts in two calls, one to measure and one to fill. A length of -1 means the text is
// NUL-terminated; a null pointer or a failed conversion gives an empty string.
std::string utf8(const wchar_t* text, int length = -1) {
    if (text == nullptr) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    // With length -1 the measured size counts the terminator: L"ab" measures 3, fills "ab" plus a
    // NUL, and is cut back to 2 characters. With an explicit length no terminator is added, so
    // nothing may be removed.
    if (length < 0 && !out.empty() && out.back() == '\0') {
        out.pop_back();
    }
    return out;
}

// The -1 makes the measured size include the terminator, which pop_back removes again. Empty input
// therefore measures 1 and ends up empty, and a size of 0 can only mean failure. Text after an
// embedded NUL is dropped.
std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.pop_back();
    return out;
}

// Walks from a private copy of the context; allocates nothing.
std::size_t walk_stack(const CONTEXT& start, std::uint64_t* out, std::size_t max) noexcept {
    // RtlVirtualUnwind rewrites the context in place to that of the caller, so the caller's
    // original must not be passed to it.
    CONTEXT context = start;
    std::size_t count = 0;
    while (count < max && context.Rip != 0) {
        // The address is stored before unwinding, so the first entry is the starting instruction
        // pointer itself and the later ones are return addresses.
        out[count++] = context.Rip;
        const DWORD64 stack_before = context.Rsp;
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function != nullptr) {
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                             &handler_data, &establisher, nullptr);
        } else {
            // On x64 a function without unwind data is a leaf that never moved the stack pointer,
            // so its return address lies right at Rsp. With Rsp at 0x1000 the caller's Rip is read
            // from 0x1000 and Rsp becomes 0x1008.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
        // The stack grows downwards, so each caller must have a higher Rsp than its callee. A step
        // that fails to climb means the unwind has gone astray; stopping here avoids filling the
        // output with a repeating frame.
        if (context.Rsp <= stack_before) {
            break;
        }
    }
    return count;
}

// The address ranges of the runtime's throw routines linked into the
// executable; a recorded throw's stack starts after them.
struct CodeRange {
    std::uint64_t begin = 0;
    // Exclusive. With begin and end both zero the range contains no address, which is how an
    // unresolved routine is represented.
    std::uint64_t end = 0;
};
// Filled by install_hooks before the vectored handler is registered and read without a lock
// afterwards, so it must not change once handlers are active.
CodeRange throw_routines[4];

// Looks up the unwind table entry that covers the address and adds the image base to its relative
// bounds: base 0x140000000 with 0x1000 and 0x1080 gives 0x140001000 up to, but excluding,
// 0x140001080. Without an entry the result is the empty range.
CodeRange function_range(const void* code) {
    DWORD64 base = 0;
    const auto address = reinterpret_cast<DWORD64>(code);
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(address, &base, nullptr);
    if (function == nullptr) {
        return {};
    }
    return {base + function->BeginAddress, base + function->EndAddress};
}

// Reads the headers of the loaded image: the DOS header gives the offset of the NT headers, and
// those give the image size. The result is cached, and install_hooks asks for it first so that a
// throw handler finds it ready.
CodeRange executable_range() {
    static const CodeRange range = [] {
        const auto base = reinterpret_cast<const std::byte*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
        const auto begin = reinterpret_cast<std::uint64_t>(base);
        return CodeRange{begin, begin + nt->OptionalHeader.SizeOfImage};
    }();
    return range;
}

bool in_throw_routine(std::uint64_t address) {
    for (const CodeRange& range : throw_routines) {
        if (address >= range.begin && address < range.end) {
            return true;
        }
    }
    return false;
}

// Treats every address outside the executable as machinery, including code in ordinary DLLs. It is
// therefore meaningful only for the leading run of a walk from a raise, not for frames further
// down.
bool in_throw_machinery(std::uint64_t address) {
    const CodeRange exe = executable_range();
    if (address < exe.begin || address >= exe.end) {
        return true;  // the system's raise routine
    }
    return in_throw_routine(address);
}

// A walk from the raise begins in the system's raise routine and the
// runtime's throw routines; the thrower is the first frame past that leading
// run. System frames further down (a thread's start routine, the caller of a
// window procedure) are the thrower's callers: passing over them as well
// would leave only the frames below them, or none of the program's.
std::size_t start_after_throw_machinery(const std::uint64_t* frames, std::size_t count) {
    // For the frames system, throw routine, A, system, B this returns 2, so A, the system frame
    // and B are kept. A result equal to count means that no frame of the program was found.
    std::size_t first = 0;
    while (first < count && in_throw_machinery(frames[first])) {
        ++first;
    }
    return first;
}

// Runs on the throwing thread before any catch handler is looked for, so throws that are later
// caught are recorded too. Every path returns EXCEPTION_CONTINUE_SEARCH, which leaves the throw to
// proceed as if nobody had watched it.
LONG CALLBACK record_throw(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record == nullptr || info->ContextRecord == nullptr ||
        (record->ExceptionCode != kMsvcThrow && record->ExceptionCode != kGccThrow)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ThrowRecord* slot = detail::next_throw_slot();
    // Without a slot the throw goes unrecorded; the program's own handling of it is unaffected.
    if (slot == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    WinException& exception = win(slot->exception);
    exception.record = *record;
    // The nested record pointer refers to memory that is valid only during dispatch. The copy
    // outlives that, so the link is cut here.
    exception.record.ExceptionRecord = nullptr;
    exception.context = *info->ContextRecord;
    // Zero means the thrown object is unknown, and it stays so when the record carries too few
    // parameters.
    slot->thrown_object = 0;
    // Visual C++ passes the object's address as the second parameter, so at least two must be
    // present before index 1 is read.
    if (record->ExceptionCode == kMsvcThrow && record->NumberParameters > 1) {
        slot->thrown_object = record->ExceptionInformation[1];
    } else if (record->ExceptionCode == kGccThrow && record->NumberParameters >= 1) {
        // GCC keeps the thrown object right after its unwind header.
        slot->thrown_object = reinterpret_cast<std::uint64_t>(
            reinterpret_cast<const _Unwind_Exception*>(record->ExceptionInformation[0]) + 1);
    }
    std::uint64_t frames[kMaxFrames];
    std::size_t count = walk_stack(*info->ContextRecord, frames, kMaxFrames);
    // The static runtime's throw routines sit in the executable; the record
    // starts at the code that threw, as the system's raise routine and a
    // DLL runtime's throw would be passed over by "Thrown at".
    std::size_t first = start_after_throw_machinery(frames, count);
    if (first == count) {
        // Nothing of the thrower in the walk from the raise context (it
        // stopped inside the raise routine): the walk from this handler
        // passes the dispatcher and the raise routine to the throw routines,
        // and the thrower lies past them.
        CONTEXT here;
        RtlCaptureContext(&here);
        std::uint64_t again[kMaxFrames];
        const std::size_t again_count = walk_stack(here, again, kMaxFrames);
        // The scan first looks for a throw routine because this handler's own frames lie in the
        // executable and would otherwise pass for the thrower.
        std::size_t routine = 0;
        while (routine < again_count && !in_throw_routine(again[routine])) {
            ++routine;
        }
        // For handler, dispatcher, raise, throw routine, A, B the routine index is 3 and one frame
        // of machinery follows from there, so thrower is 4 and two frames are kept. If no throw
        // routine is found, both indexes equal again_count and the first walk stays in place.
        const std::size_t thrower =
            routine + start_after_throw_machinery(again + routine, again_count - routine);
        if (thrower < again_count) {
            count = again_count - thrower;
            std::memcpy(frames, again + thrower, count * sizeof(std::uint64_t));
        }
        // Else the whole walk is kept: the stack still shows where it went.
        first = 0;
    }
    slot->frame_count = static_cast<std::uint32_t>(count - first);
    std::memcpy(slot->frames, frames + first, (count - first) * sizeof(std::uint64_t));
    detail::finish_throw_slot(*slot);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Called for an exception that no handler accepted. It turns the fault into a report on the
// faulting thread, with the stack taken from the fault's context rather than from this filter.
LONG WINAPI top_level_filter(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    const DWORD code = record != nullptr ? record->ExceptionCode : 0;
    // A GCC throw that nothing catches comes back to its throw routine,
    // which then calls std::terminate (and so on_terminate).
    if (record != nullptr && (code & 0x20FFFFFF) == kGccThrow &&
        (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
        // The mask ignores some high bits of the code, so 0x21474343 also counts: masked with
        // 0x20FFFFFF it becomes 0x20474343. Resuming is allowed only for a continuable exception,
        // hence the flag test.
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    CrashReport report;
    // A null record makes code 0, so the comparison fails before the record is read. Two
    // parameters are required because both are passed on below.
    const bool has_access = code == 0xC0000005 && record->NumberParameters > 1;
    detail::describe_fault(report, code, has_access,
                           has_access ? record->ExceptionInformation[0] : 0,
                           has_access ? record->ExceptionInformation[1] : 0);
    if (record != nullptr) {
        win(report.exception).record = *record;
        win(report.exception).record.ExceptionRecord = nullptr;
    }
    if (info != nullptr && info->ContextRecord != nullptr) {
        win(report.exception).context = *info->ContextRecord;
        // Tells write_minidump that the stored context is real; otherwise it leaves the exception
        // stream out.
        report.has_context = true;
        std::uint64_t frames[kMaxFrames];
        const std::size_t count = walk_stack(*info->ContextRecord, frames, kMaxFrames);
        report.raw_frames.assign(frames, frames + count);
    }
    detail::finish_fault_report(report);
    // If control comes back from finishing the report, this value lets the system end the process
    // without passing the fault on to its default handling.
    return EXCEPTION_EXECUTE_HANDLER;
}

// Sends abort() down the same path as std::terminate. The signal number is ignored because
// install_hooks registers this handler for SIGABRT alone.
void on_abort_signal(int) {
    on_terminate();
}

// Return address of the code that triggered a runtime failure, or zero if none was noted. It is
// set before the failure is reported, and capture_runtime_failure uses it to trim the stack.
std::atomic<std::uint64_t> runtime_failure_caller{0};

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
// Null until prepare_thread_snapshots has run; read_scheduler then returns an empty list instead
// of failing.
NtQuerySystemInformationFn nt_query_system_information = nullptr;

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The system's per-thread scheduler record of the process list (64-bit).
struct SystemThread {
    LARGE_INTEGER kernel_time;
    LARGE_INTEGER user_time;
    LARGE_INTEGER create_time;
    // Four bytes of padding follow this field, since the pointer after it must start on an 8-byte
    // boundary, at offset 32.
    ULONG wait_time;
    PVOID start_address;
    HANDLE unique_process;
    HANDLE unique_thread;
    LONG priority;
    LONG base_priority;
    ULONG context_switches;
    ULONG thread_state;
    ULONG wait_reason;
};
// Guards the layout that the raw copy depends on: three 8-byte times, a padded 4-byte field, three
// 8-byte pointers and handles, five 4-byte fields and 4 bytes of tail padding make 80 bytes.
static_assert(sizeof(SystemThread) == 0x50);
constexpr std::size_t kProcessIdOffset = 0x50;
// Thread records follow the fixed part of a process entry back to back, so record 2 starts at
// 0x100 + 2 * 0x50 = 0x1A0 from the entry.
constexpr std::size_t kProcessThreadsOffset = 0x100;

// The parts of SystemThread worth printing, matched to a listed thread by thread_id.
struct Scheduler {
    DWORD thread_id;
    std::uint32_t state;
    std::uint32_t wait_reason;
    std::int32_t priority;
    std::int32_t base_priority;
    std::uint32_t context_switches;
    std::uint64_t start_address;
};

// Finds this process in the system's process list and copies its thread records. Failure of any
// kind gives an empty list, which costs the thread report its scheduler details but nothing else.
std::vector<Scheduler> read_scheduler() {
    std::vector<Scheduler> threads;
    if (nt_query_system_information == nullptr) {
        return threads;
    }
    std::vector<std::byte> buffer(1048576);
    LONG status = 0;
    for (int call = 0; call < 6; ++call) {
        std::fill(buffer.begin(), buffer.end(), std::byte{0});
        ULONG needed = 0;
        status = nt_query_system_information(5, buffer.data(), static_cast<ULONG>(buffer.size()),
                                             &needed);
        if (status != static_cast<LONG>(0xC0000004)) {
            break;
        }
        // The list can grow between two calls, so the buffer at least doubles and also gets 65536
        // bytes beyond the reported need. From 1048576 bytes with 3000000 needed, the next size is
        // 3065536. The loop gives up after six calls.
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, std::size_t{needed} + 65536));
    }
    // Also catches the case where the sixth call still found the buffer too small.
    if (status != 0) {
        return threads;
    }
    const DWORD self = GetCurrentProcessId();
    std::size_t at = 0;
    for (;;) {
        // The whole fixed part must lie within the buffer before the count, link and process id
        // are read from it.
        if (at + kProcessThreadsOffset > buffer.size()) {
            break;
        }
        const std::byte* entry = buffer.data() + at;
        ULONG next = 0;
        ULONG count = 0;
        HANDLE pid = nullptr;
        // Fields are copied out with memcpy because the buffer is plain bytes and holds no objects
        // of these types.
        std::memcpy(&next, entry, sizeof next);
        std::memcpy(&count, entry + 4, sizeof count);
        std::memcpy(&pid, entry + kProcessIdOffset, sizeof pid);
        if (reinterpret_cast<std::uintptr_t>(pid) == self) {
            for (ULONG i = 0; i < count; ++i) {
                const std::size_t offset = at + kProcessThreadsOffset + i * sizeof(SystemThread);
                // Stops at the end of the buffer whatever the count claims, and keeps the records
                // already read.
                if (offset + sizeof(SystemThread) > buffer.size()) {
                    break;
                }
                SystemThread t;
                std::memcpy(&t, buffer.data() + offset, sizeof t);
                threads.push_back(
                    {static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(t.unique_thread)),
                     t.thread_state, t.wait_reason, t.priority, t.base_priority, t.context_switches,
                     reinterpret_cast<std::uint64_t>(t.start_address)});
            }
            break;
        }
        // A zero link marks the last entry. Following it would visit the same entry forever.
        if (next == 0) {
            break;
        }
        // The link is relative to the current entry, not to the start of the buffer.
        at += next;
    }
    return threads;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

std::size_t capture_current_stack(std::uint64_t* out, std::size_t max) noexcept {
    CONTEXT context;
    RtlCaptureContext(&context);
    // One slot more than a report holds, because the walk starts in this function and that frame
    // is dropped. For a max of 10 it collects up to 11 frames and hands out at most 10.
    std::uint64_t frames[kMaxFrames + 1];
    const std::size_t count = walk_stack(context, frames, std::min(max + 1, kMaxFrames + 1));
    const std::size_t kept = count > 0 ? std::min(count - 1, max) : 0;
    // The first frame is this function itself.
    std::memcpy(out, frames + 1, kept * sizeof(std::uint64_t));
    std::atomic_signal_fence(std::memory_order_seq_cst);  // keeps the caller's frame
    return kept;
}

// Fills in as much as can be found and returns early otherwise: a bare address outside any module,
// module and offset for a DLL, and a symbol as well for the executable.
StackFrame resolve_frame(std::uint64_t address) {
    StackFrame frame;
    frame.address = address;
    HMODULE module = nullptr;
    // The unchanged-refcount flag means the handle is borrowed, so it must not be freed here.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(address), &module) ||
        module == nullptr) {
        return frame;
    }
    std::vector<wchar_t> name(32768);
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    // A length equal to the buffer size means the name was cut off. The module name is then left
    // empty, but the offset is still worked out.
    if (length > 0 && length < name.size()) {
        frame.module =
            utf8(std::filesystem::path(std::wstring(name.data(), length)).filename().c_str());
    }
    frame.offset = address - reinterpret_cast<std::uint64_t>(module);
    if (module != GetModuleHandleW(nullptr)) {
        return frame;
    }
    // A return address points past its call. If that call is the last instruction of a function
    // ending at 0x1040, offset 0x1040 already belongs to the next function, while 0x103F finds the
    // right one. The stored offset keeps its original value.
    const std::string text = linker_map().lookup(frame.offset == 0 ? 0 : frame.offset - 1);
    if (text.empty()) {
        return frame;
    }
    // The map's text may end in a displacement, as in "name+0x1f". It is split off so that only
    // the name reaches the undecorator, then put back.
    const std::size_t plus = text.size() > 2 ? text.find("+0x") : std::string::npos;
    const std::string symbol_name = text.substr(0, plus);
    const std::string rest = plus == std::string::npos ? "" : text.substr(plus);
    frame.symbol = platform::undecorate(symbol_name) + rest;
    return frame;
}

// ---------------------------------------------------------------------------
// Thread list

std::vector<std::string> snapshot_threads() {
    std::vector<std::string> lines;
    // Read before the threads are listed, so a thread started in between has no scheduler entry
    // and its line simply lacks that part.
    const std::vector<Scheduler> scheduler = read_scheduler();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        lines.push_back("(no thread snapshot: error " + std::to_string(GetLastError()) + ")");
        return lines;
    }
    std::vector<DWORD> ids;
    const DWORD self_process = GetCurrentProcessId();
    const DWORD self_thread = GetCurrentThreadId();
    THREADENTRY32 entry{};
    // The size must be set before the first call and is restored before each further one, as the
    // system checks it and may change it.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot covers every process, so the owner has to be compared. The calling thread
        // is left out because suspending itself below would stop the report for good.
        if (entry.th32OwnerProcessID == self_process && entry.th32ThreadID != self_thread) {
            ids.push_back(entry.th32ThreadID);
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    lines.push_back("Threads (port-only stall report, 132mt3): " + std::to_string(ids.size()) +
                    " besides the reporter's");
    // Looked up at run time because older Windows versions do not export it; thread names are then
    // omitted.
    const auto get_description = entry_point<GetThreadDescriptionFn>(
        GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    for (const DWORD id : ids) {
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION | THREAD_QUERY_INFORMATION |
                                       THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME,
                                   FALSE, id);
        // A thread may have ended since the snapshot. It still gets a line, and the rest of the
        // list goes on.
        if (thread == nullptr) {
            lines.push_back("thread " + std::to_string(id) + ": cannot open (error " +
                            std::to_string(GetLastError()) + ")");
            continue;
        }
        std::string line = "thread " + std::to_string(id);
        PWSTR description = nullptr;
        if (get_description != nullptr && SUCCEEDED(get_description(thread, &description)) &&
            description != nullptr) {
            if (description[0] != 0) {
                line += " \"" + utf8(description) + "\"";
            }
            // The system allocates the description and leaves the caller to free it, even when it
            // is empty.
            LocalFree(description);
        }
        line += " priority " + std::to_string(GetThreadPriority(thread));
        for (const Scheduler& s : scheduler) {
            if (s.thread_id == id) {
                char text[256];
                std::snprintf(
                    text, sizeof text,
                    ", %s, scheduler priority %d (base %d), %u context switches, start 0x%llx",
                    thread_state_text(s.state, s.wait_reason).c_str(), s.priority, s.base_priority,
                    s.context_switches, static_cast<unsigned long long>(s.start_address));
                line += text;
                break;
            }
        }
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel{};
        FILETIME user{};
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            // A FILETIME counts units of 100 nanoseconds in two 32-bit halves. A high part of 1
            // with a low part of 0 is 4294967296 units, or about 429.497 seconds.
            auto seconds = [](const FILETIME& t) {
                return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                           t.dwLowDateTime) /
                       10000000.0;
            };
            char text[96];
            std::snprintf(text, sizeof text, ", CPU user %.3f s kernel %.3f s", seconds(user),
                          seconds(kernel));
            line += text;
        }
        std::uint64_t frames[kMaxFrames];
        std::size_t count = 0;
        // The target may be stopped while it holds the heap lock, and an allocation here would
        // then wait forever. Until ResumeThread the walk writes into a local array; text is built
        // and frames are resolved afterwards. The return value is the previous suspend count, or
        // -1 on failure.
        const DWORD suspended = SuspendThread(thread);
        if (suspended == static_cast<DWORD>(-1)) {
            // Saved before CloseHandle, which may overwrite the thread's last error.
            const DWORD error = GetLastError();
            CloseHandle(thread);
            line += ", not suspended (error " + std::to_string(error) + ")" + ", no context";
        } else {
            // Nothing is allocated and no lock is taken while it is stopped.
            CONTEXT context{};
            context.ContextFlags = CONTEXT_FULL;
            const bool read = GetThreadContext(thread, &context) != 0;
            if (read) {
                count = walk_stack(context, frames, kMaxFrames);
            }
            // Undoes just the one suspension made above, so a thread that was already suspended
            // stays that way.
            ResumeThread(thread);
            CloseHandle(thread);
            line += ", suspend count before " + std::to_string(suspended);
            if (!read) {
                line += ", no context";
            }
        }
        line += ":";
        lines.push_back(line);
        for (std::size_t i = 0; i < count; ++i) {
            lines.push_back("    " + format_frame(resolve_frame(frames[i])));
        }
    }
    return lines;
}

// Lifts this process's threads that run below normal priority to normal, the calling thread
// included. Priorities of -2, 0, 1 and -1 give a result of 2. Zero can mean that nothing needed
// raising or that no snapshot could be taken.
std::uint32_t raise_idle_threads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::uint32_t raised = 0;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) {
            HANDLE thread =
                OpenThread(THREAD_QUERY_LIMITED_INFORMATION | THREAD_SET_LIMITED_INFORMATION, FALSE,
                           entry.th32ThreadID);
            if (thread != nullptr) {
                const int priority = GetThreadPriority(thread);
                if (priority != THREAD_PRIORITY_ERROR_RETURN && priority < 0 &&
                    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL)) {
                    ++raised;
                }
                CloseHandle(thread);
            }
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return raised;
}

// ---------------------------------------------------------------------------
// Platform services

namespace platform {

// Returns an empty path when the call fails or the name fills the buffer, since a cut-off path
// would name a different file.
std::filesystem::path executable_path() {
    std::vector<wchar_t> name(32768);
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) {
        return {};
    }
    return std::filesystem::path(std::wstring(name.data(), length));
}

std::string command_line() {
    return utf8(GetCommandLineW());
}

std::uint32_t process_id() {
    return GetCurrentProcessId();
}

std::uint32_t current_thread_id() {
    return GetCurrentThreadId();
}

// Picks the decoder by prefix: "?" goes to the debug-help library and "_Z" to the demangler. Any
// other name, or a "?" name that cannot be decoded, comes back unchanged.
std::string undecorate(std::string_view name) {
    if (name.starts_with("?")) {
        const DbgHelp& help = dbghelp();
        if (help.undecorate_symbol_name != nullptr) {
            char buffer[1024];
            // The view need not end in a NUL, so it is copied to get a C string for the library.
            const std::string text(name);
            if (help.undecorate_symbol_name(text.c_str(), buffer, sizeof buffer, 0x1000) != 0) {
                return buffer;
            }
        }
        return std::string(name);
    }
    return name.starts_with("_Z") ? detail::demangle(name) : std::string(name);
}

namespace {

DWORD WINAPI thread_entry(void* raw) {
    // Copied first because the block may be deleted two lines below. A description marks a heap
    // block that this thread owns; without one the block sits on the stack of a caller that is
    // waiting and must not be deleted.
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    if (start.description != nullptr) {
        delete static_cast<ThreadStart*>(raw);
        set_current_thread_name(start.description);
    }
    start.fn(start.arg);
    return 0;
}

constexpr SIZE_T kThreadStack = 1048576;

}  // namespace

// Runs fn on a fresh stack and returns once it is done, which helps when the caller's own stack is
// nearly used up. The start block can live on this stack only because of the wait. fn must not
// wait for a lock the caller holds, and false means it never ran.
bool run_on_writer_thread(void (*fn)(void*), void* arg) {
    ThreadStart start{fn, arg, nullptr};
    HANDLE thread = CreateThread(nullptr, kThreadStack, thread_entry, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return false;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

// The new thread takes over the heap block and frees it in thread_entry, which relies on
// description being non-null. The text itself is not copied, so it must stay valid until the
// thread has read it.
bool start_detached_thread(void (*fn)(void*), void* arg, const char* description) {
    auto* start = new ThreadStart{fn, arg, description};
    HANDLE thread = CreateThread(nullptr, kThreadStack, thread_entry, start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        // No thread was started, so ownership of the block is still here.
        delete start;
        return false;
    }
    // Closing the handle does not end the thread; it only gives up the means to wait for it.
    CloseHandle(thread);
    return true;
}

std::string minidump_unavailable_text() {
    return "not written (dbghelp.dll MiniDumpWriteDump unavailable)";
}

std::string write_minidump(const CrashReport& report, const std::filesystem::path& dump_path,
                           bool& written) {
    written = false;
    const DbgHelp& help = dbghelp();
    if (help.mini_dump_write_dump == nullptr) {
        return minidump_unavailable_text();
    }
    const std::u8string path_text = dump_path.u8string();
    const std::string path_utf8(path_text.begin(), path_text.end());
    // CREATE_NEW fails if the file exists, so an earlier dump is never overwritten.
    HANDLE file = CreateFileW(dump_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "not written (cannot create " + path_utf8 + ")";
    }
    // A local copy, because EXCEPTION_POINTERS takes non-const pointers and the report is const.
    WinException exception = win(report.exception);
    EXCEPTION_POINTERS pointers{&exception.record, &exception.context};
    MINIDUMP_EXCEPTION_INFORMATION information{};
    information.ThreadId = report.thread_id;
    information.ExceptionPointers = &pointers;
    // The pointers belong to the process that writes the dump, not to another one whose memory
    // would have to be read.
    information.ClientPointers = FALSE;
    const BOOL ok = help.mini_dump_write_dump(
        GetCurrentProcess(), GetCurrentProcessId(), file, static_cast<MINIDUMP_TYPE>(0x1070),
        report.has_context ? &information : nullptr, nullptr, nullptr);
    if (!ok) {
        // The error is saved before the clean-up calls can replace it. The file was opened without
        // sharing, so it has to be closed before the partial dump can be deleted.
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(dump_path.c_str());
        return "not written (MiniDumpWriteDump error " + std::to_string(error) + ")";
    }
    CloseHandle(file);
    // Set before the size is read: a failed size query changes the text, not the fact that the
    // dump exists.
    written = true;
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(dump_path, size_error);
    const std::u8string file_name = dump_path.filename().u8string();
    std::string text(file_name.begin(), file_name.end());
    text += " (" +
            std::to_string(size_error ? static_cast<std::uint64_t>(-1)
                                      : static_cast<std::uint64_t>(size)) +
            " bytes";
    // The word chosen depends on the exact text of reported_by, so a change to that string where
    // it is set must be repeated here.
    if (report.has_context) {
        text += std::string(", exception stream = the ") +
                (report.reported_by == "unhandled exception filter" ? "fault" : "throw") +
                " context";
    } else {
        text += ", no exception context";
    }
    return text + ")";
}

namespace {

using InvalidParameterHandler = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*,
                                               unsigned int, std::uintptr_t);
using PurecallHandler = void(__cdecl*)();
using SetInvalidParameterHandlerFn = InvalidParameterHandler(__cdecl*)(InvalidParameterHandler);
using SetPurecallHandlerFn = PurecallHandler(__cdecl*)(PurecallHandler);

void __cdecl invalid_parameter_hook(const wchar_t* expression, const wchar_t* function,
                                    const wchar_t* file, unsigned int line,
                                    std::uintptr_t reserved) {
    on_invalid_parameter(expression, function, file, line, reserved);
}

void __cdecl purecall_hook() {
    on_purecall();
}

// The C runtime the program links (msvcrt) and the universal one, which
// the test crash loads at run time: each keeps its own hooks.
HMODULE ucrtbase() {
    static const HMODULE module =
        LoadLibraryExW(L"ucrtbase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module;
}

// Sets both hooks in one runtime. A null module or a missing export is passed over, since
// entry_point then returns null.
void hook_runtime(HMODULE runtime) {
    if (auto set =
            entry_point<SetInvalidParameterHandlerFn>(runtime, "_set_invalid_parameter_handler")) {
        set(invalid_parameter_hook);
    }
    if (auto set = entry_point<SetPurecallHandlerFn>(runtime, "_set_purecall_handler")) {
        set(purecall_hook);
    }
}

}  // namespace

void install_hooks() {
    // The ranges and the executable's bounds come before the handlers because record_throw reads
    // them; a throw recorded earlier would keep the runtime's routines as its first frames.
    throw_routines[0] = function_range(reinterpret_cast<const void*>(&_Unwind_RaiseException));
    throw_routines[1] = function_range(reinterpret_cast<const void*>(&__cxxabiv1::__cxa_throw));
    throw_routines[2] = function_range(reinterpret_cast<const void*>(&__cxxabiv1::__cxa_rethrow));
    throw_routines[3] = function_range(reinterpret_cast<const void*>(&_Unwind_Resume_or_Rethrow));
    executable_range();
    dbghelp();
    ULONG guarantee = 65536;
    // Reserves 64 KiB of stack that stays usable after an overflow, so the filter has room to run.
    // The setting applies to the calling thread alone.
    SetThreadStackGuarantee(&guarantee);
    // The non-zero first argument puts this handler at the front of the vectored chain.
    AddVectoredExceptionHandler(1, record_throw);
    SetUnhandledExceptionFilter(top_level_filter);
    std::signal(SIGABRT, on_abort_signal);
    hook_runtime(GetModuleHandleW(L"msvcrt.dll"));
    hook_runtime(ucrtbase());
}

// Must run before snapshot_threads for scheduler details to appear. Repeated or concurrent calls
// do the lookup once.
void prepare_thread_snapshots() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        nt_query_system_information = entry_point<NtQuerySystemInformationFn>(
            GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
        dbghelp();
    });
}

void show_message_box(const std::string& text) {
    MessageBoxW(nullptr, wide(text).c_str(), L"Zolvan Kreesh: The Tovik Brenth",
                MB_ICONERROR | MB_SETFOREGROUND);
}

void end_process(std::uint32_t code) noexcept {
    TerminateProcess(GetCurrentProcess(), code);
    // Ends the process without running destructors or exit handlers. Termination is requested
    // asynchronously, so the loop keeps this function from returning in the meantime.
    for (;;) {
        Sleep(INFINITE);
    }
}

void capture_runtime_failure(CrashReport& report, std::uint32_t exit_code,
                             std::uint32_t fast_fail_code) {
    WinException& exception = win(report.exception);
    RtlCaptureContext(&exception.context);
    // No exception was raised for a runtime failure, so a record is made up from the exit code and
    // the captured context, which lets the dump carry an exception stream like any other.
    exception.record = EXCEPTION_RECORD{};
    exception.record.ExceptionCode = exit_code;
    exception.record.ExceptionAddress = reinterpret_cast<void*>(exception.context.Rip);
    exception.record.NumberParameters = 1;
    exception.record.ExceptionInformation[0] = fast_fail_code;
    report.has_context = true;
    std::uint64_t frames[kMaxFrames];
    const std::size_t count = walk_stack(exception.context, frames, kMaxFrames);
    // A hook that saw the failure first noted the caller: the stack begins
    // there rather than among the reporter's and the runtime's frames.
    std::size_t first = 0;
    // For the frames capture, hook, runtime, caller, main, first becomes 3 and the stack starts at
    // the caller. The match needs the exact return address; if it is not in the walk, the whole
    // stack is kept.
    if (const std::uint64_t caller = runtime_failure_caller.load(); caller != 0) {
        while (first < count && frames[first] != caller) {
            ++first;
        }
        if (first == count) {
            first = 0;
        }
    }
    report.raw_frames.assign(frames + first, frames + count);
}

void close_invalid_descriptor() {
    // Noted before either close call, so that a hook running inside them finds it and the report
    // begins at this function's caller.
    runtime_failure_caller.store(reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
    // The linked msvcrt returns -1 for descriptor -7 without calling its
    // hook; the universal runtime calls the hook set through it.
    using CloseFn = int(__cdecl*)(int);
    // Goes through the looked-up pointer to reach the universal runtime; a direct call would go to
    // the linked one.
    if (auto close = entry_point<CloseFn>(ucrtbase(), "_close")) {
        close(-7);
    }
    const int result = _close(-7);
    log_line("Crash reporter (port-only test): _close(-7) returned " + std::to_string(result) +
             " without the invalid-parameter hook; the test calls it");
    on_invalid_parameter(nullptr, nullptr, nullptr, 0, 0);
}

void note_runtime_failure_caller(std::uint64_t caller) noexcept {
    runtime_failure_caller.store(caller);
}

// Converts to the std::tm conventions, where years count from 1900 and months from 0, so wMonth 3
// becomes tm_mon 2. Weekday, day of the year and the daylight flag stay zero and must not be
// relied on when formatting.
std::tm local_time_now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::tm local{};
    local.tm_year = now.wYear - 1900;
    local.tm_mon = now.wMonth - 1;
    local.tm_mday = now.wDay;
    local.tm_hour = now.wHour;
    local.tm_min = now.wMinute;
    local.tm_sec = now.wSecond;
    return local;
}

}  // namespace platform

}  // namespace tovik::crash
