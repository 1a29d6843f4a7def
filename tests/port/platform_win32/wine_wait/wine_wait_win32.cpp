// Runs one program under Wine and hands back its exit code, even when Wine
// kills the program's Unix process as it exits.
//
// Wine's server gives a process whose last thread has ended a small fraction
// of a second to leave; on a loaded machine a program with many threads (a
// Vulkan driver's workers, the game's own) can take longer, and the server
// then kills it with SIGKILL, so the program's own exit code is lost and the
// run reports 137 although every test passed. This waiter is a small
// single-threaded Windows process: it starts the program (the rest of its own
// command line, as given), waits for it, and reads the exit code Windows kept
// for it. It prints that code as its last line on standard error before it
// leaves, so the runner still has it should the waiter itself be killed on
// its way out.
//
// The program runs in a job object that is killed when the waiter's handle
// closes: when the runner's time limit stops the waiter, the program goes too
// instead of holding the output pipe open.

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// The command line after its first token (this waiter's own name), as the
// Windows command line rules split it: a quoted first token ends at its
// closing quote, an unquoted one at the first blank.
const wchar_t* after_first_token(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int fail(const char* what) {
    std::fprintf(stderr, "tovik_wine_wait: %s (Windows error %lu)\n", what, GetLastError());
    std::fflush(stderr);
    return 125;
}

}  // namespace

int wmain() {
    const wchar_t* rest = after_first_token(GetCommandLineW());
    if (*rest == L'\0') {
        std::fprintf(stderr, "usage: tovik_wine_wait PROGRAM [ARGS...]\n");
        return 2;
    }
    // CreateProcessW may write into the command line it is given.
    const std::size_t length = std::wcslen(rest);
    wchar_t* command = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
    if (command == nullptr) return fail("no memory for the command line");
    std::wmemcpy(command, rest, length + 1);

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return fail("could not create the job object");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return fail("could not make the job end with its handle");

    // The program writes where this waiter's standard handles lead (the
    // runner's pipes), console program or not.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* const standard[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        *standard[i] = GetStdHandle(kinds[i]);
        if (*standard[i] != nullptr && *standard[i] != INVALID_HANDLE_VALUE)
            SetHandleInformation(*standard[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so nothing it starts escapes it.
    // Wine on a loaded machine now and then refuses a start with an internal
    // error (1359) that the next try does not meet: a few tries, a little
    // apart, before the run fails.
    bool started = false;
    for (DWORD attempt = 1; attempt <= 5 && !started; ++attempt) {
        started = CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &startup, &process) != 0;
        if (!started && attempt < 5) {
            std::fprintf(stderr, "tovik_wine_wait: the program did not start (Windows error %lu); trying again\n",
                         GetLastError());
            std::fflush(stderr);
            Sleep(200 * attempt);
        }
    }
    if (!started) return fail("could not start the program");
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        TerminateProcess(process.hProcess, 125);
        return fail("could not put the program in its job");
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) return fail("could not read the program's exit code");
    std::fprintf(stderr, "tovik_wine_wait: exit code %lu\n", code);
    std::fflush(stderr);
    return static_cast<int>(code);
}
