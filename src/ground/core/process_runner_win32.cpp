#include "process_runner.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tovik {

namespace {

std::wstring child_wide_text(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw std::invalid_argument("A child program's argument is not UTF-8 text.");
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime's command-line parser (CommandLineToArgvW's
// rules) gives it back unchanged: quoted when it is empty or holds a blank
// or a quote; a run of backslashes is doubled before a quote and at the end.
void append_child_argument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Reads `pipe` into `out` until its end, or until the child has ended and
// the pipe holds nothing more, then closes it. A read never waits on the
// pipe itself: a program the child started may hold the pipe open long after
// the child is gone (under Wine a LAN test's console was seen to end with its
// pipe still open until another console of the run ended), and the child's
// end must be seen when it comes. Everything the child wrote is in the pipe
// once it has ended.
void read_child_pipe(HANDLE pipe, std::string& out, const std::atomic<bool>& child_ended) {
    char buffer[16384];
    DWORD idle_ms = 1;
    for (;;) {
        // Read before the look: an empty pipe after the child's end means
        // nothing of the child's is still to come.
        const bool ended = child_ended.load();
        DWORD waiting = 0;
        // Fails once every writer has closed the pipe: its end.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) break;
        if (waiting == 0) {
            if (ended) break;
            Sleep(idle_ms);
            idle_ms = std::min<DWORD>(idle_ms * 2, 50);
            continue;
        }
        idle_ms = 1;
        DWORD got = 0;
        const DWORD wanted = std::min<DWORD>(waiting, sizeof buffer);
        if (!ReadFile(pipe, buffer, wanted, &got, nullptr) || got == 0) break;
        out.append(buffer, got);
    }
    CloseHandle(pipe);
}

std::runtime_error child_start_error(const std::filesystem::path& program, const char* what) {
    return std::runtime_error("Could not start " + program.string() + ": " + what +
                              " (Windows error " + std::to_string(GetLastError()) + ").");
}

// Handles are made inheritable only while a child is created, one child at a
// time: a child started meanwhile from another thread would otherwise keep
// the other's pipe open, and its reader would never see the end.
std::mutex& child_creation_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct ChildProcess::Impl {
    HANDLE process = nullptr;
    bool killed = false;
    std::atomic<bool> ended{false};
    std::thread out_reader;
    std::thread err_reader;

    // The child has ended: its readers take what is left in its pipes.
    void finish(ChildProcess& child) {
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        child.code_ = status;
        child.exited_ = !killed;
        child.ended_ = true;
        ended.store(true);
        if (out_reader.joinable()) out_reader.join();
        if (err_reader.joinable()) err_reader.join();
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    std::wstring line;
    append_child_argument(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        append_child_argument(line, child_wide_text(argument));
    }
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, nullptr, 0))
        throw child_start_error(program, "no pipe for its output");
    if (!CreatePipe(&err_read, &err_write, nullptr, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        throw child_start_error(program, "no pipe for its errors");
    }
    PROCESS_INFORMATION info{};
    BOOL made = FALSE;
    {
        const std::lock_guard<std::mutex> hold(child_creation_lock());
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        SetHandleInformation(out_write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetHandleInformation(err_write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing == INVALID_HANDLE_VALUE ? nullptr : nothing;
        startup.hStdOutput = out_write;
        startup.hStdError = err_write;
        const std::wstring application = program.wstring();
        // A loaded machine's system refuses a start now and then for want of
        // a resource of the moment (an internal error under Wine); a
        // missing or unrunnable program fails at once.
        made = start_with_retries(
            [&] {
                return CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info) != FALSE;
            },
            [] {
                const DWORD error = GetLastError();
                return error == ERROR_INTERNAL_ERROR || error == ERROR_NO_SYSTEM_RESOURCES ||
                       error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_COMMITMENT_LIMIT;
            },
            4, std::chrono::milliseconds(250));
        if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
        CloseHandle(out_write);
        CloseHandle(err_write);
    }
    if (!made) {
        const std::runtime_error error = child_start_error(program, "the system refused it");
        CloseHandle(out_read);
        CloseHandle(err_read);
        throw error;
    }
    CloseHandle(info.hThread);
    impl_->process = info.hProcess;
    impl_->out_reader =
        std::thread(read_child_pipe, out_read, std::ref(output_), std::cref(impl_->ended));
    impl_->err_reader =
        std::thread(read_child_pipe, err_read, std::ref(errors_), std::cref(impl_->ended));
}

ChildProcess::~ChildProcess() {
    kill();
    CloseHandle(impl_->process);
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    if (WaitForSingleObject(impl_->process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return false;
    impl_->finish(*this);
    return true;
}

void ChildProcess::kill() {
    if (ended_) return;
    if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(impl_->process, 1);
        impl_->killed = true;
    }
    WaitForSingleObject(impl_->process, INFINITE);
    impl_->finish(*this);
}

}  // namespace tovik
