/*
 * Sets up, reports and closes a level pass whose input may come from script lines or a pilot
 * instead of the pad. Setup fills the frame loop with pointers, flags and callbacks that the later
 * functions read. Each world step is reported from the player's entry in the step's results, and
 * with a trace open it leaves a pending record, which a second call completes with camera and
 * shadow data and writes. The end of the pass prints totals in a set order and hands the trace's
 * stream to the caller. The loop is the shared state throughout, so it must outlive the callbacks
 * installed here.
 */
#include "scripted_run.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "audio_device.h"
#include "character_draw.h"
#include "combat_play.h"
#include "combat_world.h"
#include "gun_model_draw.h"
#include "frame_draw.h"
#include "host_window.h"
#include "level_frame_loop.h"
#include "level_load_steps.h"
#include "level_npc_figures.h"
#include "level_objects.h"
#include "level_start_options.h"
#include "pad_control.h"
#include "partner_shield.h"
#include "pass_end_reports.h"
#include "physical_state.h"
#include "pilot_step.h"
#include "play_cheats.h"
#include "play_level_pass.h"
#include "play_pacing.h"
#include "player_camera.h"
#include "player_event_reports.h"
#include "population.h"
#include "render_thread.h"
#include "sandbox_trace.h"
#include "script_recorder.h"
#include "solo_actor_simulation.h"
#include "test_moves.h"
#include "weapon_model_library.h"

namespace tovik::play {
namespace {

// Gathers the run's fixed facts for the top of the trace. Texture counts are filled only when the
// load has textures, and the NPC count only with activate_all; otherwise those fields keep the
// defaults of SandboxTraceHead.
SandboxTraceHead trace_head(const LevelPass& pass, const LevelLoad& load) {
    const PlayOptions& options = pass.options;
    SandboxTraceHead head;
    head.mission = options.mission;
    head.objects = load.containers.objects.size();
    head.textured = options.textured;
    if (load.textures) {
        head.textures_missing = load.textures->undecodable;
        head.materials_untextured = load.textures->untextured;
    }
    head.start = {load.start.position[0], load.start.position[1], load.start.position[2]};
    head.yaw = load.start.yaw_degrees;
    if (options.activate_all) head.activate_all_npcs = load.ai_actor_count;
    return head;
}

// Looks the player up by index at each call, so callers need not hold a reference across steps. It
// makes no check itself: set_up_scripted_run and report_world_step first test that the index is
// inside the world and the actor not deleted.
SoloActorSimulation& loop_player(FrameLoop& loop) {
    return loop.world.actor(loop.player);
}

// --foot-trace: where the feet and the floor meet. The heights of the
// skeleton's foot and leg nodes (16, 12, 11, 7), then the physical state's
// two floor contacts, each its point's height and its weight.
std::array<float, 8> trace_foot_heights(SoloActorSimulation& player) {
    // Slots 0 to 3 take the node heights in the order of the list, slots 4 and 5 the first
    // contact's height and weight, and 6 and 7 the second's. Adding a node means enlarging the
    // array as well, since nothing bounds the index.
    std::array<float, 8> feet{};
    std::size_t at = 0;
    for (const std::int32_t node : {16, 12, 11, 7}) feet[at++] = player.node_position(node)[2];
    const ActorResponseView& contacts = player.physical_state().response;
    feet[at++] = contacts.contact_a.point[2];
    feet[at++] = contacts.contact_a_tag;
    feet[at++] = contacts.contact_b.point[2];
    feet[at++] = contacts.contact_b_tag;
    return feet;
}

// "Window run: ..." and, with frames drawn, its timing; unless --hidden.
void report_window_run(const LevelPass& pass, FrameLoop& loop, std::ostream& out) {
    if (pass.options.hidden) return;
    // The level's frames over the level's own time: a debrief the player
    // sat at after the level ended is not the level's.
    const FrameTime end = loop.level_ended.value_or(std::chrono::steady_clock::now());
    // A run of 600 frames over 10 seconds prints as 60.0 frames/s. A level that has not ended is
    // measured up to now, and a span of zero gives a rate of 0 instead of a division by zero.
    const double seconds = std::chrono::duration<double>(end - loop.started).count();
    const double rate = seconds > 0.0 ? loop.frame / seconds : 0.0;
    // fixed and setprecision stay set on a stream after use, so the caller's format is saved here
    // and put back after the line; without this, later numbers on the same stream would print with
    // one decimal.
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << std::fixed << std::setprecision(1) << "Window run: " << loop.frame << " frames in "
        << seconds << " s (" << rate << " frames/s; real time is " << 1.0 / loop.fixed_step
        << ")\n";
    out.flags(flags);
    out.precision(precision);
    if (const FrameDraw* draw = loop.frame_draw) {
        report_window_run_timing({loop.frame, loop.simulation_seconds, draw->render_seconds,
                                  draw->present_seconds, draw->renders},
                                 out);
    }
}

// The level's named NPCs, in roster order: each figure whose actor the
// script NPCs hold under its object ID; without the script NPCs (the AI
// NPCs of --activate-all) every figure with an actor.
std::vector<NamedScriptNpc> named_script_npcs(const LevelLoad& load) {
    std::vector<NamedScriptNpc> named;
    for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures) {
        if (!figure || !figure->actor) continue;
        // The registered actor must be the very one the figure holds. An ID that is registered to
        // a different actor, or to none, drops the figure from the list.
        if (load.script_npcs &&
            load.script_npcs->registered_actor(figure->actor_id) != figure->actor)
            continue;
        // The controller goes in as a bare pointer, so the figures of the load must live as long
        // as the list is used. It is null for a figure without a controller.
        named.push_back({figure->figure.name, figure->actor_id, *figure->actor,
                         figure->controller.get(), false});
    }
    return named;
}

// The render thread's last frame and its timings (as a CSV beside --profile).
void report_render_thread(const LevelPass& pass, FrameLoop& loop, std::ostream& out) {
    if (!loop.render_thread || !loop.render_thread->threaded()) return;
    // The thread is stopped before its timings are read, so the report is made once no more frames
    // are being added.
    loop.render_thread->stop();
    const std::vector<gfx::FrameTiming> timings = loop.render_thread->timings();
    out << "Render thread (port-only, 132mt2): " << gfx::timing_report_of(timings) << "\n";
    if (pass.options.profile.empty()) return;
    // Only the last extension is replaced: a profile path of run.csv gives run.render_thread.csv
    // in the same folder. A file already there under that name is overwritten.
    std::filesystem::path csv(pass.options.profile);
    csv.replace_extension(".render_thread.csv");
    std::ofstream file(csv, std::ios::out | std::ios::trunc);
    file << "frame,execute_ms,present_ms,wait_ms\n" << std::fixed << std::setprecision(4);
    for (const gfx::FrameTiming& t : timings) {
        file << t.frame << ',' << t.execute << ',' << t.present << ',' << t.simulation_wait << '\n';
    }
}

}  // namespace

// Connects the pass options and the loaded level to the frame loop before its frames run. The
// pilot, recorder and trace are owned by the level objects, while the loop keeps plain pointers to
// them; the hotbox list and weapon models stay owned by the load. Both owners must therefore
// outlive the loop's use of these pointers.
void set_up_scripted_run(const LevelPass& pass, const LevelLoad& load, LevelObjects& objects,
                         FrameLoop& loop, const gui::OptionsRecord* front_end_options,
                         bool overlay) {
    const PlayOptions& options = pass.options;
    // A world without its player (a setup of its own) has no option bytes.
    if (loop.player < loop.world.size() && !loop.world.deleted(loop.player)) {
        apply_level_start_options(loop_player(loop),
                                  {options.options_gamma, front_end_options, overlay}, loop.out);
    }
    if (!options.pilot.empty()) {
        auto pilot = std::make_unique<PilotState>();
        pilot->commands = read_pilot_file(std::filesystem::path(options.pilot));
        // The pilot works on the loop's own world. Its camera is not set here, because
        // run_pilot_stage sets it afresh before each pilot step.
        pilot->world.world = &loop.world;
        pilot->world.combat = options.combat;
        pilot->world.mission_scripts = options.mission_scripts;
        loop.pilot = &objects.own("pilot", std::move(pilot));
        loop.scripted = true;
    }
    if (!options.record.empty()) {
        loop.recorder =
            &objects.own("record script",
                         std::make_unique<ScriptRecorder>(std::filesystem::path(options.record)));
    }
    // The callback holds the loop by reference and reads the player, recorder and frame when a
    // script line is applied, not now. It therefore sees the recorder whichever of the two is set
    // up first.
    loop.script.act = [&loop](const InputScriptRecord& record) {
        ScriptMoveContext context{loop_player(loop), loop.recorder, std::nullopt, loop.frame,
                                  loop.out};
        // The hook is asked only for a record with tobackpack set, and may itself return nothing;
        // in both other cases the context's target stays empty. The target's last value is always
        // zero here.
        if (record.tobackpack && loop.script.backpack_near_remote_human)
            if (const auto at = loop.script.backpack_near_remote_human())
                context.backpack_near_remote_human = TestMoveTarget{(*at)[0], (*at)[1], (*at)[2], 0.0f};
        // The hook is wrapped only when it is set, so an empty after_teleport tells the move code
        // that there is nothing to call.
        if (loop.test_hooks.after_test_teleport)
            context.after_teleport = [&loop] { loop.test_hooks.after_test_teleport(loop); };
        apply_script_line_moves(record, context);
    };
    loop.trace_dt = options.dt.has_value() || !options.dt_trace.empty();
    loop.trace_feet = options.foot_trace;
    loop.trace_npcs = options.activate_all || options.npc_trace;
    loop.trace_npc_state = options.npc_trace;
    // Decides whether report_world_step passes its output stream for NPC activity. Without script
    // NPCs the activity is still gathered, but no lines are printed.
    loop.report_npc_activity = load.script_npcs != nullptr;
    if (load.script_npcs || options.activate_all) loop.named_npcs = named_script_npcs(load);
    loop.test_entries = frame_test_entries(options);
    if (load.weapons && load.weapons->models) loop.weapon_models = load.weapons->models.get();
    if (options.hotbox_list) loop.hotbox_list = &load.population.population.fire_zones;
    if (!options.output.empty()) {
        const std::filesystem::path folder(options.output);
        // The folder is made before the trace is opened in it. If the open returns nothing,
        // loop.trace is not set here and the steps go on without trace records.
        std::filesystem::create_directories(folder);
        if (auto trace = SandboxTrace::open(folder, trace_head(pass, load), loop.out)) {
            loop.trace = &objects.own("trace file", std::move(trace));
        }
    }
}

// Installs one listener for the time this object lives. The listener holds the loop by reference
// and the destructor removes it, so the object must be destroyed before the loop is.
PassCheatListener::PassCheatListener(FrameLoop& loop,
                                     std::function<std::vector<std::string>(PortCheat)> front_end_unlock) {
    set_port_cheat_listener([&loop, front_end_unlock = std::move(front_end_unlock)](PortCheat cheat, bool on) {
        // The target is built anew for each cheat, so it acts on the actor that is the player at
        // that moment.
        PortCheatTarget target{loop_player(loop), front_end_unlock,
                               [&loop](bool ignored) { set_partner_shield(loop.player, ignored); }};
        apply_port_cheat(target, cheat, on, loop.out);
    });
}

PassCheatListener::~PassCheatListener() {
    // An empty function takes the listener out; otherwise a cheat after the pass would reach a
    // loop that no longer exists.
    set_port_cheat_listener({});
}

// Lets the pilot act only after the input script has used up its records. With 3 records it
// returns true untouched while current is 0 to 2, and runs the pilot from 3 on; with no records
// the pilot runs from the first call. The loop's pilot must be set by then. Otherwise the result
// is that of run_pilot_step.
bool run_pilot_stage(FrameLoop& loop, FrameControls& controls) {
    if (loop.script.current < loop.script.records.size()) return true;
    // The aim is measured from the camera as the last camera step left it.
    loop.pilot->world.camera = loop.player_camera;
    PilotStepContext context{loop_player(loop), loop.recorder, loop.frame, loop.out,
                             &loop.pilot->world};
    if (loop.test_hooks.after_test_teleport)
        context.after_teleport = [&loop] { loop.test_hooks.after_test_teleport(loop); };
    return run_pilot_step(*loop.pilot, controls, context);
}

void record_controls(ScriptRecorder& recorder, const FrameControls& c,
                     const std::optional<Sv2PadState>& pad) {
    // The order of these values is fixed by the recorder, and the pad code below writes slots 0 to
    // 5 by number: movement, r2 and l2, then look. Reordering the list means changing those
    // indices too.
    RecordedPadState state = {c.move_x, c.move_y,   c.r2,     c.l2,    c.look_x, c.look_y,
                              c.cross,  c.triangle, c.square, c.r1,    c.l1,     c.circle,
                              c.up,     c.down,     c.left,   c.right, c.select, c.r3};
    if (pad) {
        // The stick a script line gives reads back as the pad's: x as it is,
        // y upside down.
        const auto stick = [](std::uint8_t value, float sign) {
            // Maps a stick byte to about -1 to 1 around its half range. A byte equal to the half
            // range gives 0; a byte of 0 gives -1 for x and, with the sign turned, 1 for y.
            return sign * (static_cast<float>(value) - kPadStickHalfRange) / kPadStickHalfRange;
        };
        // The four values are replaced as a group, and only when all are zero. If r2 alone is
        // pressed in the controls, the movement stays at zero whatever the pad's stick says.
        if (c.move_x == 0.0f && c.move_y == 0.0f && c.r2 == 0.0f && c.l2 == 0.0f) {
            state[0] = stick(pad->left_x, 1.0f);
            state[1] = stick(pad->left_y, -1.0f);
            state[2] = pad_button_pressure(*pad, 11);
            state[3] = pad_button_pressure(*pad, 10);
        }
        // Look is tested apart from movement, so a frame can record movement from the controls and
        // look from the pad.
        if (c.look_x == 0.0f && c.look_y == 0.0f) {
            state[4] = stick(pad->right_x, 1.0f);
            state[5] = stick(pad->right_y, -1.0f);
        }
    }
    recorder.record_frame(state);
}

// Prints what the last world step did to the player and the named NPCs, then builds the trace
// record if a trace is open. Nothing is reported once the player is out of the world or deleted.
// It must run after the step, since it reads loop.results.
void report_world_step(FrameLoop& loop, float dt) {
    if (loop.player >= loop.world.size() || loop.world.deleted(loop.player)) return;
    // The marks are kept for the trace; the lines are the script NPCs'.
    report_named_npc_activity(loop.named_npcs, loop.world, loop.results, loop_player(loop).handle(),
                              loop.frame, loop.report_npc_activity ? &loop.out : nullptr);
    // The player's DamageMsg lines come with the script NPCs, which hand
    // them to the scripts.
    if (loop.player < loop.results.size() && loop.test_entries.npcs != nullptr)
        report_player_damage_messages(loop.results[loop.player], loop.frame, loop.out);
    if (loop.player < loop.results.size() && loop.results[loop.player].quick_turn != 0) {
        // The motion the turn started; none when the actor's mode refused it.
        const std::string& motion = loop.results[loop.player].quick_turn_motion;
        loop.out << "Quick turn at frame " << loop.frame << ": "
                 << (motion.empty() ? "ignored (actor mode not 0)" : motion) << "\n";
        // Requests the actor's mode refused are counted too; finish_level_pass prints the total as
        // turns requested.
        ++loop.quick_turns;
    }
    // Null when the step left no result for the player. The pointer leads into loop.results, so it
    // is good only until that list changes; the player reports below depend on it.
    const SoloActorFrame* events =
        loop.player < loop.results.size() ? &loop.results[loop.player] : nullptr;
    if (events != nullptr) {
        report_interaction(*events, loop_player(loop).hotboxes(), loop.frame, loop.out);
        report_object_action(*events, loop.frame, loop.out);
        report_checkpoint_stored(*events, loop_player(loop), loop.frame, loop.out);
        // The overlay draws the label over the HUD when both are there.
        const bool drawn = loop.gui_overlay != nullptr && loop.stages.has("hud");
        report_checkpoint_label(*events, drawn, loop.frame, loop.checkpoint_label, loop.out);
        report_body_carry(*events, loop.frame, loop.out);
        report_player_life(*events, loop_player(loop), loop.frame, loop.out);
        report_roll(*events, loop.frame, loop.out);
        report_missing_motions(*events, loop.frame, loop.out);
    }
    if (loop.hotbox_list && loop.frame == 1) {
        report_hotbox_list(loop_player(loop).hotboxes(), *loop.hotbox_list, loop.out);
    }
    if (events != nullptr) report_found_ledge(*events, loop.frame, loop.found_ledge, loop.out);
    // Everything past this point only feeds the trace, so any report that must also appear without
    // one belongs above.
    if (!loop.trace) return;
    SoloActorSimulation& player = loop_player(loop);
    SandboxTraceRecord record;
    record.frame = loop.frame;
    const Float4 root = player.root_matrix().position;
    record.root = {root[0], root[1], root[2]};
    record.heading = root_heading_degrees(player);
    record.speed = player.control_fields().speed;
    record.turn = player.control_fields().turn;
    if (loop.player < loop.results.size())
        record.quick_turn = loop.results[loop.player].quick_turn != 0;
    const ActorPhysicalFrameState& physical = player.physical_state();
    record.physical_mode = physical.mode;
    record.flags3204 = player.stealth_state().movement_flags;
    record.mode = player.status_record().state_word;
    record.turn_pose = player.control_fields().turn_byte;
    if (events != nullptr) {
        record.found_ledge = events->ledge_word;
        // The slot is filled only when the step carried a ledge request. Left empty, it tells no
        // request apart from a request whose value is 0.
        if (events->ledge_request.present != 0)
            record.ledge_slot = static_cast<std::int64_t>(events->ledge_request.value);
        record.pad_selector = events->selector;
        record.crouch_camera = events->camera_request;
        if (events->object_action_result) {
            // Holds whether the result's ok is 0, then the first motion of the action, or an empty
            // text when the action started none.
            record.object_action = SandboxTraceRecord::ObjectAction{
                events->object_action_result->ok == 0, events->object_action_motions.empty()
                                                           ? std::string()
                                                           : events->object_action_motions.front()};
        }
    }
    // This is the actor's own position, traced beside the root matrix position above; the two are
    // kept as separate fields.
    const Float4 at = player.position();
    record.component = {at[0], at[1], at[2]};
    if (loop.trace_dt) {
        record.dt = dt;
        const Float4& predicted = physical.prediction.position;
        record.physical = {predicted[0], predicted[1], predicted[2]};
        record.physical_set = physical.position_valid != 0;
    }
    if (loop.trace_feet) record.feet = trace_foot_heights(player);
    if (loop.trace_npcs)
        record.npcs = named_npc_trace(loop.named_npcs, loop.world, loop.trace_npc_state);
    if (loop.test_hooks.trace_pathed) record.pathed = loop.test_hooks.trace_pathed();
    // The record is held back instead of written, because its camera and shadow fields are added
    // by write_step_trace, which must run before the next step replaces it.
    loop.pending_trace = std::move(record);
}

// Completes and writes the record report_world_step left. Without one it does nothing, so a call
// on a frame with no new step writes no line.
void write_step_trace(FrameLoop& loop) {
    if (!loop.pending_trace) return;
    SandboxTraceRecord record = std::move(*loop.pending_trace);
    // Moving the value out leaves the optional still engaged, so it has to be reset; otherwise the
    // next call would write a second, emptied record.
    loop.pending_trace.reset();
    if (!loop.trace) return;
    if (const PlayerCamera* camera = loop.player_camera) {
        const CameraRig& rig = camera->rig;
        // Row 1 of the camera matrix is traced as the forward direction.
        const Float4& forward = camera->camera_matrix[1];
        record.camera =
            SandboxTraceRecord::Camera{{rig.position[0], rig.position[1], rig.position[2]},
                                       {forward[0], forward[1], forward[2]},
                                       {rig.boom.value[0], rig.boom.value[1], rig.boom.value[2]},
                                       rig.half_fov};
    }
    // The shadow scene is built with the displayed frame's draw: the step
    // shows the one its frame drew last (none before the first draw).
    if (const FrameDraw* draw = loop.frame_draw) {
        if (const ShadowDrawFrame* shadows = draw->shadow_frame()) {
            record.shadow_slots = shadows->slots.size();
            record.shadow_receivers = shadows->receivers.size();
        }
    }
    loop.trace->record(record);
}

// Closes the pass and prints its reports in a fixed order, skipping the parts the loop does not
// have. The loop's objects must still be alive here. The caller becomes owner of the returned
// stream, which is null when the pass had no trace.
std::unique_ptr<std::ostream> finish_level_pass(const LevelPass& pass, FrameLoop& loop,
                                                std::ostream& out) {
    if (loop.recorder) loop.recorder->flush_run();
    // Comes before the draw's own reports, as it also stops a threaded render thread.
    report_render_thread(pass, loop, out);
    if (loop.quick_turns != 0) out << "Quick turns requested: " << loop.quick_turns << "\n";
    if (loop.test_hooks.scripts_pass_end) loop.test_hooks.scripts_pass_end(out);
    if (loop.test_hooks.combat_pass_end) loop.test_hooks.combat_pass_end(out);
    if (loop.sound_device)
        report_sound_output(loop.sound_device->stats(), loop.sound_device->latency(),
                            loop.sound_device->output_name(), out);
    // The pointer goes back to the desktop with the level's frames.
    if (loop.window.host) loop.window.host->set_mouse_look(false);
    const FrameDraw* draw = loop.frame_draw;
    if (draw)
        draw->report_presents_and_profile(std::filesystem::path(pass.options.profile), pass.number,
                                          out);
    if (loop.clock.pacer) finish_play_pacing(*loop.clock.pacer, pass.options, pass.number, out);
    report_window_run(pass, loop, out);
    if (loop.test_hooks.hud_pass_end) loop.test_hooks.hud_pass_end(out);
    if (draw) draw->report_draw_counters(pass.options.draw_lod0, out);
    if (loop.weapon_models) {
        report_weapon_models_freed(loop.weapon_models->stats(), out);
        // The shells the drawn characters showed, and how many the combat
        // kept flying at once.
        EjectedShellCounts shells;
        // Characters and their gear may each be missing, for instance in a pass without drawing;
        // the draw counts then keep their defaults and the combat totals are still reported.
        if (draw != nullptr && draw->characters != nullptr && draw->characters->gear() != nullptr) {
            const WeaponModelDrawStats& stats = draw->characters->gear()->stats;
            shells.draws = stats.shell_draws;
            shells.not_drawn = stats.shells_not_drawn;
        }
        if (loop.test_entries.combat != nullptr) {
            const CombatWorld::ShellStep& totals = loop.test_entries.combat->combat_world().shell_totals();
            shells.most_live = totals.most_live;
            shells.hands_without_attach_point = totals.hands_without_attach_point;
        }
        report_ejected_shells(shells, out);
    }
    if (loop.test_hooks.effects_pass_end) loop.test_hooks.effects_pass_end(out);
    // Releasing takes the stream out of the trace object, so it can outlive the level objects that
    // own the trace. No record may be written through the trace after this.
    return loop.trace ? loop.trace->release() : nullptr;
}

}  // namespace tovik::play
