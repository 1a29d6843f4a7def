/*
 * Copies the per-frame test requests out of the play options and, in each step pass, runs those
 * whose frame equals the pass's counter. The services they use are plain pointers that stay null
 * until the level fills them in. A service is normally checked only once a request is due, and a
 * missing one ends the run with an exception. The LAN effects request is the exception: it keeps
 * state between passes, changed through a pointer although the entries are const, and checks its
 * host before its frame arrives. Requests run in a fixed order, with the objective snapshot last
 * so that it shows what they changed.
 */
#include "frame_test_entries.h"

#include <ostream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "mission_script_host.h"
#include "ni_event_world.h"
#include "npc_ai_controller.h"
#include "objective_stages.h"
#include "world_message_routing.h"

namespace tovik::play {
namespace {

// Marked noreturn because callers go straight on to use the pointer or callback they have just
// tested, with no else branch.
[[noreturn]] void entry_needs(const char* message) {
    throw std::runtime_error(message);
}

void add_pda_quips(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out) {
    for (const PdaQuip& quip : entries.pda_quips) {
        if (quip.frame != frame) continue;
        // Tested after the frame match, so a quip set for frame 300 does not demand a HUD in
        // passes 0 to 299.
        if (entries.hud == nullptr || !entries.pda_text_of_key) {
            entry_needs("--pda-quip needs the HUD (--gui-overlay)");
        }
        entries.hud->add_pda_message(quip.name, quip.text, entries.pda_text_of_key, false);
        out << "Harness AddPDAQuip(\"" << quip.name << "\", \"" << quip.text << "\") at frame " << frame
            << " (--pda-quip, not a script call)\n";
    }
}

constexpr std::uint32_t kLanHostByte = WorldLanCore::kSessionHostByte;
constexpr std::uint32_t kLanNetworkGameByte = WorldLanCore::kNetworkGameByte;
constexpr std::uint32_t kLanRelayByte = WorldLanCore::kRelayByte;
// Passes to wait after a remote human is first seen, counted from first_seen and not from the
// requested frame.
constexpr std::uint32_t kLanEffectsWait = 180;
constexpr std::uint32_t kSnowAtmosphere = 3;
constexpr std::int32_t kLanEffectsNpcCount = -17;
constexpr std::uint8_t kLanEffectsParticle = 10;
constexpr float kLanEffectsLightRadius = 8.0f;
constexpr float kLanEffectsLightTime = 1.0f;

// Gives the local and the remote actor the same particle and light. Everything is checked before
// the first effect starts, so a missing position cannot leave just one of the two actors with
// effects.
void run_lan_actor_effects(LanEffectsEntry& entry, std::uint32_t remote, std::uint32_t frame, std::ostream& out) {
    const LanEffectsHost& h = entry.host;
    if (!h.actor_particle || !h.actor_light) entry_needs("--test-lan-actor-effects needs actor effect callbacks");
    // An unset callback and one that answers nothing both become an empty optional here, so the
    // single check below covers both cases.
    const std::optional<LanEffectsHost::Point> local_at = h.player_position ? h.player_position() : std::nullopt;
    const std::optional<LanEffectsHost::Point> remote_at =
        h.remote_position ? h.remote_position(remote) : std::nullopt;
    if (!local_at || !remote_at || !h.local_key) {
        entry_needs("--test-lan-actor-effects needs live local/remote actor positions");
    }
    const std::uint32_t local = h.local_key();
    // The local actor comes first, then the remote one. The bool each callback returns is dropped,
    // so the line printed afterwards does not tell whether an effect was accepted.
    for (const auto& [key, at] : {std::pair{local, *local_at}, std::pair{remote, *remote_at}}) {
        h.actor_particle(key, at, kLanEffectsParticle);
        h.actor_light(key, at, kLanEffectsLightRadius, kLanEffectsLightTime);
    }
    // std::hex stays in force on the stream, so std::dec has to come back before the frame number;
    // otherwise frame 255 would print as ff, here and in later lines.
    out << "Harness LAN actor effects local key 0x" << std::hex << local << " remote key 0x" << remote << std::dec
        << " at frame " << frame << "\n";
}

// Checked in every step pass while its frame is set; it runs once.
void run_lan_effects(LanEffectsEntry& entry, std::uint32_t frame, std::ostream& out) {
    if (!entry.frame) return;
    const LanEffectsHost& h = entry.host;
    // This runs before any frame comparison, so a level without its LAN host or scripts fails in
    // the first pass, not when the requested frame comes up.
    if (!h.byte || h.byte(kLanNetworkGameByte) == 0 || h.byte(kLanHostByte) == 0 || !h.scripts) {
        entry_needs("--test-lan-effects needs a LAN host and --mission-scripts");
    }
    // A zero relay byte or an absent remote human means "not yet": the pass ends quietly and the
    // next one asks again.
    if (h.byte(kLanRelayByte) == 0) return;
    const std::optional<std::uint32_t> remote = h.remote_human ? h.remote_human() : std::nullopt;
    if (!remote) return;
    // Set once and kept, even if that remote leaves and another one turns up, so the wait is not
    // started again.
    if (!entry.first_seen) entry.first_seen = frame;
    // Both conditions must hold. With frame 600 requested and a remote first seen at 500, the run
    // happens at 680; with 900 requested it happens at 900, the wait being long over. The
    // subtraction is unsigned and relies on the counter not going backwards.
    if (frame < *entry.frame || frame - *entry.first_seen < kLanEffectsWait) return;
    out << "Harness LAN effects at frame " << frame << " remote key 0x" << std::hex << *remote << std::dec
        << " (port test entry)\n";
    // The result is only reported. An unset callback or a refusal prints 0 and the remaining
    // effects still run.
    const bool snow = h.start_atmosphere && h.start_atmosphere(kSnowAtmosphere);
    out << "Harness LAN effects snow local effect " << (snow ? 1 : 0) << " at frame " << frame << "\n";
    if (!h.send_force_holster || !h.send_max_active_npcs) {
        entry_needs("--test-lan-effects needs a LAN host and --mission-scripts");
    }
    h.send_force_holster(*remote);
    h.send_force_holster(*remote);
    h.send_max_active_npcs(*remote, kLanEffectsNpcCount);
    // Checked only at this stage, so the snow and the messages above have already gone out when
    // one of these is missing.
    if (!h.particle || !h.light || !h.first_gob) {
        entry_needs("--test-lan-effects needs script particle/light callbacks and a GOB");
    }
    h.particle(*h.first_gob, kLanEffectsParticle);
    h.light(*h.first_gob, kLanEffectsLightRadius, kLanEffectsLightTime);
    if (entry.actor_effects) run_lan_actor_effects(entry, *remote, frame, out);
    // Clearing the frame is what makes this a single run: the first line of the function returns
    // from now on. An exception further up leaves the frame set.
    entry.frame.reset();
}

// The NPC's record as the reset rebuilt it: its actor slot, whether it is
// enabled, the controller's level-NPC byte (the console record's +159), its
// hit points and maximum, life state and working position.
void report_reset_npc(const FrameTestEntries& entries, std::uint32_t npc, std::ostream& out) {
    // The key is looked up after the reset, so the actor described is the one the NPC holds now.
    const std::uint64_t key = entries.npcs->actor_key(npc);
    SoloActorSimulation& actor = entries.world->actor(key);
    const NpcAiController& controller = entries.npcs->controller_of(npc);
    const ActorHealth& health = actor.health();
    const Float4 at = actor.current_position();
    out << "Harness ResetNpc(" << npc << ") rebuilt record: actor " << key << ", eligible "
        << (actor.enabled() ? 1 : 0) << ", +159 " << static_cast<unsigned>(controller.loaded_with_level)
        << ", +40 " << health.hit_points << ", +3398 " << health.max_hit_points << ", life "
        << static_cast<unsigned>(actor.life_state()) << ", at (" << at[0] << ", " << at[1] << ", " << at[2]
        << ")\n";
}

// Requests run in list order, and an NPC listed twice for one frame is reset and reported twice.
void reset_npcs(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out) {
    for (const FrameActor& call : entries.reset_npc) {
        if (call.frame != frame) continue;
        if (entries.npcs == nullptr || entries.world == nullptr || entries.scripts == nullptr) {
            entry_needs("--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)");
        }
        out << "Harness ResetNpc(" << call.actor << ") at frame " << frame
            << " (--reset-npc, port-only; 001485e0's call 00148600)\n";
        // A false answer ends the run, so the report below describes only a reset that went
        // through.
        if (!entries.npcs->reset_npc(call.actor)) entry_needs("--reset-npc: ResetNpc deferred");
        report_reset_npc(entries, call.actor, out);
    }
}

// The objective records not removed, each with its stage, active bit and
// outcome, after a line with the mission's current stage and their count.
void print_objective_snapshot(const MissionScriptHost& scripts, std::uint32_t frame, std::ostream& out) {
    const ObjectiveStages& stages = scripts.objective_natives.stages();
    // Counted in a pass of its own because the header line, which holds the total, is printed
    // before the records. Five records with two removed give "3 records" and then three lines.
    std::size_t live = 0;
    for (const ObjectiveStages::Record& record : stages.records()) live += record.removed ? 0 : 1;
    out << "LAN objective snapshot frame " << frame << ": current stage " << stages.current_stage() << ", "
        << live << " records\n";
    for (const ObjectiveStages::Record& record : stages.records()) {
        if (record.removed) continue;
        out << "LAN objective snapshot frame " << frame << ": id " << record.id << " stage " << record.stage
            << " active " << (record.state != 0 ? 1 : 0) << " status " << static_cast<unsigned>(record.outcome)
            << "\n";
    }
}

}  // namespace

// Fills in the requests only. The service pointers keep their null defaults, and the caller sets
// them before the first pass.
FrameTestEntries frame_test_entries(const PlayOptions& options) {
    FrameTestEntries entries;
    entries.ni_plays = options.debug_ni_play;
    entries.pda_quips = options.pda_quips;
    entries.script_calls = options.debug_script_calls;
    entries.lan_effects = options.test_lan_effects;
    entries.lan_actor_effects = options.test_lan_actor_effects;
    entries.reset_npc = options.reset_npc;
    entries.objective_snapshots = options.debug_objective_state;
    return entries;
}

void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out) {
    // Without an event-object world these requests are skipped silently, unlike the others, which
    // throw when their service is missing.
    if (entries.ni_world != nullptr) {
        for (const NiPlay& play : entries.ni_plays) {
            if (play.frame != frame) continue;
            // Tested before playing so that an unknown number stops the run with that number in
            // the message.
            if (!entries.ni_world->contains(play.event_object)) {
                throw std::runtime_error("--debug-ni-play: " + std::to_string(play.event_object) +
                                         " is not an NIE:/NIL: record");
            }
            entries.ni_world->play(play.event_object);
            out << "Harness Play(event object " << play.event_object << ") at frame " << frame
                << " (--debug-ni-play, not a script call)\n";
        }
    }
    add_pda_quips(entries, frame, out);
    for (const ScriptCall& call : entries.script_calls) {
        if (call.frame != frame) continue;
        if (entries.scripts == nullptr) entry_needs("--debug-script-call needs --mission-scripts");
        // Written before the call, so it precedes whatever the script prints and is still there if
        // the call throws.
        out << "Harness call of " << call.function << " at frame " << frame
            << " (--debug-script-call, a port test entry)\n";
        entries.scripts->harness_call(call.function);
    }
    // With a LAN entry present, its own copy of the frame decides. Without one, a requested LAN
    // test throws in the first pass, whatever frame was asked for.
    if (entries.lan != nullptr) {
        run_lan_effects(*entries.lan, frame, out);
    } else if (entries.lan_effects) {
        // Checked in every step pass while its frame is set.
        entry_needs("--test-lan-effects needs a LAN host and --mission-scripts");
    }
    // Resets follow the script calls, so a script called in the same frame still sees the NPC as
    // it was before the reset.
    reset_npcs(entries, frame, out);
    if (entries.scripts != nullptr && entries.objective_snapshots.count(frame) != 0) {
        print_objective_snapshot(*entries.scripts, frame, out);
    }
}

}  // namespace tovik::play
