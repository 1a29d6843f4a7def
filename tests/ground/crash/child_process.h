#pragma once
// Runs this test executable again as a child process for one scenario (a
// crash kind, a stall, a shutdown overrun): the child's test CrashChild.Run
// reads the scenario and the folder from the environment. Its standard
// output and error go to "child.log" in the folder.

#include <cstdint>
#include <filesystem>
#include <string>

struct ChildResult {
    bool started = false;
    bool exited = false;          // ended through an exit code, not a signal
    std::uint32_t exit_code = 0;  // all 32 bits on Windows, the low 8 on POSIX
    int signal = 0;               // the signal that ended it (POSIX only)
    double seconds = 0;           // how long it ran
};

inline constexpr const char* kChildScenarioVariable = "TOVIK_CRASH_CHILD";
inline constexpr const char* kChildFolderVariable = "TOVIK_CRASH_CHILD_DIR";

// Waits at most 600 s (minidumps under Wine on a loaded machine are slow); a child still running
// then is killed and counts as not exited.
ChildResult run_child(const std::string& scenario, const std::filesystem::path& folder);

// Whether run_child sees all 32 bits of an exit code (Windows) and the
// platform writes minidumps.
bool child_exit_codes_are_full();
