#pragma once
// What an actor's movement and action routines may ask about other actors,
// named by their first handle (slot index + 0x100000). The world answers from
// its actor table; a lone actor answers as if no other actor existed.

#include <array>
#include <cstdint>
#include <optional>

namespace tovik {

class ActorMovementWorldHost {
public:
    using Handle = std::uint64_t;

    virtual ~ActorMovementWorldHost() = default;                                     // 0
    virtual bool status_bit(Handle actor) = 0;                                       // 1
    virtual std::uint8_t life_state(Handle actor) = 0;                               // 2
    virtual std::optional<bool> agent_friendly(Handle actor) = 0;                    // 3
    virtual std::optional<bool> agent_hostile(Handle actor) = 0;                     // 4
    virtual std::optional<std::uint8_t> default_team() = 0;                          // 5
    virtual std::uint32_t movement_mode(Handle actor) = 0;                           // 6
    virtual bool movement_host_flag(Handle actor) = 0;                               // 7
    virtual std::array<float, 6> body_shape(Handle actor) = 0;                       // 8
    virtual std::array<float, 16> root_transform(Handle actor) = 0;                  // 9
    virtual bool root_enabled(Handle actor) = 0;                                     // 10
    virtual bool root_present(Handle actor) = 0;                                     // 11
    virtual bool root_retired(Handle actor) = 0;                                     // 12
    virtual std::uint8_t controlled(Handle actor) = 0;                               // 13
    virtual std::uint8_t handle_kind(Handle actor) = 0;                              // 14
    virtual std::array<float, 4> position(Handle actor) = 0;                         // 15
    virtual bool same_relation_root(Handle first, Handle second) = 0;                // 16
    virtual std::uint64_t reserved_zero() = 0;                                       // 17
    virtual std::uint64_t link_query() = 0;                                          // 18
    virtual Handle next_handle(Handle handle) = 0;                                   // 19
    virtual std::optional<Handle> movement_list_entry(std::uint64_t position) = 0;   // 20
    virtual std::optional<Handle> checked_handle(Handle actor) = 0;                  // 21
    virtual std::optional<Handle> agent_handle(std::uint64_t slot) = 0;              // 22
    virtual float edge_anchor_value(Handle actor) = 0;                               // 23
    virtual float ladder_anchor_value(Handle actor) = 0;                             // 24
    virtual void send_action(Handle sender, Handle target, std::uint32_t action) = 0;  // 25

    // Whether the movement list link_query last built may push a mover that
    // is not friendly: such a mover is pushed by friendly actors alone, so a
    // list that holds none (and nothing a read of it would refuse) leaves it
    // where it is, and its pass need not read the list actor by actor (each
    // mover reading every other made the movement pass quadratic in NPCs).
    // A host that does not know answers true.
    virtual bool movement_list_may_push_unfriendly() { return true; }
};

}  // namespace tovik
