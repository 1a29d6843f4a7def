/*
 * Starts the given program again as a separate process with posix_spawn and returns without
 * waiting for it.
 */
#include "start_holder.h"

#include <spawn.h>
#include <sys/types.h>

#include <vector>

extern char** environ;

bool start_holder(const std::string& self, const std::string& release, const std::string& done) {
    std::string hold = "hold";
    // The pointers borrow the strings' storage, and the closing null ends the list.
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), hold.data(),
                               const_cast<char*>(release.c_str()), const_cast<char*>(done.c_str()),
                               nullptr};
    pid_t pid = -1;
    // No file actions: the holder inherits standard input, output and error.
    return ::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}
