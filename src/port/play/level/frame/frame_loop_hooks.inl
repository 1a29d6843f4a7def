// The frame loop's optional members that are not stages of the frame
// order, one line each: the level setup fills them, and an empty one means
// the level has none of what it serves. The declarations in FrameLoop and
// its wiring listing are both made from this list; the stages a level left
// empty are listed from the frame order itself.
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
// What goes along with the player's test teleport (a script or pilot
// teleport line), right after it (empty: nothing, no partner).
TOVIK_FRAME_LOOP_HOOK(after_test_teleport, "the partners' move after a test teleport", std::function<void(FrameLoop&)>)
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
