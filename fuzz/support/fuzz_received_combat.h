#pragma once
// What the received combat targets share: the session host's LAN core (the
// LAN core tests' built core, net-ready, knowing client 1's human) whose door
// a peer's generic message passes or is refused at, and the combat tests'
// small linked level whose figure of that human replays what passed through
// the remote combat operations the LAN session binds, frames of the level
// following. A refusal at the door or by the replay, or a frame's refusal
// (a sentence naming its routine), is no finding: only a crash, a hang or a
// read outside the session is.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_generic_records.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_received.h"
#include "linked_level.h"
#include "peer_message_rejected.h"
#include "remote_combat_session.h"

namespace tovik::fuzz {

class ReceivedCombat {
public:
    static constexpr std::uint32_t kPeerHuman = 0x02000001;  // client 1's player
    static constexpr std::uint32_t kPeerBlock = 0x01D50000;
    static constexpr std::uint32_t kMessage = 0x01E00000;

    ReceivedCombat() {
        door_.build(true);
        lan::LanNetCore& core = *door_.core;
        core.memory.write(0x005721D0, 1, 1);
        tovik::lan::RemoteHuman human;
        human.key = kPeerHuman;
        human.block = kPeerBlock;
        core.humans().remote_humans.push_back(human);
        core.object_manager().bind_incarnation(kPeerHuman);
        door_.library.netmap[kPeerHuman] = {1, kPeerBlock};
        fresh_level();
    }

    lan::LanNetCore& core() { return *door_.core; }

    // The generic message of `inner` with `body` from client 1 at the door;
    // the journal's events it made, which the LAN session replays (none
    // when it was refused).
    std::vector<tovik::lan::RemoteHumanLifecycle> deliver(std::uint16_t inner,
                                                          const std::vector<std::uint8_t>& body) {
        if (body.size() > 256) return {};
        lan::LanNetCore& c = core();
        c.memory.write(kMessage, 4, 0x107);
        c.memory.write(kMessage + 4, 4, kPeerHuman);
        c.memory.write(kMessage + 8, 2, static_cast<std::uint32_t>(body.size()));
        c.memory.write(kMessage + 10, 2, inner);
        for (std::size_t i = 0; i < body.size(); ++i)
            c.memory.write(kMessage + 12 + static_cast<std::uint32_t>(i), 1, body[i]);
        const std::uint32_t args[] = {0, 0, 1, kMessage};
        try {
            c.call(c.memory, 0x002822F0, args);
        } catch (const lan::PeerMessageRejected& refusal) {
            if (show_) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
            static_cast<void>(c.journal().take_remote_human_lifecycle());
            return {};
        }
        return c.journal().take_remote_human_lifecycle();
    }

    // Runs `replay` on the level's combat (its figure of the human being
    // `actor`), then `frames` frames; a refusal starts the next input on a
    // fresh level.
    template <class Replay>
    void replay(const Replay& replay_on, std::uint32_t frames) {
        static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
        if (fresh || ++runs_ % 64 == 0) fresh_level();
        try {
            replay_on(combat_);
            for (std::uint32_t f = 0; f < frames; ++f) static_cast<void>(level_->frame());
        } catch (const std::runtime_error& e) {
            if (show_) std::fprintf(stderr, "refused: %s\n", e.what());
            fresh_level();
        }
    }

    std::uint64_t actors() const { return level_->world.size(); }

private:
    // The linked level with its throw flow, every actor's upper-body
    // motions named (the throws', the swing's and the taser's), with no clip
    // keys: a replay starts its one-shot as it would on a figure.
    void fresh_level() {
        level_ = std::make_unique<test::linked_level::Linked>(2, [](CombatPlayConfig& c) {
            test::linked_level::with_throws(c);
            for (std::optional<SecondaryMotionRegistry>& registry : c.throws->motion_registry) {
                SecondaryMotionRegistry r;
                r.resolve = [](std::string_view name) -> std::int32_t {
                    static constexpr std::string_view kKnown[] = {
                        "throw_grenade_forward_stand", "throw_chinese_star", "knife_stabbing",
                        "taser_fire", "taser_stand"};
                    for (std::size_t i = 0; i < std::size(kKnown); ++i)
                        if (name == kKnown[i]) return static_cast<std::int32_t>(i);
                    throw std::runtime_error("Combat throws: the upper-body motion \"" +
                                             std::string(name) + "\" is not a node");
                };
                r.entry = [](std::int32_t) -> const MotionRegistryEntry* {
                    static const MotionRegistryEntry kNode{};
                    return &kNode;
                };
                r.clip_keys = [](std::int32_t) {
                    return std::shared_ptr<const SecondaryClipKeys>();
                };
                registry = std::move(r);
            }
        });
        combat_ = play::netbind::session_remote_combat(*level_->session);
    }

    lan::test::BuiltCore door_;
    std::unique_ptr<test::linked_level::Linked> level_;
    play::netbind::RemoteCombat combat_;
    unsigned runs_ = 0;
    bool show_ = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
};

// A point of three words as the play reads a received one: their bits as
// floats.
inline play::netbind::Point4 received_point(const std::array<std::uint32_t, 3>& words) {
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
            std::bit_cast<float>(words[2]), 1.0f};
}

}  // namespace tovik::fuzz
