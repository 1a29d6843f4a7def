/*
 * Changes the key list and tells the host about it in a fixed order, with current and
 * current_index following the top. The host callbacks receive the stack itself and may alter it,
 * so check runs again after each leave, and after the enter in push. push notifies first and
 * inserts last, while pop and remove erase first and notify afterwards.
 */
#include "actor_world_stack.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

[[noreturn]] void actor_world_stack_fail(const char* message) {
    throw std::runtime_error(message);
}

// The host's callables are copied so that a host changed by its own
// notifications cannot pull them away mid-operation.
ActorWorldStackHost copied(const ActorWorldStackHost& host) {
    if (!host.snapshot || !host.enter || !host.leave)
        actor_world_stack_fail("Active world-object hosting is unresolved");
    return host;
}

void check(const ActorWorldStack& stack, const ActorWorldStackHost& host) {
    if (!host.snapshot || !host.enter || !host.leave)
        actor_world_stack_fail("Active world-object hosting is unresolved");
    if (stack.keys.size() > kActorWorldStackLimit ||
        std::find(stack.keys.begin(), stack.keys.end(), 0u) != stack.keys.end())
        actor_world_stack_fail("Active world-object list outside bounded domain");
}

void clear_current(ActorWorldStack& stack) {
    stack.current = 0;
    stack.current_index = -1;
}

// current is set only after enter returns, so the callback still sees the previous current; the
// index is then read from a fresh snapshot.
void enter_top(ActorWorldStack& stack, const ActorWorldStackHost& h) {
    const std::uint64_t top = stack.keys.front();
    h.enter(top, stack);
    stack.current = top;
    stack.current_index = h.snapshot(top).index;
}

bool entered(const ActorWorldObjectSnapshot& s) {
    return s.entered != 0 && s.known != 0 && s.blocked == 0;
}

}  // namespace

void ActorWorldStack::push(std::uint64_t key, const ActorWorldStackHost& host) {
    const ActorWorldStackHost h = copied(host);
    check(*this, h);
    if (key == 0) actor_world_stack_fail("Cannot push a null original world object");
    // The old top is left while it is still element 0; the new key is in the list only after its
    // own enter.
    if (!keys.empty()) h.leave(keys.front(), *this);
    check(*this, h);
    h.enter(key, *this);
    check(*this, h);
    current = key;
    current_index = h.snapshot(key).index;
    keys.insert(keys.begin(), key);
}

std::uint64_t ActorWorldStack::pop(const ActorWorldStackHost& host) {
    const ActorWorldStackHost h = copied(host);
    check(*this, h);
    if (keys.empty()) actor_world_stack_fail("Cannot pop empty original world-object list");
    const std::uint64_t key = keys.front();
    keys.erase(keys.begin());
    h.leave(key, *this);
    check(*this, h);
    if (keys.empty() || keys.front() == 0)
        clear_current(*this);
    else
        enter_top(*this, h);
    return key;
}

void ActorWorldStack::remove(std::uint64_t key, const ActorWorldStackHost& host) {
    if (key == 0) return;
    const ActorWorldStackHost h = copied(host);
    check(*this, h);
    // Every duplicate of the key goes, yet leave is sent at most once, and only if the snapshot
    // reports it entered, known and not blocked.
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (entered(h.snapshot(key))) h.leave(key, *this);
    check(*this, h);
    if (keys.empty() || keys.front() == 0) {
        clear_current(*this);
    } else if (entered(h.snapshot(keys.front()))) {
        // A top that already counts as entered gets no second enter, and current becomes 0
        // although keys is not empty.
        clear_current(*this);
    } else {
        enter_top(*this, h);
    }
}

void ActorWorldStack::flush_pending(const ActorWorldStackHost& host) {
    if (pending == 0) return;
    // Cleared before the removal, so a callback that flushes again finds nothing pending.
    pending = 0;
    remove(pending_key, host);
}

}  // namespace tovik
