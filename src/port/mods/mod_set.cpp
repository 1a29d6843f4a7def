#include "mod_set.h"

#include <atomic>

namespace tovik::mods {
namespace {

// Written only by the install of a set, read lock-free by everyone else.
std::atomic<const ModSet*> active_set{nullptr};
std::atomic<std::uint64_t> generation{0};

}  // namespace

const ModSet* active_mod_set() { return active_set.load(); }

std::uint64_t mod_set_generation() { return generation.load(); }

}  // namespace tovik::mods
