#pragma once
// Names of the program's own threads at the operating-system level, so that
// debuggers, profilers and stall reports show "render" or "worker 3".

#include <string>
#include <string_view>

namespace tovik {

// Names the calling thread. Best effort: a system that cannot name threads
// (or keeps only a prefix of the name) is not an error.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system holds it; empty when it has none
// or the system cannot tell.
std::string current_thread_name();

}  // namespace tovik
