#pragma once
// What a world step did to the player that its frame record carries and the
// frame loop reports: its object action, the checkpoint label the game shows
// over the HUD, its body carry, the --hotbox-list dump of the player's
// hotboxes and the level's fire zones, and changes of the found-ledge prompt.

#include <cstdint>
#include <iosfwd>
#include <span>

namespace tovik {
class SoloActorSimulation;
struct SoloActorFrame;
class HotboxRegistry;
struct PopulationFireZone;
}  // namespace tovik

namespace tovik::play {

// Whether the label now shown has been reported.
struct CheckpointLabelMemory {
    bool reported = false;
};

// "Object action at frame F: rejected", or its anchor and the motions it
// installed ("(retained)" for the retained motion); nothing without one.
void report_object_action(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out);

// "DamageMsg -> player (Damage D, Type T, Where W) at frame F: script
// handler" (or ": no script handler") for every DamageMsg the step delivered
// to the player; the level's script NPCs hand the player's to the scripts.
void report_player_damage_messages(const SoloActorFrame& player, std::uint32_t frame,
                                   std::ostream& out);

// "Interaction at frame F: box N (type T) trigger -> X ..." for the hotbox
// the player's contact pass took this step, with the triggers it fired.
void report_interaction(const SoloActorFrame& player, const HotboxRegistry& boxes,
                        std::uint32_t frame, std::ostream& out);

// "Checkpoint stored at frame F: (x, y, z), health H, armor A[, label L]"
// from the player's stored checkpoint when the step stored one.
void report_checkpoint_stored(const SoloActorFrame& player, SoloActorSimulation& actor,
                              std::uint32_t frame, std::ostream& out);

// What the step did to the player's life, in this order: "Fall damage at
// frame F: type 0xT amount A, health H", "Death at frame F: code C [motion]", "Dead
// state at frame F", "Fade-out requested at frame F (...)", "Revived at the
// checkpoint at frame F: health H, armor A, invulnerable", "Respawn fade-in
// at frame F; control returns" and "Respawn invulnerability ended at frame F".
void report_player_life(const SoloActorFrame& player, SoloActorSimulation& actor,
                        std::uint32_t frame, std::ostream& out);

// "Body carry at frame F: <motions>" when the step carried or dropped a body.
void report_body_carry(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out);
// "Roll at frame F: MOTION" when the step's roll started the roll motion
// MOTION.
void report_roll(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out);
// "Motion left out at frame F: the motion set has no NAME; the button does
// nothing" for each motion a button asked for that the disc's set lacks.
void report_missing_motions(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out);

// The found-ledge word last reported (none at the level start).
struct FoundLedgeMemory {
    std::uint32_t word = 0;
};

// "Found ledge (Interact prompt) at frame F: 0xW" when the step's word
// differs from the one last reported.
void report_found_ledge(const SoloActorFrame& player, std::uint32_t frame, FoundLedgeMemory& memory,
                        std::ostream& out);

// The first step whose frame carries a label prints it; the first step
// without one after that prints its end. `drawn`: the GUI overlay and the
// HUD are there to draw it, which this version does not do yet (the error
// names it).
void report_checkpoint_label(const SoloActorFrame& player, bool drawn, std::uint32_t frame,
                             CheckpointLabelMemory& memory, std::ostream& out);

// "Hotbox N type T [(ineligible)] min x y z max x y z [at x y z x axis x y z]
// links ..." for every live hotbox, then "Fire zone ID first x y z second x y
// z value v" for every fire zone.
void report_hotbox_list(const HotboxRegistry& boxes, std::span<const PopulationFireZone> fire_zones,
                        std::ostream& out);

}  // namespace tovik::play
