#pragma once
// Runs a piece of work in a child process and measures how far the child's
// resident memory grew while it ran: the peak-memory bounds of the hostile
// inputs are checked this way, never by time.

#include <cstdint>
#include <functional>
#include <string>

namespace tovik::test {

struct ChildPeak {
    std::string error;           // "" when the child ran and reported; else why not
    int exit_code = -1;          // what `work` returned
    std::uint64_t grown_bytes = 0;  // peak resident memory past the child's start
};

// Forks, runs `work` in the child and returns its exit code and the growth of
// its peak resident set from the fork on (what the parent already held is not
// counted). Where the platform cannot fork, `error` says so.
ChildPeak run_in_child_measuring_peak(const std::function<int()>& work);

}  // namespace tovik::test
