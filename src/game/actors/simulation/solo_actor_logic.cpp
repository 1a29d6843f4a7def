// The per-frame update of one actor: its air state, the animation step with
// the host it reads and patches the actor through, heading, choke, footsteps,
// the action and held-item word shifts, timers and the AI controller's drive.

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "actor_animation_records.h"
#include "actor_animation_step.h"
#include "actor_checkpoint.h"
#include "actor_fire.h"
#include "actor_heading.h"
#include "angle_curve.h"
#include "camera_view.h"
#include "choke_and_stun.h"
#include "heading_stack.h"
#include "pad_control.h"
#include "player_camera.h"
#include "pose_matrix.h"
#include "quick_actions.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "weapon_zoom.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_logic_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// An event as the frame record keeps it: kind, target, code, value, extra
// and flag at their offsets in the 32-byte record.
std::array<std::uint8_t, 32> event_bytes(const ActorAnimationEvent& event) {
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data() + 0, &event.kind, 4);
    std::memcpy(bytes.data() + 8, &event.target, 8);
    std::memcpy(bytes.data() + 16, &event.code, 4);
    std::memcpy(bytes.data() + 20, &event.value, 4);
    std::memcpy(bytes.data() + 24, &event.extra, 4);
    bytes[28] = event.flag;
    return bytes;
}

}  // namespace

void SoloActorSimulation::Impl::apply_animation_patch(const ActorAnimationPatch& patch) {
    if (!patch.commands.empty()) {
        if (animation == nullptr)
            solo_actor_logic_fail("Solo actor: an animation patch needs the animation model");
        animation->apply_commands(patch.commands);
    }
    action_words[2] = patched_mode_word(action_words[2], patch);
    receiver_state.motion_flags = patched_motion_flags(receiver_state.motion_flags, patch);
    if (patch.raise_latch) animation_latch = 1;
    if (patch.clear_bit0) movement_word &= ~1;
    if (patch.set_bit0) movement_word |= 1;
    if (patch.approach_step) patch_words[0] = std::bit_cast<std::uint32_t>(*patch.approach_step);
    if (patch.accumulation) patch_words[1] = std::bit_cast<std::uint32_t>(*patch.accumulation);
    if (patch.motion) control_fields.vector = *patch.motion;
    if (patch.smoothed_motion) patch_vector = *patch.smoothed_motion;
    if (patch.side) patch_byte = *patch.side;
}

void SoloActorSimulation::Impl::animation_event(const ActorAnimationEvent& event) {
    if (event.kind == 0) {
        if (current_frame != nullptr) {
            ++current_frame->animation_event_counts[0];
            current_frame->motion_events.push_back(static_cast<std::uint32_t>(event.code));
        }
        request_mode(static_cast<std::uint32_t>(event.code));
        return;
    }
    if (current_frame != nullptr) {
        ++current_frame->animation_event_counts[1];
        current_frame->animation_events.push_back(event_bytes(event));
    }
}

ActorAnimationStepHost SoloActorSimulation::Impl::animation_step_host(
    const ActorAnimationStepHost* self) {
    ActorAnimationStepHost host;
    host.snapshot = [this] { return animation_input(step); };
    host.apply_patch = [this](const ActorAnimationPatch& patch) { apply_animation_patch(patch); };
    host.emit_event = [this](const ActorAnimationEvent& event) { animation_event(event); };
    host.event_target = [] { return std::uint64_t{0}; };
    // The value the animation step passes is not used by the navigation.
    host.continue_navigation = [this](float) { navigation_body(); };
    host.continue_paired = [this] {
        apply_linked_channel(step);
        if (current_frame != nullptr) current_frame->linked_body_ran = 1;
    };
    host.continue_ladder = [this, self](float value) { run_ladder_body(self, value); };
    return host;
}

void SoloActorSimulation::Impl::logic(const SoloActorFrameInput& input) {
    // 1 and 2: the elapsed time is always the actor's own step.
    const float elapsed = step;
    SoloActorFrame* const frame = current_frame;
    if (frame_mark_byte != 0) {
        if (frame != nullptr) frame->marked = 1;
        return;
    }
    // 3 and 4: a model-less body is moved only by its root frames.
    if (animation == nullptr) {
        if (input.has_pad != 0) solo_actor_logic_fail("Pad control needs an animation model");
        if (controller.ai != nullptr)
            solo_actor_logic_fail("Solo actor: an AI controller needs an animation model");
        return;
    }
    if (input.has_root_frame != 0)
        solo_actor_logic_fail("Root frames are only used without an animation model");

    // 5 to 8: air state, the first frame hook, the network ground plane and
    // the animation step.
    update_air_state(elapsed);
    if (receivers.early_frame_hook) receivers.early_frame_hook(elapsed);
    keep_above_plane();
    // A body the network moves walks to its standing placement armed or
    // not. The animation step runs that walk only while the pair query does
    // not report the actor armed (and runs it for any body no player drives):
    // the figure of a remote player holding a gun would otherwise stand
    // where its first record found it.
    if (network_motion.has_value() && placement_request.flag != 0 && owner->controller_view()[0] != 0 &&
        receivers.pair_query && receivers.pair_query().first)
        navigation_body();
    {
        if (!tuning)
            solo_actor_logic_fail(
                "Solo actor: the animation step needs the actor's animation tuning");
        ActorAnimationStepHost host;
        host = animation_step_host(&host);
        run_actor_animation_step(host, *tuning);
    }
    // 9 and 10: heading, then the choke (its result is not used here).
    run_actor_heading_step(heading_host());
    {
        ActorChokeResult ignored;
        update_choke(ignored, receiver_state, choke_state, elapsed, choke_host());
    }
    // 11 and 12.
    if (has_footstep_component != 0) footstep_pass();
    if (receivers.frame_hook_2) receivers.frame_hook_2(elapsed);

    // 13 and 14: the action words move on; a controlled actor's checkpoint
    // label runs down.
    action_words[0] = action_words[1];
    action_words[1] = action_words[2];
    if (receiver_state.controlled != 0) {
        if (auto label = step_checkpoint_label(checkpoint, elapsed, 0); label && frame != nullptr) {
            SoloActorFrame::CheckpointLabel shown;
            shown.text = std::move(label->text);
            shown.bytes[0] = label->style;
            frame->checkpoint_label = std::move(shown);
        }
    }
    // 15 to 18.
    if (receivers.burning.frame_hook_3) receivers.burning.frame_hook_3(elapsed);
    AngleCurve::advance(heading.curve, elapsed);
    held_item_words[0] = held_item_words[1];
    held_item_words[1] = held_item_words[2];
    held_item_words[2] = 0;
    if (receivers.frame_hook_4) receivers.frame_hook_4(elapsed);

    // 19: who drives the actor.
    if (controller.ai != nullptr) {
        if (input.has_pad != 0)
            solo_actor_logic_fail("Solo actor: pad input for an actor with an AI controller");
        controller.ai->think(*owner, elapsed);
    } else if (input.has_pad != 0) {
        pad_frame(input);
    }
    // 20: the combat session's word belongs to an AI-driven actor's frame only.
    if (controller.ai == nullptr) combat_word = 0;

    // 21: the frame end, or the body-pickup notice of a supported actor.
    if (receivers.frame_end_hook) {
        receivers.frame_end_hook(elapsed);
    } else {
        owner->notify_body_pickup();
    }
    // 23: whether the actor has all but come to rest.
    if (button_state.rest_check != 0) {
        const Float4& v = movement_state.prediction.velocity;
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        button_state.at_rest = length < 0.25f ? 1 : 0;
    }
}

bool SoloActorSimulation::Impl::relation_resolves() const {
    return has_relation != 0 && (relation_holder == handle || resolve(relation_holder) != nullptr);
}

std::optional<PadInteractBox> SoloActorSimulation::Impl::interact_box() const {
    const std::optional<std::uint64_t> index =
        hotboxes.interaction_box(hotbox_occupancy, priority_action());
    if (!index) return std::nullopt;
    return PadInteractBox{*index, hotboxes.boxes[*index].text_value};
}

PadCombatFields SoloActorSimulation::Impl::pad_combat_fields(
    std::array<std::uint8_t, 2> aim_distance) {
    PadCombatFields fields;
    fields.lock_mode = &pad_selector;
    fields.word_0 = &movement_flags;
    fields.word_1 = &requested_selector;
    fields.flags = &pad_flag_word;
    // Of the three bytes the pad hooks take (the aim mode, then the aim
    // view's near-and-still and far), the weapon stage and the crosshair read
    // the first two: the weapon block's free aim needs the aim view, and for
    // an aimed throw the view near and still.
    fields.aim_mode = pad_selector == 8 ? 1 : 0;
    fields.pad_byte_a = fields.aim_mode;
    fields.pad_byte_b = aim_distance[0];
    fields.aim_far = aim_distance[1];
    fields.lock_byte = &pad_lock.lock_byte;
    fields.lock_held = &pad_lock.lock_held;
    fields.held_lock_id = &pad_lock.held_lock_id;
    return fields;
}

void SoloActorSimulation::Impl::pad_frame(const SoloActorFrameInput& input) {
    SoloActorFrame* const frame = current_frame;
    const PadCombatHooks& combat = pad_combat_hooks;
    // 2: the aim view measures its distance before the selector changes.
    std::array<std::uint8_t, 2> aim_distance{};
    if (pad_selector == 8) {
        if (input.has_aim_distance == 0 || input.has_aim_motion == 0)
            solo_actor_logic_fail(
                "Solo actor: the aim view's distance test 0x0024bdc0 (camera +934, 0017a610 "
                "camera +9c4) has no camera");
        const AimDistanceTest test = aim_distance_test(input.aim_distance, input.aim_motion);
        aim_distance = {test.near_and_still, test.far};
    }

    // 3: the selector the last turn flags asked for takes over.
    previous_selector = pad_selector;
    pad_selector = requested_selector;
    movement_flags = (movement_flags & ~0xfffu) | (pad_flag_word & 0xfffu);
    if (frame != nullptr) frame->selector = static_cast<std::uint32_t>(pad_selector);

    // 4: the pickup menu; each button, the confirm and the use act once per press.
    float confirm = input.confirm_value;
    const bool pickup_menu = combat.menu_open && combat.menu_open();
    if (pickup_menu) {
        static constexpr std::array<const char*, 4> kButtons{"00251690", "002517d0", "00251370",
                                                             "00251500"};
        const std::array<const std::function<void()>*, 4> buttons{
            &combat.cursor_up, &combat.cursor_down, &combat.cycle_back, &combat.cycle_forward};
        const auto run = [](const std::function<void()>& action, const char* label) {
            if (!action)
                solo_actor_logic_fail(std::string("Solo actor: the pickup menu's ") + label +
                                      " is not hosted");
            action();
        };
        for (std::size_t i = 0; i < kButtons.size(); ++i) {
            if (input.pickup_buttons[i] != 0.0f && button_held[i] == 0) {
                run(*buttons[i], kButtons[i]);
                break;
            }
        }
        if (input.confirm_value != 0.0f && button_state.confirm_latch == 0) {
            button_state.confirm_latch = 1;
            confirm = 0.0f;
            run(combat.close_menu, "00247320");
            if (frame != nullptr) frame->pickup_confirmed = 1;
            run(combat.confirm_sound, "001ca010 (003c9420)");
        } else if (input.use_value != 0.0f) {
            button_state.use_held = 1;
            if (button_state.use_latch == 0) {
                button_state.use_latch = 1;
                if (!combat.take)
                    solo_actor_logic_fail("Solo actor: the pickup menu's 00251920 is not hosted");
                if (combat.take()) run(combat.close_menu, "00247320");
            }
        }
    } else {
        // A press made while no menu is open belongs to the world (the
        // Triangle that opens a crate's menu is such a press): held on into
        // the frame the menu opens, it must not close the menu or take from
        // it. A press held over several steps of one pass, as on a slow
        // machine, would otherwise open the menu and close it at once.
        if (input.confirm_value != 0.0f) button_state.confirm_latch = 1;
        if (input.use_value != 0.0f) button_state.use_latch = 1;
    }
    // 5: the choose menu follows the actor's position.
    if (input.choose_menu != 0) {
        if (!receivers.choose_menu_update)
            solo_actor_logic_fail(
                "Solo actor: the choose menu update 0045bd30 (HUD +6a4, 0x0024c674) is not "
                "hosted");
        Float4 at = has_published_position != 0 ? published_position : position;
        receivers.choose_menu_update(&at);
    } else if (input.use_value == 0.0f) {
        button_state.use_held = 0;
    }

    // 6 and 7: the first pad hook, then a roll.
    if (combat.targeting_stage) {
        PadCombatFields fields = pad_combat_fields(aim_distance);
        combat.targeting_stage(fields);
    }
    if (roll_requested(1, movement_flags, input.roll_value)) deliver_roll();

    // 8: a pending jump-zone request becomes a jump-zone action.
    if (button_state.jump_zone_pending != 0) {
        JumpZoneRecord record;
        record.zone_kind = 6;
        record.box_id = button_state.jump_zone_box;
        record.first = button_state.jump_zone_byte;
        owner->queue_hotbox_action(record);
        if (frame != nullptr) frame->pad_actions.push_back(23);
    }

    // 9: the turn flags follow the priority action.
    const std::int32_t action = priority_action();
    set_turn_flags(0x400, action == 1);
    set_turn_flags(0x200, action == 4 || action == 5);

    // 10: the quick turn, from the stick flicked back and released.
    const PadMoveInput& pad = input.pad_move;
    PadQuickTurnInput quick;
    quick.stick_x = pad.stick_x;
    quick.stick_y = pad.stick_y;
    quick.axes = {previous_stick[0], previous_stick[1], 0.0f, 0.0f};
    quick.elapsed = step;
    quick.selector = pad_selector;
    quick.busy = receiver_state.busy;
    quick.posture = action;
    const bool turned = detect_quick_turn(pad_move_state, quick);
    if (frame != nullptr) frame->quick_turn = turned ? 1 : 0;
    if (turned) {
        ActorQuickTurnResult result;
        start_quick_turn(result, receiver_state, action_words[1], handle, quick_turn_host());
        if (frame != nullptr && !result.motion.empty()) frame->quick_turn_motion = result.motion;
    }

    // 11: the movement routine of the selector.
    PadMoveInput view = pad;
    view.elapsed = step;
    view.pivot = static_cast<std::uint8_t>(action_words[1] & 1u);
    const auto aim = [&] {
        const Float4 vector = camera_aim_vector(input.second_stick[0], input.second_stick[1],
                                                aim_stick_flags & 1u, (aim_stick_flags >> 1) & 1u);
        if (frame != nullptr) {
            frame->aim_vector = vector;
            frame->has_aim_vector = 1;
        }
    };
    const auto clear_aim = [&] {
        if (frame != nullptr) {
            frame->aim_vector = {};
            frame->has_aim_vector = 1;
        }
    };
    PadMoveRequest request;
    PadVector turn{};
    float heading_target = 0.0f;
    switch (pad_selector) {
        case 0:
        case 4:
            aim();
            if (pad_selector != 0) pad_move_state.reversed = 0;
            request = pad_move_free(pad_move_state, view);
            turn[0] = -0.0f;
            break;
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
            aim();
            request = pad_move_none(pad_move_state);
            break;
        case 5: {
            if (input.has_camera_rows == 0)
                solo_actor_logic_fail(
                    "Solo actor: the lock movement 0024dc28 has no camera (+50 transform)");
            if (!combat.lock_valid)
                solo_actor_logic_fail(
                    "Solo actor: the lock movement resolves the pick +c8 (0014d350 at "
                    "0x0024dc5c; no host)");
            PadLockInput lock;
            lock.camera_row0 = input.camera_rows[0];
            lock.camera_row1 = input.camera_rows[1];
            if (combat.lock_valid()) {
                const RootParentTransform at = roots.world_transform(root_indexes[0]);
                const Matrix16 floor = pose_matrix(
                    RigidPose{at.rotation[0], at.rotation[1], at.rotation[2], at.rotation[3],
                              at.position[0], at.position[1], at.position[2], at.position[3]});
                lock.target_row0 = {floor[0], floor[1], floor[2], floor[3]};
                lock.target_row1 = {floor[4], floor[5], floor[6], floor[7]};
                lock.has_pick = 1;
            }
            lock.stick_x = pad.stick_x;
            lock.stick_y = pad.stick_y;
            lock.strafe_positive = pad.strafe_positive;
            lock.strafe_negative = pad.strafe_negative;
            lock.stand_still = (movement_flags & 0x2u) != 0 ? 1 : 0;
            lock.target_hold = static_cast<std::uint8_t>(action_words[1] & 1u);
            request = pad_move_lock(pad_move_state, lock);
            clear_aim();
            heading_target = std::bit_cast<float>(request.selector);
            break;
        }
        case 6:
            aim();
            request = pad_move_ladder(pad_move_state, view,
                                      static_cast<std::uint8_t>(input.use_value != 0.0f));
            if (static_cast<std::int32_t>(request.selector) >= 0) {
                const auto code = static_cast<std::int32_t>(request.selector);
                if (frame != nullptr) frame->ladder_exits.push_back(code);
                request_ladder_exit(code);
            }
            break;
        case 7:
            aim();
            request = pad_move_hang(pad_move_state, view);
            if (static_cast<std::int32_t>(request.selector) >= 0) {
                const auto code = static_cast<std::int32_t>(request.selector);
                queue_basic_message(request.selector);
                if (frame != nullptr) frame->pad_actions.push_back(code);
            }
            break;
        case 8: {
            if (input.has_camera_rows == 0 || input.has_aim_scale == 0)
                solo_actor_logic_fail(
                    "Solo actor: the aim-view movement 0024e1d0 has no camera (+50 transform, "
                    "+60)");
            PadAimInput aim_input;
            aim_input.camera_row0 = input.camera_rows[0];
            aim_input.camera_row1 = input.camera_rows[1];
            aim_input.aim_scale = input.aim_scale;
            aim_input.stick_x = pad.stick_x;
            aim_input.stick_y = pad.stick_y;
            aim_input.second_x = input.second_stick[0];
            aim_input.second_y = input.second_stick[1];
            aim_input.invert = aim_invert;
            aim_input.hold = (movement_flags & 0x2u) != 0 ? 1 : 0;
            aim_input.previous_offset = aim_offset;
            aim_input.elapsed = step;
            const PadAimRequest aimed = pad_move_aim(pad_move_state, aim_input);
            request = aimed;
            aim_offset = aimed.smoothed_offset;
            turn = aimed.shown_offset;
            clear_aim();
            heading_target = std::bit_cast<float>(request.selector);
            break;
        }
        default:
            solo_actor_logic_fail("Solo actor: pad selector " + std::to_string(pad_selector) +
                                  " is not hosted");
    }
    // 12 and 13: the offset kept for the aim view, the heading stack.
    if (pad_selector != 8) aim_offset = turn;
    ActorHeadingStack::track_mode(heading, heading_entry, previous_selector, pad_selector,
                                  pad_selector == 5 || pad_selector == 8, heading_target);
    // 14 to 16: the scaled turn, the stick kept, the request.
    if (frame != nullptr) frame->turn_vector = scale_pad_turn(turn);
    previous_stick = {pad.stick_x, pad.stick_y};
    control_fields.vector = request.move;
    control_fields.speed = request.speed;
    control_fields.turn = request.turn_rate;
    control_fields.bytes = {1, 1, request.flag};
    if (frame != nullptr) {
        frame->pad_request.request = request;
        frame->pad_request.present = 1;
    }

    // 17 and 18: the camera request and flags. Selector 4 is reached both by
    // a gun in hand and by the crouch, and bit 4 of the action word is set for
    // either; the close, low camera is the crouch's (the frame record calls
    // the request its crouch camera), so a player who stands with a gun keeps
    // the follow camera and sees its own figure.
    if (pad_selector == 4 && frame != nullptr) {
        if ((action_words[1] & 0x10u) != 0 && (receiver_state.motion_flags & 0x2u) != 0) {
            frame->camera_request |= 0x800u;
        } else if (button_state.interact_active != 0) {
            frame->camera_request |= 0x400u;
        }
    }
    // An actor no combat session armed holds nothing, so its camera reads
    // the empty hand's class; a session that armed it answers for itself.
    const bool armed = combat.targeting_stage || combat.weapon_stage || combat.crosshair_state ||
                       combat.camera_lock || combat.aim_layer_point || combat.hold_class;
    static const std::function<std::uint8_t()> empty_hand = [] {
        return static_cast<std::uint8_t>(kNoCurrentWeapon);
    };
    const std::uint32_t camera_flags =
        player_camera_flags(movement_flags, armed ? combat.hold_class : empty_hand) |
        player_camera_pick_bit(movement_flags);
    if (frame != nullptr) frame->camera_flags = camera_flags;

    // 19: the head rotation of the aim view through the head.
    if (combat.aim_layer_point) {
        const std::optional<Float4> head = combat.aim_layer_point();
        const Float4 camera_step = head ? player_camera_actor_step(*head) : Float4{};
        if (frame != nullptr) {
            frame->camera_step = camera_step;
            frame->has_camera_step = 1;
        }
    }
    // 20: the look target, unless the movement flags turn it off.
    if ((movement_flags & 0x100u) == 0 && combat.camera_lock) {
        const PadCombatHooks::CameraLock look = combat.camera_lock();
        if (frame != nullptr) {
            SoloActorFrame::LookTarget& shown = frame->look_target;
            if (look.present) {
                // A look that goes on keeps the object ID it started on.
                shown.value = look.handle;
                shown.second_word = static_cast<std::uint32_t>(look.object_id);
                if (shown.present == 0) shown.trailing = static_cast<std::uint32_t>(look.object_id);
                shown.present = 1;
            } else {
                shown.present = 0;
            }
            shown.word = static_cast<std::uint32_t>(look.subtarget);
        }
    }
    // 21: the interact prompt.
    const float interact = (movement_flags & 0x800u) != 0 ? 0.0f : input.interact_value;
    if (receivers.interact_hook) {
        PadInteractPromptInput prompt;
        prompt.interact_value = interact;
        prompt.interact_nonzero = interact_nonzero;
        // Asked again: the menu's buttons above may have closed it.
        prompt.pickup_menu = combat.menu_open && combat.menu_open() ? 1 : 0;
        prompt.edge_request = edge_request_byte != 0 ? 1 : 0;
        prompt.interact_flags = input.interact_flags;
        prompt.player = 1;
        prompt.has_relation = relation_resolves() ? 1 : 0;
        prompt.hold = (movement_flags & 0x2u) != 0 ? 1 : 0;
        prompt.look_off = (movement_flags & 0x100u) != 0 ? 1 : 0;
        prompt.action = priority_action();
        prompt.motion_flags = receiver_state.motion_flags;
        receivers.interact_hook(prompt, [this] { return interact_box(); });
    }
    interact_nonzero = interact != 0.0f ? 1 : 0;
    // 22 to 24: the second pad hook, the player buttons, the third pad hook.
    if (combat.weapon_stage) {
        PadCombatFields fields = pad_combat_fields(aim_distance);
        combat.weapon_stage(fields);
    }
    {
        PlayerButtonInput buttons;
        buttons.primary_pressure = confirm;
        buttons.secondary_pressure = input.use_value;
        buttons.pad_flags = receiver_state.motion_flags;
        buttons.aim_pressure = input.trigger_values[0];
        buttons.block_pressure = input.trigger_values[1];
        buttons.control_mode = pad_selector;
        buttons.previous_mode = previous_selector;
        buttons.has_net_clear_point = receivers.button_callback ? 1 : 0;
        buttons.aim_blocked = pickup_menu ? 1 : 0;
        // The button routine reads and writes the pad words through its own
        // record: the movement flags, the pad flag word and the selector it asks for.
        button_state.control_flags = movement_flags;
        button_state.mode_requests = pad_flag_word;
        button_state.control_mode = requested_selector;
        PlayerButtonHost host = player_button_host(&input);
        update_player_buttons(button_state, buttons, host);
        pad_flag_word = button_state.mode_requests;
        requested_selector = button_state.control_mode;
    }
    if (combat.crosshair_state) {
        PadCombatFields fields = pad_combat_fields(aim_distance);
        combat.crosshair_state(fields);
    }

    // 25: the field of view, held within the console's limits.
    if (combat.weapon_zoom) {
        if (input.has_field_of_view == 0)
            solo_actor_logic_fail(
                "Solo actor: the field of view 00142f20 (0x0024f9ac) reads camera +c64, which "
                "has no camera");
        WeaponFieldOfViewInput fov;
        fov.zoom_held = pad_selector == 8 ? 1 : 0;
        fov.direction = input.zoom_in != 0.0f ? 1 : (input.zoom_out != 0.0f ? -1 : 0);
        fov.current_fov = input.field_of_view;
        fov.elapsed = step;
        const float value = clamp_field_of_view(combat.weapon_zoom(fov));
        if (frame != nullptr) {
            frame->field_of_view = value;
            frame->has_field_of_view = 1;
        }
    }
    // 26: what the next pad frame compares against. A released confirm or
    // use re-arms its latch, so each press acts once and the next acts again.
    button_state.interact_active_previous = button_state.interact_active;
    if (input.confirm_value == 0.0f) button_state.confirm_latch = 0;
    if (input.use_value == 0.0f) button_state.use_latch = 0;
    for (std::size_t i = 0; i < button_held.size(); ++i)
        button_held[i] = input.pickup_buttons[i] != 0.0f ? 1 : 0;
}

}  // namespace tovik
