#pragma once
// The stack of world objects an actor is inside or bound to: the top one is
// current; entering a new one leaves the one below, and popping or removing
// the current one re-enters the one that becomes the top. The actor
// simulation is told of every enter and leave through the host.
//
// Error texts (std::runtime_error):
//   "Active world-object list outside bounded domain"
//   "Active world-object hosting is unresolved"
//   "Cannot push a null original world object"
//   "Cannot pop empty original world-object list"

#include <cstdint>
#include <functional>
#include <vector>

namespace tovik {

inline constexpr std::size_t kActorWorldStackLimit = 4096;

struct ActorWorldObjectSnapshot {
    std::int32_t index = 0;
    std::uint8_t known = 0;
    std::uint8_t entered = 0;
    std::uint8_t blocked = 0;
};

struct ActorWorldStack;

struct ActorWorldStackHost {
    std::function<ActorWorldObjectSnapshot(std::uint64_t key)> snapshot;
    std::function<void(std::uint64_t key, ActorWorldStack& stack)> enter;
    std::function<void(std::uint64_t key, ActorWorldStack& stack)> leave;
};

struct ActorWorldStack {
    std::vector<std::uint64_t> keys;  // element 0 is the top
    std::uint64_t current = 0;
    std::int32_t current_index = -1;
    std::uint8_t pending = 0;
    std::uint64_t pending_key = 0;

    void push(std::uint64_t key, const ActorWorldStackHost& host);
    std::uint64_t pop(const ActorWorldStackHost& host);
    void remove(std::uint64_t key, const ActorWorldStackHost& host);
    void flush_pending(const ActorWorldStackHost& host);
};

}  // namespace tovik
