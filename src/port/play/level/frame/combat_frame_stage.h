#pragma once
// The combat half of a simulation step: after the world step the combat
// session's frame is closed, what combat made audible turns into game sound
// messages (one per fire sound, in the order combat produced them), the
// frame's report is printed, and the noises of shots and bullets become
// sense events that the NPCs hear in the next world step.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "combat_frame_effects.h"
#include "combat_frame_report.h"
#include "hud_markers.h"
#include "hud_values.h"
#include "throw_arc.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class GameSoundManager;
class CombatThrows;
class HudObject;
struct CombatPlayFrame;
struct CombatThrowFrame;
struct NpcSoundWorld;
struct VisionState;
}  // namespace tovik

namespace tovik::play {

// One sense event of the step, read by the NPC perception of the next one.
struct PlaySenseEvent {
    std::uint8_t kind = 0;         // 0 at its source, 1 at `position`, 2 a bump
    std::uint8_t sense_class = 0;  // 4 a combat noise, 7 a bump
    float strength = 0.0f;         // how far it carries
    std::int32_t source = 0;       // the emitting actor's object ID
    std::int32_t other = 0;        // the bumped actor's object ID, else 0
    std::array<float, 4> position{};
    bool operator==(const PlaySenseEvent&) const = default;
};

void push_sense_event(std::vector<PlaySenseEvent>& events, const PlaySenseEvent& event);

// The object ID of the world actor whose handle is `sender`; none raises
// "<routine>: the sender is not an actor of the world (its +c is not hosted)".
std::int32_t sender_object_id(const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                              std::uint64_t sender, const char* routine);

// The frame's sound requests, posted in event order: the actors' fire sounds
// (played, or stopped for a looping sound's end), near misses, incendiary
// explosions and surface hits, with each bullet's "B_HIT_WATER" splash after
// the event it arose after; then the throwing stars' release sounds, then
// the thrown items' bounce and end sounds on their throwers, which the
// throws' throw world must still hold (in flight or landed), else "0025ad80:
// projectile sound owner is not retained". A sound's owner is its actor's
// object ID; an actor outside `actor_ids` raises std::out_of_range.
void post_combat_frame_sounds(const CombatPlayFrame& frame, const ActorWorld& world,
                              const std::vector<std::int32_t>& actor_ids,
                              GameSoundManager& manager, CombatThrows* throws = nullptr);

// The frame's zoom sounds, in order: one line each ("Zoom sound start of
// <object ID> at frame ..."), then, with the game sound manager, E_ZOOM on
// bank 1 played on (or stopped on) the zooming actor's object ID. An actor
// outside `actor_ids` raises "Zoom sound of actor <n>, which has no object ID".
void report_zoom_sounds(const CombatPlayFrame& frame, const std::vector<std::int32_t>& actor_ids,
                        std::uint32_t frame_number, std::ostream& out, GameSoundManager* manager);

// Shots heard (at their source) and bullets heard (where they struck), in
// event order.
void append_combat_sense_events(const CombatPlayFrame& frame, std::vector<PlaySenseEvent>& events);

// The thrown items' noises, in the throw frame's event order: a projectile
// that bounced as it landed is heard at its thrower (kind 0, the event's
// class and strength), which the throws must still hold in flight and whose
// owner must still be an actor of the world, else "0016b4f0: a
// landed-projectile sound whose source no longer resolves"; a blast's
// notice to the item's owner is heard at the blast point (kind 1, its
// sender by `sender_object_id` "0025ad80 0016b420").
void append_throw_sense_events(const CombatThrowFrame& frame, const CombatThrows* throws,
                               const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                               std::vector<PlaySenseEvent>& events);

// A flash's white-outs: each starts the level's one vision flair (mode 1,
// no delay, rising over 0.3 s, held and faded over the white-out's
// seconds), so a later one of the same step replaces an earlier one. A
// white-out without the vision flair raises "Combat: a flash white-out
// (00260990) before the level's vision flair exists".
void start_white_outs(const CombatThrowFrame& frame, VisionState* vision);

// Hands the previous step's sense events to the NPCs' hearing: a combat noise
// reaches every listener within its strength of where it was made.
void deliver_sense_events(const std::vector<PlaySenseEvent>& events, const NpcSoundWorld& world);
// As above, with one port-only line per event an NPC takes: "Sense at frame
// <frame> (port-only): NPC <object ID> heard <what> from <source's object ID>
// [where it struck], <distance> away".
void deliver_sense_events(const std::vector<PlaySenseEvent>& events, const NpcSoundWorld& world,
                          std::uint32_t frame, std::ostream& out);

// What the stage keeps for the level pass.
struct CombatFrameStage {
    CombatPlaySession* session = nullptr;  // null without --combat
    GameSoundManager* sounds = nullptr;    // null without the sound layer
    HudObject* hud = nullptr;              // null without the HUD
    std::vector<std::int32_t> actor_ids;   // the object-ID table, the player's first
    CombatReportMemory report;
    // Filled here for the next world step, which empties it once heard.
    std::vector<PlaySenseEvent> sense_events;
    // The level's one vision flair, which a flash's white-out starts; null
    // until the level has one.
    VisionState* vision = nullptr;
    // The throw arc the player's aimed throw previewed, kept for the frame's
    // draw, and the number of frames the draw has drawn one (the draw
    // advances it); the preview line stops once it has.
    std::optional<ThrowArc> throw_arc;
    std::uint64_t throw_arc_draws = 0;
    // The level's effect world, which the frame's muzzle flashes, marks,
    // wounds and splashes reach; null: the level has none.
    CombatFrameEffects* effects = nullptr;
    // The step's time, which the effects advance by; set before each stage.
    float dt = 0.0f;
    // What the report reads the HUD's ammo text with (the overlay's flag and
    // mode, the value without a held weapon).
    HudWeaponStateInput hud_weapon;
    // A LAN level's share of the frame's results (its pickup notices go to
    // the other consoles); empty outside a LAN level.
    std::function<void(const CombatPlayFrame&)> lan_frame;
    // The HUD's queue of its targets' radar blip changes, which its next
    // step applies; null without the HUD.
    std::vector<HudSpriteEvent>* target_sprites = nullptr;
};

// The preview line of a throw arc: "Throw arc preview (0025cdc0) at frame
// <f>: <n> points from (x, y, z) to (x, y, z)".
std::string throw_arc_line(const ThrowArc& arc, std::uint32_t frame);

// One step's combat half; nothing without a combat session.
void run_combat_frame_stage(CombatFrameStage& stage, ActorWorld& world, std::uint32_t frame,
                            std::ostream& out);

}  // namespace tovik::play
