/*
 * Runs the equipment screen that holds the world before play, and the steps that begin play once
 * it is accepted. The start fills a table of resident model parts, checks that nothing is still
 * streaming, opens the screen and puts the player in state 0x12. It then installs overlay hooks
 * and two frame stages: one feeds the controls to the screen as a pad word, the other holds the
 * world and, when the loadout flag is up, runs the done path. Hooks and stages share one state
 * object that the level owns, so it lasts across frames.
 */
#include "level_loadout_screen.h"

#include <ostream>
#include <stdexcept>

#include "actor_level_end.h"
#include "actor_world_combat.h"
#include "combat_play.h"
#include "gamepad_reports.h"
#include "hud_object.h"
#include "level_combat.h"
#include "gui_runtime.h"
#include "lan_net_core.h"
#include "level_frame_loop.h"
#include "level_gui_overlay.h"
#include "level_hud.h"
#include "level_load_steps.h"
#include "level_mission_scripts.h"
#include "level_objects.h"
#include "level_scores_display.h"
#include "mission_script_host.h"
#include "play_cheats.h"
#include "play_gui_host.h"
#include "play_gui_character_figures.h"
#include "play_gui_overlay.h"
#include "player_model_figures.h"
#include "script_reports.h"
#include "solo_actor_simulation.h"
#include "weapon_database.h"
#include "weapon_inventory.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"

namespace tovik::play {

namespace {

// The first two are written together when the screen opens. The done path then moves 0x12 into the
// previous state and makes 0x0f the current one.
constexpr std::uint8_t kLoadoutState = 0x12;
constexpr std::uint8_t kLoadoutPreviousState = 0x0e;
constexpr std::uint8_t kInPlayState = 0x0f;

// A resident bank entry: value 1 and the part's number.
PartStreamEntry resident_part_entry(std::size_t index) {
    // The number is one above the index: part 0 gets request 1, part 31 gets request 32.
    PartStreamEntry entry;
    entry.resolved = 1;
    entry.request = static_cast<std::uint16_t>(index + 1);
    return entry;
}

// Writes two lower-case digits and a terminator into the caller's buffer and returns it, so the
// result lasts only as long as that buffer. For 0x12 the shift gives 1 and the mask gives 2, hence
// "12".
const char* hex_digit_pair(std::uint8_t value, char (&text)[3]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text[0] = kDigits[value >> 4];
    text[1] = kDigits[value & 0xF];
    text[2] = 0;
    return text;
}

}  // namespace

// The length of the list is the part count, and its size is checked before the banks are indexed.
// Bank 0 gets an entry for each part, bank 1 only for parts with a LOD1 mesh. For {true, false}
// the count is 2, bank 0 holds requests 1 and 2, and bank 1 holds request 1 alone.
PlayerPartTable build_player_part_table(const std::vector<bool>& part_has_lod1) {
    if (part_has_lod1.size() > PartStreamTable::kParts) {
        throw std::runtime_error("00389a50: more than 32 player parts");
    }
    PlayerPartTable parts;
    PartStreamTable& table = parts.table;
    table.part_count = static_cast<std::uint16_t>(part_has_lod1.size());
    parts.resident = 1;
    for (std::size_t i = 0; i < part_has_lod1.size(); ++i) {
        table.entries[0][i] = resident_part_entry(i);
        if (part_has_lod1[i]) table.entries[1][i] = resident_part_entry(i);
        table.first_textures[i] = static_cast<std::int16_t>(i);
        table.second_textures[i] = static_cast<std::int16_t>(i);
    }
    return parts;
}

// Returns false only when a loading screen is up and its finishing step is missing or fails. The
// equipment screen is then not opened and the player's state is unchanged, though `parts` has
// already been rebuilt. A missing opener, a missing player state or a table that is still
// streaming throws instead.
bool start_loadout_screen(PlayerPartTable& parts, const LoadoutScreenStart& start, std::ostream& out) {
    if (!start.open_screen || start.level_end == nullptr) {
        throw std::invalid_argument("start_loadout_screen: no equipment screen or no player to hold");
    }
    parts = build_player_part_table(start.part_has_lod1);
    const std::string note = start.rerun_attach_slots ? start.rerun_attach_slots() : kAttachSlotsNeverBuilt;
    // The check reads the table built just above. Its result is printed before it is tested, so
    // the log shows the value even when the throw follows.
    const std::uint8_t streaming = stream_wait_pending(parts.table, start.stream);
    out << "Loadout screen: 00389a50 on the player's model: +2c3b = " << static_cast<unsigned>(streaming)
        << " (" << parts.table.part_count << " parts, both LOD banks and textures resident), +2bdc = "
        << static_cast<unsigned>(parts.resident) << "; " << note << "\n";
    if (streaming != 0) throw std::runtime_error("00389a50: the port's player model is still streaming");
    if (start.loading_screen_up && start.loading_screen_up()) {
        out << "Loadout screen: 00166190 (state 0x12's first entry, after 00389a50)\n";
        if (!start.finish_loading_screen || !start.finish_loading_screen()) return false;
    }
    start.open_screen();
    if (start.lan_setup_waits) {
        out << "Loadout screen: 004ffc29 = 1; 00418a80 GuiEquipmentSetup \"eqsetup\" (005721c8 set) "
               "waits for the local network block (134eq1, PORT-ONLY timing)\n";
    } else {
        out << "Loadout screen: 00418a80 GuiEquipmentModify \"eqmodify\" pushed (004ffc29 = 1; the "
               "world waits for its Accept)\n";
    }
    // The state changes only after the screen has opened, so the early exits above leave the
    // player as it was.
    start.level_end->state = kLoadoutState;
    start.level_end->previous_state = kLoadoutPreviousState;
    out << "Loadout screen: G+50 = 0x12 (G+51 = 0x0e)\n";
    return true;
}

// Takes the player from the equipment screen into play. The done flag is cleared first, so that
// the next frame does not run the path again. Only the player's state is required; the step behind
// an empty callback or null pointer is skipped, though some log lines print regardless.
void run_loadout_done_path(const LoadoutDone& done, std::uint32_t frame, std::ostream& out) {
    if (done.level_end == nullptr) throw std::invalid_argument("run_loadout_done_path: no player");
    if (done.clear_done_flag) done.clear_done_flag();
    out << "Loadout done path (00168b04): 00224e00 the local player's zone ready (solo: true)\n";
    if (done.hud != nullptr && done.reticle_names) {
        const std::vector<std::string> names = done.reticle_names();
        // New reticles are found by their offset from the old size: with 2 elements already there,
        // names 0 and 1 read elements 2 and 3. This needs `add_reticles` to append one element for
        // each name, in order.
        const std::size_t first = done.hud->reticle_elements.size();
        done.hud->add_reticles(names);
        out << "Loadout done path (00168b14): HUD reticles (00245e30):";
        for (std::size_t i = 0; i < names.size(); ++i)
            out << " " << names[i] << "=E" << done.hud->reticle_elements[first + i];
        out << " (drawn by 003e7670, the --gui-overlay HUD screen)\n";
    }
    if (done.pad_reset) done.pad_reset();
    out << "Loadout done path (00168b20): 0036a240(0055a300) the pad records reset\n";
    ActorLevelEndState& state = *done.level_end;
    // The old state must be saved before it is overwritten; coming from the screen, this leaves
    // 0x12 as previous and 0x0f as current.
    state.previous_state = state.state;
    state.state = kInPlayState;
    char hex[3];
    out << "Loadout done path (00168b48): G+51 = 0x" << hex_digit_pair(state.previous_state, hex)
        << ", G+50 = 0x0f\n";
    out << "Loadout done path (00168b70): MSGGAME_STARTLEVEL (004f5380, cStartLevelMsg 004dadd0) sent to G "
           "(transport 1); no local receiver\n";
    // The flag is lowered before the callback runs, so a repeated call of this path does not start
    // a second fade.
    if (done.fade_in_pending != nullptr && *done.fade_in_pending) {
        *done.fade_in_pending = false;
        if (done.fade_in) done.fade_in(frame);
    }
    // A host that has already started is left alone, so its start-level scripts are not run again
    // from here.
    if (MissionScriptHost* host = done.mission; host != nullptr && !host->started) {
        // The list can hold earlier calls, so only entries from this index on are counted: 5
        // before and 9 after reports 4.
        const std::size_t before = host->mission_calls.size();
        host->run_start_level();
        std::size_t deferred = 0;
        for (std::size_t i = before; i < host->mission_calls.size(); ++i)
            deferred += host->mission_calls[i].served ? 0 : 1;
        out << "Loadout done path (00168bac): 003e1a20 ran init::ClientStartLevel / init::StartLevel at frame "
            << frame << "; " << host->mission_calls.size() - before << " native calls (" << deferred
            << " deferred)\n";
        if (done.reports != nullptr) {
            // Stores the full length of the list, including calls made before the level start, not
            // just the new ones.
            done.reports->native_calls = host->mission_calls.size();
            print_objective_state_report(*host, *done.reports, "the loadout done path", out);
        }
    }
    if (done.clear_agent_readiness) done.clear_agent_readiness();
    out << "Loadout done path (00168bb8): 0012ee30 cleared nonlocal AgentData readiness\n";
    if (done.crate_snapshot) {
        // The callback is run inside this print, so removing the line would also stop the snapshot
        // from being requested.
        out << "Loadout done path (00168bc0): 00256b40 crate snapshot list 004f7f48: " << done.crate_snapshot()
            << " INV: crate record(s)\n";
    }
}

// Packs the analogue controls into one word of pad bits. Anything above 0 counts as pressed, with
// no dead zone, and 0 or a negative value does not. With cross at 0.2 and up at 0, only the cross
// bit is set. `right` and `right_extra` share one bit, so either of them presses right.
std::uint32_t gui_pad_word(const FrameControls& c) {
    struct Bit {
        float FrameControls::*control;
        std::uint16_t bit;
    };
    static constexpr Bit kBits[] = {
        {&FrameControls::cross, kPadCross}, {&FrameControls::triangle, kPadTriangle},
        {&FrameControls::square, kPadSquare}, {&FrameControls::circle, kPadCircle},
        {&FrameControls::r1, kPadR1},       {&FrameControls::l1, kPadL1},
        {&FrameControls::select, kPadSelect}, {&FrameControls::up, kPadUp},
        {&FrameControls::down, kPadDown},   {&FrameControls::left, kPadLeft},
        {&FrameControls::right, kPadRight}, {&FrameControls::right_extra, kPadRight},
        {&FrameControls::start, kPadStart}, {&FrameControls::r2, kPadR2},
        {&FrameControls::l2, kPadL2},
    };
    std::uint32_t word = 0;
    for (const Bit& b : kBits)
        if (c.*(b.control) > 0.0f) word |= b.bit;
    return word;
}

namespace {

// What the loadout's frames keep between the start and the Accept.
struct LevelLoadoutState {
    PlayerPartTable parts;
    // `done` keeps a pointer to this flag, so the struct must not move once `done` is filled; its
    // heap allocation gives it a fixed address.
    bool fade_in_pending = true;
    LoadoutDone done;
};

// The reticle names of the player's carried weapons, slot by slot; an item
// whose record names no reticle (a gadget) has none to show.
std::vector<std::string> loadout_reticle_names(CombatPlaySession& session, const WeaponDatabase& database) {
    std::vector<std::string> names;
    for (const WeaponSlot& slot : session.player_inventory().slots) {
        // Slots with a negative ID are passed over before the database is asked for a record.
        // Repeated names are kept, so two slots with the same reticle yield it twice.
        if (slot.weapon_id < 0) continue;
        std::string name = weapon_reticle_name(database.record(slot.weapon_id));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Binds the done path's steps to the level's live objects. The callbacks hold references and raw
// pointers, so the overlay, loop, player, session, database and `kept` must outlive the result. A
// part the level does not have leaves its hook empty, which the done path skips.
LoadoutDone level_loadout_done(const LevelLoadoutParts& parts, PlayGuiOverlay& overlay, FrameLoop& loop,
                               LevelLoadoutState& kept) {
    LoadoutDone done;
    done.clear_done_flag = [&overlay] { overlay.loadout_flag = false; };
    done.pad_reset = [&overlay] { overlay.reset_pad_records(); };
    SoloActorSimulation& player = loop.world.actor(loop.player);
    done.level_end = &player.level_end_state();
    done.fade_in_pending = &kept.fade_in_pending;
    done.fade_in = [&player, &loop](std::uint32_t frame) { start_level_fade_in(player, frame, loop.out); };
    if (parts.hud != nullptr && parts.hud->hud) done.hud = &*parts.hud->hud;
    CombatPlaySession* session = parts.combat != nullptr ? parts.combat->session.get() : nullptr;
    const WeaponDatabase* database =
        parts.load != nullptr && parts.load->weapons ? parts.load->weapons->database.get() : nullptr;
    if (session != nullptr && database != nullptr) {
        // The names are gathered when the done path runs, not here, so they reflect the inventory
        // at that moment.
        done.reticle_names = [session, database] { return loadout_reticle_names(*session, *database); };
    }
    if (parts.scripts != nullptr && parts.scripts->host) {
        done.mission = parts.scripts->host.get();
        done.reports = &parts.scripts->reports;
    }
    if (session != nullptr) done.crate_snapshot = [session] { return session->crate_snapshot().size(); };
    return done;
}

// The network lobby opens once the local player's network block exists,
// which holds the player's status in the roster (the play lends the core to
// the overlay's host with the roster).
bool network_lobby_may_open(const PlayGuiOverlay& overlay) {
    lan::LanNetCore* core = overlay.host != nullptr ? overlay.host->lan_core : nullptr;
    // Both conditions are needed: the level network being ready does not by itself mean the local
    // player's block is. Without a host or a core the answer is false.
    return core != nullptr && core->level_network().level_network_ready && core->humans().local_network_block_ready();
}

// The lobby's close for play, and the loadout-pending byte it clears, are
// the overlay's: the GUI runtime closes the lobby once the host started.
void bind_network_lobby(PlayGuiOverlay& overlay) {
    // The overlay must already have a host when this is called. The runtime is looked up on each
    // call instead, and without one the close reports false.
    overlay.network_tail_closed = [&overlay] {
        return overlay.runtime != nullptr && overlay.runtime->close_loadout_for_play();
    };
    overlay.host->net_call_278 = [&overlay] { overlay.loadout_open = false; };
}

// The equipment screen's figure is the player as the level dressed it (the
// --part list, or the model an appearance change rebuilt): a copy of the
// player's character in its part textures and its mods' replacements,
// idling in the player's motion set. Its guns stand at the player's attach
// points in the combat world.
void build_level_loadout_figure(const LevelLoadoutParts& parts, FigureOverlay& figures, std::ostream& out) {
    LevelLoad* load = parts.load;
    const AnimationGraphManifest* motion = load != nullptr ? player_motion_set(*load) : nullptr;
    if (load == nullptr || !load->body.character || motion == nullptr) {
        out << "Loadout screen: no figure 002c1100 (the player's character is not built)\n";
        return;
    }
    FigureParts figure;
    figure.character = display_copy(*load->body.character, *motion);
    figure.motion = {motion, &load->player.clips};
    const std::size_t count = figure.character->parts().size();
    // Textures are used only if both lists match the copied character's part count. With 12 parts
    // and 11 textures, all 12 get an empty image marked as not present rather than a partly
    // shifted set.
    if (load->player.part_textures.size() == count && load->player.textured.size() == count) {
        figure.images = load->player.part_textures;
        figure.images_present = load->player.textured;
    } else {
        figure.images.assign(count, Texture{});
        figure.images_present.assign(count, false);
    }
    // Replacements must pass the same count test on their first LOD; otherwise the figure goes
    // without them.
    if (load->body.replacement && load->body.replacement->lods[0].size() == count)
        figure.replacements = load->body.replacement;
    build_loadout_figure(figures, std::move(figure));
    if (CombatPlaySession* session = parts.combat != nullptr ? parts.combat->session.get() : nullptr) {
        // The points are fetched on each call, so they follow the combat world as it is then. The
        // lambda holds a raw session pointer, which must stay valid as long as the figure's
        // services may be called.
        figures.gun_services.player_attach_points = [session] {
            return session->combat_actors().attach_points(session->player());
        };
    }
}

}  // namespace

// Collects the start callbacks, builds the figure, opens the screen and only then installs the
// accept hooks and frame stages. If the start returns false, none of those are installed, though
// the kept state stays with the level objects and the figure may already be built.
bool start_level_loadout_screen(const LevelLoadoutParts& parts, LevelObjects& objects, FrameLoop& loop,
                                std::ostream& out) {
    if (parts.gui == nullptr || !parts.gui->overlay) {
        throw std::invalid_argument("start_level_loadout_screen: no GUI overlay");
    }
    PlayGuiOverlay& overlay = *parts.gui->overlay;
    // The level owns this state because the stage added below keeps a reference to it after this
    // function has returned.
    LevelLoadoutState& kept = objects.own("loadout screen", std::make_unique<LevelLoadoutState>());
    LoadoutScreenStart start;
    if (parts.load != nullptr) {
        // A null mesh means the part has no LOD1. The list's length also becomes the part count,
        // so without a load the table has 0 parts.
        for (const SkmModel* mesh : parts.load->lod1.meshes) start.part_has_lod1.push_back(mesh != nullptr);
    }
    // The port decodes the player's parts and textures with the level: all
    // are resident by the time the screen opens.
    start.stream.status = [] { return StreamWaitStatus{1, 0}; };
    start.stream.resolve = [](std::uint16_t request, std::int32_t) {
        PartStreamEntry entry;
        entry.resolved = 1;
        entry.request = request;
        return entry;
    };
    start.stream.texture_pending = [](std::int16_t) { return false; };
    start.stream.complete = [] {};
    if (parts.hard_mesh) {
        start.rerun_attach_slots = [] { return std::string("0038e100 re-run on the hard mesh's attach slots"); };
    }
    start.loading_screen_up = parts.loading_screen_up;
    start.finish_loading_screen = parts.finish_loading_screen;
    start.lan_setup_waits = parts.lan_setup_waits;
    if (FigureOverlay* figures = overlay.figures()) build_level_loadout_figure(parts, *figures, out);
    start.open_screen = [&overlay] { overlay.open_loadout_modify(); };
    start.level_end = &loop.world.actor(loop.player).level_end_state();
    if (!start_loadout_screen(kept.parts, start, out)) return false;

    // The Accept's level start (0036a0f0) clears the screen's open byte
    // 004ffc29 and hands the frame the done path.
    overlay.host->level_start_call = [&overlay] {
        overlay.loadout_open = false;
        overlay.end_loadout_flow();
    };
    // Filled only after a successful start; the loadout stage reads it through its reference to
    // `kept` on the frame the flag is up.
    kept.done = level_loadout_done(parts, overlay, loop, kept);
    // The screen's Accept is the level's accepted loadout, which a partner's
    // copy mode reads.
    if (LevelCombat* combat = parts.combat) {
        overlay.host->loadout_accept_call = [combat](const EquipmentLoadoutSelection& selection) {
            // The selection is stored before the callback is told, so a listener that reads
            // `accepted_loadout` finds the new choice.
            combat->accepted_loadout = selection;
            if (combat->loadout_accepted) combat->loadout_accepted(selection);
        };
    }
    // While the screen is up the script's "R " lines are its pad.
    loop.script.start_pending = [&overlay, before = std::move(loop.script.start_pending)] {
        return overlay.loadout_active || (before && before());
    };
    // The screen takes the frame's controls as its pad before the port menu
    // may hold the world, and holds it itself after.
    loop.stages.add("loadout_pad", [&overlay](FrameStageCall& c) {
        // The flag is tested too, so the pad words are still refreshed on the frame that runs the
        // done path, even if the screen is no longer active.
        if (!overlay.loadout_active && !overlay.loadout_flag) return;
        const std::uint32_t word = gui_pad_word(c.loop.controls);
        // The edges are updated while `pad_words` still has its earlier value; keep this order.
        overlay.update_pad_edges(word);
        overlay.pad_words = {word, 0};
    });
    if (parts.lan_setup_waits) bind_network_lobby(overlay);
    // The lobby choice is copied into the stage because `parts` is only a reference and need not
    // outlive this call.
    loop.stages.add("loadout", [&overlay, &kept, network_lobby = parts.lan_setup_waits](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        // The flag takes precedence over the active screen. The world is held for this frame as
        // well, so the done path finishes before play moves on.
        if (overlay.loadout_flag) {
            run_loadout_done_path(kept.done, l.frame, l.out);
            c.held = true;
            return;
        }
        if (!overlay.loadout_active) return;
        const ActorLevelEndState& state = l.world.actor(l.player).level_end_state();
        overlay.advance_overlay(state.state, state.previous_state, 9600);
        // In a network game the lobby opens once the core's level network
        // is up, and closes when the host's play-game message arrived.
        for (const std::string& line : overlay.push_loadout_setup(network_lobby_may_open(overlay)))
            l.out << line << " at frame " << l.frame << "\n";
        c.held = true;
        // Set only while the screen is active in a network game. The done frame returns earlier
        // and leaves this field untouched.
        c.network_goes_on = network_lobby;
    });
    return true;
}

}  // namespace tovik::play
