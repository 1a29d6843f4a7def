#pragma once
// The play session's world message queues: plain records that scripted
// effects, lift events, interact triggers, the floor chooser, the AI sound
// system, the generator world, the crates and the mission scripts append
// during a frame, and that the world message router drains once per frame.
// The router takes a queue by swapping it with an empty vector, so a record
// appended while it runs waits for the next pump.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovik::play {

// A row the player picked in a lift's floor chooser.
struct LiftMenuChoice {
    std::uint32_t lift_id = 0;
    std::uint64_t chooser = 0;  // 0 when none; its low 32 bits name the sender
    std::int32_t choice = 0;
    bool operator==(const LiftMenuChoice&) const = default;
};

// The network echo of a scripted particle effect; traced and dropped.
struct ParticleSpawnNote {
    std::uint32_t object_id = 0;
    std::int32_t effect = 0;
    bool operator==(const ParticleSpawnNote&) const = default;
};

// The network echo of a scripted point light; traced and dropped.
struct LightSpawnNote {
    std::uint8_t on_actor = 0;
    float duration = 0.0f;
    float outer_radius = 0.0f;
    std::uint32_t object_id = 0;
    bool operator==(const LightSpawnNote&) const = default;
};

// A sound the NPC AI hears. The words after the target belong to the AI
// sound system alone.
struct AiSoundEvent {
    std::uint8_t kind = 0;
    std::uint8_t cause = 0;
    float radius = 0.0f;
    std::int32_t source = 0;
    std::int32_t target = 0;
    std::uint32_t detail = 0;
    std::array<float, 3> point{};  // where a kind-1 sound is heard from
    bool operator==(const AiSoundEvent&) const = default;
};

struct GeneratorLinkMessage {
    std::uint32_t sender_key = 0;
    std::uint8_t has_sender_key = 0;
    std::uint8_t enable = 0;
    std::uint32_t generator_id = 0;
    bool operator==(const GeneratorLinkMessage&) const = default;
};

// An Enable or Disable link message to a sound object or an InteractGOBJ.
struct LinkMessage {
    std::uint32_t object_id = 0;
    std::uint8_t enable = 0;
    bool operator==(const LinkMessage&) const = default;
};

struct CrateInteractNote {
    std::uint64_t backpack = 0;
    std::int32_t taken = 0;
    std::int32_t given = 0;
    std::int32_t flags = 0;
    std::uint64_t actor = 0;
    std::uint8_t has_actor = 0;
    bool operator==(const CrateInteractNote&) const = default;
};

struct InventoryNote {
    std::uint64_t backpack = 0;
    std::int32_t item = 0;
    std::int32_t count = 0;
    bool operator==(const InventoryNote&) const = default;
};

struct GeneratorNoticeRecord {
    std::uint32_t generator_id = 0;
    std::uint32_t actor_slot = 0;
    std::uint8_t spawned = 0;  // 1 spawned, else despawned
    bool operator==(const GeneratorNoticeRecord&) const = default;
};

struct LiftNotice {
    std::uint32_t lift_id = 0;
    std::uint8_t elevator_notice = 0;  // 0 PathedNotice, else ElevatorNotice
    std::int32_t action = 0;
    std::int32_t data = 0;
    bool operator==(const LiftNotice&) const = default;
};

struct LiftTrigger {
    std::uint32_t lift_id = 0;
    std::int32_t trigger = 0;
    std::uint32_t word_28 = 0;
    std::uint32_t extra = 0;
    std::uint64_t source = 0;  // the agent's handle or key; 0 when none
    std::uint8_t from_agent = 0;
    bool operator==(const LiftTrigger&) const = default;
};

struct WorldMessageQueues {
    std::vector<LiftMenuChoice> menu_choices;
    std::vector<std::uint32_t> sound_triggers;
    // Targets of the frame's triggers that every console gets a copy of (a
    // type-3 box's trigger the player sent to every client, a trigger
    // received from another console): a sound object among them is played
    // here and not sent on.
    std::vector<std::uint32_t> shared_triggers;
    std::vector<ParticleSpawnNote> particle_notes;
    std::vector<LightSpawnNote> light_notes;
    std::vector<AiSoundEvent> ai_sounds;
    std::vector<GeneratorLinkMessage> generator_links;
    std::vector<LinkMessage> sound_links;
    std::vector<LinkMessage> interact_links;
    std::vector<CrateInteractNote> crates;
    std::vector<InventoryNote> inventory;
    std::vector<GeneratorNoticeRecord> generator_notices;
    std::vector<LiftNotice> lift_notices;
    std::vector<LiftTrigger> lift_triggers;
};

// Moves a queue's records into `taken` (which the caller keeps empty between
// pumps, so its storage is reused) and leaves the queue empty.
template <class Record>
void take_queue(std::vector<Record>& queue, std::vector<Record>& taken) {
    taken.clear();
    std::swap(queue, taken);
}

}  // namespace tovik::play
