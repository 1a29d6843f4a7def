/*
 * Turns what one world step left in the player's frame record into text lines for a run's log.
 * Each per-step report tests the field that marks its event, writes nothing when the mark is
 * absent, and otherwise prints a line with the frame number it was given. The ledge and checkpoint
 * label reports also compare against a memory that the caller keeps, so the same memory object has
 * to come back on the next step. The stored checkpoint and life reports read the actor as well as
 * the frame, so they show its values at the time of the call. The hotbox dump uses no frame.
 */
#include "player_event_reports.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hotbox_registry.h"
#include "population.h"
#include "quick_actions.h"
#include "actor_checkpoint.h"
#include "solo_actor_frame.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

// A motion list as the event lines print it: a space before each name, an
// empty name being the retained motion.
void write_event_motions(const std::vector<std::string>& motions, std::ostream& out) {
    // An empty list adds nothing, so the caller's line then ends right after its own prefix.
    for (const std::string& motion : motions)
        out << ' ' << (motion.empty() ? "(retained)" : motion);
}

}  // namespace

void report_object_action(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out) {
    if (!player.object_action_result) return;
    const ObjectActionResult& action = *player.object_action_result;
    out << "Object action at frame " << frame << ":";
    // A rejected action ends its line here, so the anchor and the motions appear only when `ok` is
    // nonzero.
    if (action.ok == 0) {
        out << " rejected\n";
        return;
    }
    out << " anchor '";
    // Zero bytes are skipped instead of ending the loop, so padding stays out of the log while a
    // character after a zero is still printed. The cast makes the stream write a character, not
    // its number.
    for (const std::uint8_t ch : action.anchor) {
        if (ch != 0) out << static_cast<char>(ch);
    }
    out << "'";
    write_event_motions(player.object_action_motions, out);
    out << "\n";
}

void report_player_damage_messages(const SoloActorFrame& player, std::uint32_t frame,
                                   std::ostream& out) {
    // The console message type of a DamageMsg.
    constexpr std::uint32_t kDamageMessageType = 0x005716F0;
    for (const SoloActorFrame::AiNotificationNote& note : player.ai_notifications) {
        // The list mixes notifications of several keys, and the ones with another key are passed
        // over silently.
        if (note.key != kDamageMessageType) continue;
        // Widening to unsigned prints the type as a number, where a character-sized value would
        // come out as a character. Only the low byte of the word is the Where value: 0x1203 prints
        // 3.
        out << "DamageMsg -> player (Damage " << note.argument << ", Type " << unsigned{note.byte}
            << ", Where " << (note.word & 0xFFu) << ") at frame " << frame
            << (note.handled != 0 ? ": script handler" : ": no script handler") << "\n";
    }
}

void report_interaction(const SoloActorFrame& player, const HotboxRegistry& boxes,
                        std::uint32_t frame, std::ostream& out) {
    // The contact list holds positions in the registry's box array, while the printed number is
    // the box's own ID. A position past the end is skipped without a line.
    for (const std::uint64_t index : player.contact_list) {
        if (index >= boxes.boxes.size()) continue;
        const Hotbox& box = boxes.boxes[index];
        out << "Interaction at frame " << frame << ": box " << box.id << " (type " << box.type << ")";
        // The triggers belong to the step and not to a single box, so with two contacts both lines
        // repeat the same triggers.
        for (const std::uint64_t trigger : player.after_triggers) out << " trigger -> " << trigger;
        out << "\n";
    }
}

void report_checkpoint_stored(const SoloActorFrame& player, SoloActorSimulation& actor,
                              std::uint32_t frame, std::ostream& out) {
    if (player.notice_bytes[4] == 0) return;
    const ActorCheckpoint& checkpoint = actor.checkpoint();
    // Elements 12 to 14 of the transform are the position printed as x, y and z.
    out << "Checkpoint stored at frame " << frame << ": (" << checkpoint.transform[12] << ", "
        << checkpoint.transform[13] << ", " << checkpoint.transform[14] << "), health "
        << checkpoint.health << ", armor " << checkpoint.value_b;
    if (checkpoint.label) out << ", label " << *checkpoint.label;
    out << "\n";
}

// The tests are independent and not an else-if chain, so one step can print several lines, such as
// fall damage followed by a death.
void report_player_life(const SoloActorFrame& player, SoloActorSimulation& actor,
                        std::uint32_t frame, std::ostream& out) {
    // The air state's fall trace carries the step's fall damage: its amount
    // and type in the second vector, whether it was dealt in the third.
    const SoloActorFrame::FallTrace& fall = player.fall_trace;
    // Both conditions are needed: a trace can be present for a fall that dealt no damage.
    if (fall.present != 0 && fall.vectors[2][3] != 0.0f) {
        // The type is stored as a float and goes through an integer so that it can print in hex:
        // 26.0 gives 0x1a. Hex stays set on the stream, so without the switch back to decimal the
        // integers printed later, frame numbers included, would come out in hex.
        out << "Fall damage at frame " << frame << ": type 0x" << std::hex
            << static_cast<std::int32_t>(fall.vectors[1][3]) << std::dec << " amount "
            << fall.vectors[1][2] << ", health " << actor.health().hit_points << "\n";
    }
    if (player.death_action_code) {
        out << "Death at frame " << frame << ": code " << *player.death_action_code;
        // The motion the death routine installed names how the actor died.
        if (player.death_output && !player.death_output->motions.empty() &&
            !player.death_output->motions.front().empty())
            out << ' ' << player.death_output->motions.front();
        out << "\n";
    }
    if (player.dead_state != 0) out << "Dead state at frame " << frame << "\n";
    if (player.notice_bytes[2] != 0)
        out << "Fade-out requested at frame " << frame << " (0025e6e0(fader, 2, 1.0))\n";
    if (player.revive_bytes[0] != 0) {
        out << "Revived at the checkpoint at frame " << frame << ": health "
            << actor.health().hit_points << ", armor " << actor.health().armour
            << ", invulnerable\n";
    }
    // The respawn timer's flags of the step: its fade in, and the end of
    // the protection once that fade is over.
    if (player.timed_state_bytes[2] != 0)
        out << "Respawn fade-in at frame " << frame << "; control returns\n";
    if (player.timed_state_bytes[4] != 0) out << "Respawn invulnerability ended at frame " << frame << "\n";
}

void report_body_carry(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out) {
    if (player.carry_actions.empty()) return;
    out << "Body carry at frame " << frame << ":";
    write_event_motions(player.carry_actions, out);
    out << "\n";
}

void report_roll(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out) {
    // Action 8 must have been delivered in this step. Without it, a roll motion among the notes is
    // not reported.
    if (std::find(player.delivered_actions.begin(), player.delivered_actions.end(), 8) ==
        player.delivered_actions.end())
        return;
    // The roll's motion is the one of the six roll motions among the notes;
    // a press the actor's state refuses (or a held Circle while the roll
    // plays) starts none and says nothing.
    for (const std::string& note : player.notes)
        if (std::find(std::begin(kRollMotions), std::end(kRollMotions), note) != std::end(kRollMotions))
            out << "Roll at frame " << frame << ": " << note << "\n";
}

void report_missing_motions(const SoloActorFrame& player, std::uint32_t frame, std::ostream& out) {
    // One line is written per entry, so a name listed twice is reported twice.
    for (const std::string& name : player.missing_motions)
        out << "Motion left out at frame " << frame << ": the motion set has no " << name
            << "; the button does nothing\n";
}

void report_found_ledge(const SoloActorFrame& player, std::uint32_t frame, FoundLedgeMemory& memory,
                        std::ostream& out) {
    // The memory starts at 0, so steps with the words 0, 5, 5, 0 print two lines, 0x5 and then
    // 0x0: losing the ledge is a change too.
    if (player.ledge_word == memory.word) return;
    out << "Found ledge (Interact prompt) at frame " << frame << ": 0x" << std::hex
        << player.ledge_word << std::dec << "\n";
    // Stored only after a report, which keeps an unchanged word silent on the next steps.
    memory.word = player.ledge_word;
}

void report_checkpoint_label(const SoloActorFrame& player, bool drawn, std::uint32_t frame,
                             CheckpointLabelMemory& memory, std::ostream& out) {
    // A label that is absent, present, present, absent over four steps prints its start on the
    // second and its end on the fourth. Clearing the memory here lets the next label be reported
    // again.
    if (!player.checkpoint_label) {
        if (memory.reported) out << "Checkpoint label ended at frame " << frame << "\n";
        memory.reported = false;
        return;
    }
    // The memory holds only that a label was reported, not its text, so the text is printed once
    // per unbroken run of steps with a label.
    if (memory.reported) return;
    if (drawn) {
        throw std::runtime_error(
            "The checkpoint label's draw on the in-game GUI overlay (003d0ef0 with the overlay's font set) is "
            "not built into this version yet");
    }
    out << "Checkpoint label at frame " << frame << ": \"" << player.checkpoint_label->text
        << "\" (003d0ef0, not drawn without --gui-overlay)\n";
    memory.reported = true;
}

void report_hotbox_list(const HotboxRegistry& boxes, std::span<const PopulationFireZone> fire_zones,
                        std::ostream& out) {
    for (const Hotbox& box : boxes.boxes) {
        // Boxes that are not live are left out, while live ones that are not usable stay in the
        // list with a mark.
        if (!box.live()) continue;
        out << "Hotbox " << box.id << " type " << box.type << (box.usable() ? "" : " (ineligible)") << " min "
            << box.bounds_min[0] << " " << box.bounds_min[1] << " " << box.bounds_min[2] << " max "
            << box.bounds_max[0] << " " << box.bounds_max[1] << " " << box.bounds_max[2];
        // Only the first three rotation values, the x axis, are printed. A box without a transform
        // has no "at" part, so a reader of the dump cannot count on fixed columns.
        if (box.has_transform != 0) {
            out << " at " << box.translation[0] << " " << box.translation[1] << " " << box.translation[2]
                << " x axis " << box.rotation[0] << " " << box.rotation[1] << " " << box.rotation[2];
        }
        // The word is written even when the box has no links, so it marks where the link numbers
        // begin.
        out << " links";
        for (const std::int32_t link : box.links) out << " " << link;
        out << "\n";
    }
    for (const PopulationFireZone& zone : fire_zones) {
        out << "Fire zone " << zone.id << " first " << zone.vector_a.x << " " << zone.vector_a.y << " "
            << zone.vector_a.z << " second " << zone.vector_b.x << " " << zone.vector_b.y << " " << zone.vector_b.z
            << " value " << zone.scalar_a << "\n";
    }
}

}  // namespace tovik::play
