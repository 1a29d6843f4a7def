/*
 * Prints each distinct line once per mod set, with one mutex guarding both the remembered lines
 * and the generation they belong to.
 */
#include "mods_log.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

#include "mod_set.h"

namespace tovik::mods {
namespace {

std::mutex log_mutex;
std::set<std::string> logged;         // lines written for the current set
std::uint64_t logged_generation = 0;  // the set they were written for

}  // namespace

void mods_log(std::string_view line) {
    const std::lock_guard lock(log_mutex);
    if (active_mod_set() == nullptr) return;
    // Forgetting happens lazily, at the first line logged under a new generation.
    if (mod_set_generation() != logged_generation) {
        logged.clear();
        logged_generation = mod_set_generation();
    }
    if (!logged.emplace(line).second) return;
    // The precision is needed because a string_view need not end in a null byte.
    std::printf("Mods (port-only): %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace tovik::mods
