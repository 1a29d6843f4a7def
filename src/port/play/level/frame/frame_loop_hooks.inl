// The frame loop's optional hooks, one line each: the level setup fills
// them, and an empty one means the level has none of that stage. The
// declarations in FrameLoop and its wiring listing are both made from this
// list.
//
// The includer defines, before including this file:
//   TOVIK_FRAME_LOOP_HOOK(name, what it serves, type...)

// clang-format off
// The steady clock when empty.
TOVIK_FRAME_LOOP_HOOK(now, "the frame pacer's clock", std::function<FrameTime()>)
// The world step with the player's input record; empty:
// ActorWorld::step_staged over the frame's actor inputs (tests watch the
// records instead).
TOVIK_FRAME_LOOP_HOOK(step_world, "the world step of a step pass", std::function<void(FrameLoop&, const SoloActorFrameInput& player)>)
// The combat of a --combat level: its frame opens inside the world step's
// message pump, before the actors' logic, and closes right after the step.
TOVIK_FRAME_LOOP_HOOK(begin_step_combat, "the combat frame's open in the message pump", std::function<void(FrameLoop&)>)
// The level's part of each step's message pump (its world objects,
// partners, pad gates and sound), added to the context the loop builds;
// empty: the pump runs with the loop's own members only.
TOVIK_FRAME_LOOP_HOOK(fill_pump, "the level's part of the step's message pump", std::function<void(FrameLoop&, PlayFramePumpContext&)>)
// The co-op menus and sections of a level with CPU partners, between the
// control merge and the player's frame input (empty: no partner).
TOVIK_FRAME_LOOP_HOOK(coop_step, "the co-op menus and sections of the step", std::function<void(FrameLoop&, FrameControls&)>)
// What goes along with the player's test teleport (a script or pilot
// teleport line), right after it (empty: nothing, no partner).
TOVIK_FRAME_LOOP_HOOK(after_test_teleport, "the partners' move after a test teleport", std::function<void(FrameLoop&)>)
TOVIK_FRAME_LOOP_HOOK(end_step_combat, "the combat frame's close after the world step", std::function<void(FrameLoop&)>)
// The water of each step, after its combat (with or without it): the
// water effects advance and what they recorded is printed; empty: the
// level has no water sink.
TOVIK_FRAME_LOOP_HOOK(water_step, "the water effects of the step", std::function<void(FrameLoop&)>)
// The end of a step pass's world step (the camera and lighting steps),
// told whether it was the displayed frame's last; empty: none.
TOVIK_FRAME_LOOP_HOOK(step_end, "the camera and lighting steps of the step's end", std::function<void(FrameLoop&, bool last_step)>)
// The HUD's part of a step pass with the step's dt, after the world step
// and before the step's time is added; empty: no HUD.
TOVIK_FRAME_LOOP_HOOK(hud_step, "the HUD's step", std::function<void(FrameLoop&, float dt)>)
// The in-level GUI's stage of a step pass, before its world step, with
// the step's dt: it serves the port menu's requests and answers whether
// the GUI holds the world for this pass (a pausing menu is up). A held
// pass keeps the HUD, the GUI and the sound running and steps no actor.
// Empty: the GUI never holds the world.
TOVIK_FRAME_LOOP_HOOK(gui_hold, "the in-level GUI's hold of the world", std::function<bool(FrameLoop&, float dt)>)
// Before a step pass's world step, with the frame it steps (the frame
// number the level's hosts print); empty: none.
TOVIK_FRAME_LOOP_HOOK(step_begin, "the level's hosts before the world step", std::function<void(FrameLoop&)>)
// The mission scripts' report of a step, after its stealth pass; empty:
// the level runs no mission scripts.
TOVIK_FRAME_LOOP_HOOK(script_report, "the mission scripts' step report", std::function<void(FrameLoop&)>)
// The stealth pass of a step, right after its world step; empty: the
// level has no stealth lighting.
TOVIK_FRAME_LOOP_HOOK(stealth_pass, "the stealth pass of the step", std::function<void(FrameLoop&)>)
// The zone presence of a step, after its world step and its trace
// record; empty: the level has no zone presence.
TOVIK_FRAME_LOOP_HOOK(zone_presence, "the zone presence of the step", std::function<void(FrameLoop&)>)
// The frame's sound with the frame's world steps, before its draw;
// empty: the level has no sound.
TOVIK_FRAME_LOOP_HOOK(frame_sound, "the frame's sound", std::function<void(FrameLoop&, int steps)>)
// The in-level GUI's frame with the frame's world steps, after its sound
// and before its draw (--gui-overlay); empty: the level has none.
TOVIK_FRAME_LOOP_HOOK(gui_frame, "the in-level GUI's frame", std::function<void(FrameLoop&, int steps)>)
// The frame tail's draw with the frame's world steps; empty: nothing is
// drawn (a run without a window).
TOVIK_FRAME_LOOP_HOOK(draw, "the frame tail's draw", std::function<void(FrameLoop&, int steps)>)
// The level end after each world step (level_end.h): true when the
// level ended, which ends the frame's passes; empty: none.
TOVIK_FRAME_LOOP_HOOK(level_end, "the level end after the world step", std::function<bool(FrameLoop&)>)
// The level-end fade of each step pass, right after the player's input
// record (level_end.h); empty: none.
TOVIK_FRAME_LOOP_HOOK(level_end_fade, "the level-end fade of the step", std::function<void(FrameLoop&)>)
// A LAN level's end: whether the core's session goes on into the next
// level of the room (its network is cleaned when the level's objects
// go); empty outside a LAN level.
TOVIK_FRAME_LOOP_HOOK(network_level_end, "the LAN level's end", std::function<void(bool keep_session)>)
// The keyboard's sample at each frame head; empty: the run reads no
// keyboard.
TOVIK_FRAME_LOOP_HOOK(keyboard, "the frame head's keyboard sample", std::function<KeyboardState()>)
// The mission scripts' counts and the HUD's final state for the
// end-of-pass reports; empty: the level runs no mission scripts.
TOVIK_FRAME_LOOP_HOOK(scripts_pass_end, "the mission scripts' end-of-pass counts", std::function<void(std::ostream&)>)
TOVIK_FRAME_LOOP_HOOK(hud_pass_end, "the HUD's end-of-pass state", std::function<void(std::ostream&)>)
// The combat effects' counts; empty: the level has no combat effects.
TOVIK_FRAME_LOOP_HOOK(combat_pass_end, "the combat effects' end-of-pass counts", std::function<void(std::ostream&)>)
// The flush of spawned NPCs that left the traversal (empty: the level has
// no generators).
TOVIK_FRAME_LOOP_HOOK(flush_spawned_npcs, "the flush of spawned NPCs that left the traversal", std::function<void(FrameLoop&)>)
// The deferred body requests of the step, run in queue order and
// emptied; empty: nothing in the level queues any.
TOVIK_FRAME_LOOP_HOOK(run_body_requests, "the step's deferred body requests", std::function<void(FrameLoop&)>)
// The switch the port settings' frame-overlay key turns, which tells
// whether the overlay is on now; empty: the level draws no overlay.
TOVIK_FRAME_LOOP_HOOK(toggle_frame_overlay, "the frame overlay's switch", std::function<bool()>)
// The level's pathed objects' roots for the step's record; unset
// without mission scripts.
TOVIK_FRAME_LOOP_HOOK(trace_pathed, "the pathed objects' roots of the step's record", std::function<std::vector<SandboxTraceRecord::PathedRoot>()>)
// clang-format on
