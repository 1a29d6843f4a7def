#include "thread_name.h"

#include <pthread.h>

namespace tovik {

namespace {
// Linux keeps at most 15 bytes of a thread name plus the terminator and
// refuses longer names outright, so longer names are cut.
constexpr std::size_t kMaxNameBytes = 15;
}  // namespace

void set_current_thread_name(std::string_view name) {
    std::string cut(name.substr(0, kMaxNameBytes));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name() {
    char buffer[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) {
        return {};
    }
    return buffer;
}

}  // namespace tovik
