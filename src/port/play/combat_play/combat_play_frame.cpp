/*
 * Drives one combat frame: begin_frame stores the input and runs the queued actor actions, and
 * end_frame updates bullets and throws, refreshes the HUD targets and hands the gathered frame to
 * the caller. In between, combat_update steps a single actor and fire_object_bullet adds shots.
 * The stages append to one shared list, frame.events, so a stage notes the list's size first and
 * then handles the entries from there on. Inventory views are read from the actors before the
 * combat world works and written back afterwards.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "actor_throws.h"
#include "combat_play.h"
#include "combat_play_impl.h"

namespace tovik {

namespace {

constexpr float kAimPenaltyCap = 5.0f;
// A full penalty of 5 fades in one second without new shots; an update with a dt of 0.1 takes off
// 0.5.
constexpr float kAimPenaltyDecay = 5.0f;  // per second

}  // namespace

void CombatPlaySession::begin_frame(const CombatPlayFrameInput& input) {
    Impl& s = *impl_;
    if (s.in_frame) combat_play_fail("begin_frame twice");
    // The negated comparison refuses a NaN step as well as zero and negative ones.
    if (!(input.dt > 0.0f)) combat_play_fail("dt must be positive");
    s.in_frame = true;
    s.input = input;
    for (std::string& text : s.pending_lines) s.frame.lines.push_back(std::move(text));
    // Moving the strings out leaves their elements in the vector, so without the clear they would
    // be reported again next frame.
    s.pending_lines.clear();
    s.combat_actors->read_inventory_views(*s.combat_world);
    const std::size_t first_new = s.frame.events.size();
    // Actions queued while these run wait for the next frame.
    std::deque<CombatActorAction> due = std::exchange(s.actions, {});
    for (const CombatActorAction& action : due) {
        // The queue was emptied above, so an action skipped here is dropped, not retried. Without
        // the callback no action is skipped.
        if (s.config.skip_queued_action && s.config.skip_queued_action(action.actor)) continue;
        run_actor_action(action);
    }
    s.aim_penalty_update(first_new);
    s.combat_actors->write_inventory_views(*s.combat_world);
}

// Steps one actor's inventory, then lets the new events take effect. The view is written back
// before the notices and follow-ups run, so the actor already holds the updated inventory by then.
void CombatPlaySession::Impl::combat_update(std::uint64_t actor, float dt) {
    combat_actors->read_inventory_view(actor, *combat_world);
    const std::size_t first_new = frame.events.size();
    combat_world->update_inventory(actor, dt, frame.events);
    aim_penalty_update(first_new);
    combat_actors->write_inventory_view(actor, *combat_world);
    fire_notices_from(first_new);
    fire_event_followups(first_new);
    note_statistic_events();
    owner_session->flashlight_update_stage(actor, dt);
    float& penalty = aim_penalties.at(actor);
    // Decay comes after this update's shots were added, so a new shot loses its first share at
    // once: a penalty of 2 with a dt of 0.1 ends at 1.5. The max stops it at zero.
    if (penalty > 0.0f) penalty = std::max(0.0f, penalty - kAimPenaltyDecay * dt);
    vision_hud_step(actor);
    // The flashlight and vision stages ran after the first write, so a second one carries over
    // what they changed in the combat world.
    combat_actors->write_inventory_view(actor, *combat_world);
}

// The goggles' mode the IR switch left (or the held item's, which the pad
// frame writes as the crosshair state) becomes the view's vision mode, the
// HUD's colours and the particles' night flag, and the thermal hum.
void CombatPlaySession::Impl::vision_hud_step(std::uint64_t actor) {
    SoloActorSimulation& a = world.actor(actor);
    GoggleRecord view;
    view.id = -1;
    view.mode = a.status_record().crosshair_state;
    view.flag_a = a.controller_view()[0];
    view.flag_b = a.controlled() != 0 ? 1 : 0;
    std::vector<GoggleCommand> commands;
    goggle_commands_on_mode(combat_world->item_trigger_state(actor), view, commands);
    for (const GoggleCommand& command : commands) {
        GogglesEvent event;
        event.kind = command.kind;
        event.value = command.value;
        // Kinds 3 to 5 must reach the configured callback, and the frame fails without one. Other
        // kinds need no callback and are just recorded below.
        if (command.kind >= 3 && command.kind <= 5) {
            if (!config.vision_hud)
                combat_play_fail(
                    "the vision HUD calls 002609e0 / 00241e30 and 0053b540 of 001b31b0 need "
                    "CombatPlayConfig::vision_hud");
            config.vision_hud(actor, event);
        }
        frame.vision_events.emplace_back(actor, event);
    }
}

// Handles weapon events of kind 5 from the given index on. Nothing marks an event as handled, so
// callers must pass the size taken before their own stage, or a shot would count twice.
void CombatPlaySession::Impl::aim_penalty_update(std::size_t from) {
    for (std::size_t i = from; i < frame.events.size(); ++i) {
        const CombatEvent& event = frame.events[i];
        if (!event.weapon || event.weapon->kind != 5) continue;
        float& penalty = aim_penalties.at(event.actor);
        // The sum is capped, so a penalty of 4.5 and an amount of 2 give 5, not 6.5.
        penalty = std::min(kAimPenaltyCap, penalty + event.weapon->amount);
        // The shot also kicks the aim of an actor whose secondary component aims.
        if (has_secondary_component(event.actor))
            set_recoil_kick(combat_actors->aim_layer(event.actor), event.weapon->amount,
                            event.weapon->amount2);
    }
}

// The statistics object is demanded only when something is counted, so a session without one runs
// until then. The routine name serves the failure text alone.
void CombatPlaySession::Impl::add_statistic(std::uint8_t counter, const char* routine) {
    if (!config.agent_statistics)
        combat_play_fail(std::string("the player statistic 00333f10 (") + routine +
                         ") has no agent statistics (CombatPlayConfig::agent_statistics)");
    config.agent_statistics->add(counter, 1);
}

// May run many times a frame, since each call starts where the last one stopped: with 3 events
// noted and 5 present, it looks at indices 3 and 4 and moves the mark to 5.
void CombatPlaySession::Impl::note_statistic_events() {
    // Events are only ever appended within a frame; anything else starts over.
    if (statistics_noted > frame.events.size()) {
        statistic_events.clear();
        statistics_noted = 0;
    }
    for (std::size_t i = statistics_noted; i < frame.events.size(); ++i) {
        const CombatEvent& event = frame.events[i];
        if ((event.weapon && event.weapon->kind == 13) ||
            (event.hit_notice && event.hit_notice->kind == 1))
            statistic_events.push_back(static_cast<std::uint32_t>(i));
    }
    statistics_noted = frame.events.size();
}

void CombatPlaySession::Impl::statistics_update() {
    note_statistic_events();
    for (const std::uint32_t index : statistic_events) {
        const CombatEvent& event = frame.events[index];
        // The weapon part is tested first, so an event that also has a hit notice of kind 1 counts
        // as a shot only.
        if (event.weapon && event.weapon->kind == 13) {
            if (event.actor >= world.size())
                combat_play_fail("the shot statistics 0013fe80 of an unknown actor");
            const SoloActorSimulation& shooter = world.actor(event.actor);
            if (shooter.controller_view()[0] != 0 && shooter.controlled() != 0) {
                add_statistic(9, "0013fefc");
                // A flagged shot raises counter 11 in addition to counter 9.
                if (event.weapon->flag != 0) add_statistic(11, "0013ff20");
            }
        } else if (event.hit_notice && event.hit_notice->kind == 1) {
            // The notice's code is itself the counter's number, cut to 8 bits.
            add_statistic(static_cast<std::uint8_t>(event.hit_notice->code),
                          "00188bb8 / 00188be0 / 00188c14");
        }
    }
    // The actor's counter is a running total, so just the difference is added: a total of 3 with 1
    // already counted adds two deaths.
    const std::uint32_t deaths = world.actor(config.player).player_deaths_counter();
    if (deaths < deaths_counted)
        combat_play_fail("the player's PlayerDeaths counter (00176540) went back");
    while (deaths_counted < deaths) {
        add_statistic(8, "00176568");
        ++deaths_counted;
    }
}

CombatPlayFrame CombatPlaySession::end_frame() {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("end_frame without begin_frame");
    s.combat_actors->read_inventory_views(*s.combat_world);
    const std::uint64_t before_bullets = s.frame.events.size();
    s.in_bullet_update = true;
    try {
        s.combat_world->update_bullets(s.input.dt, s.frame.events);
    } catch (...) {
        // The flag lives in the session, not in this call, so it must be cleared on failure too;
        // otherwise later hit-effect cursors would be taken as if bullets were still updating.
        s.in_bullet_update = false;
        throw;
    }
    s.in_bullet_update = false;
    const std::uint64_t bullet_events = s.frame.events.size() - before_bullets;
    if (s.throws) {
        s.throws->update(s.input.dt);
        s.frame.throws_frame = s.throws->take_frame();
    }
    s.combat_actors->write_inventory_views(*s.combat_world);
    // The HUD's targets follow the frame's end: gone targets leave, the
    // hostile ones in sight are the next frame's picks, and the closest
    // threat is the HUD's meter.
    HudTargetsHost hud = hud_host();
    hud.sprite_sink = [&s](const HudSpriteEvent& event) { s.frame.hud_sprites.push_back(event); };
    s.frame.hud_targets_result = update_hud_targets(s.hud_state, hud);

    std::vector<ActorHitLocation> wounds = s.combat_actors->take_hit_locations();
    // A cursor taken during the bullet update counts that update's records;
    // it becomes a position among the frame's events.
    const auto settle = [&](ActorHitEffect::Cursor& cursor) {
        if (cursor.words[1] == 0) return;
        cursor.words[0] += before_bullets + bullet_events;
        cursor.words[1] = 0;
    };
    for (ActorHitLocation& wound : wounds) settle(wound.cursor);
    for (BulletWaterHit& water : s.frame.water_hits) settle(water.cursor);
    for (auto& hit : s.combat_actors->take_damage_results()) s.frame.hit_effects.push_back(std::move(hit));
    for (ActorHitLocation& wound : wounds) s.frame.wound_effects.push_back(wound);
    // Runs after the bullet update and before the frame is handed out, because the noted indices
    // point into frame.events.
    s.statistics_update();
    backpack_timer_stage(s.input.dt);
    s.frame.torch_records = s.combat_actors->take_torch_commands();
    s.frame.secondary_steps = s.combat_actors->take_secondary_steps();
    ++s.frame_counter;
    s.in_frame = false;
    // The noted indices belong to the event list that leaves with the return below, so they must
    // not survive into the next frame.
    s.statistic_events.clear();
    s.statistics_noted = 0;
    // Leaves an empty frame behind, which can already gather records made before the next
    // begin_frame, such as targeting sprites.
    return std::exchange(s.frame, CombatPlayFrame{});
}

// The view points straight into the event vector, so it is good only until the next event is
// appended or end_frame hands the frame out.
CombatPlaySession::EventView CombatPlaySession::frame_events() const {
    if (!impl_->in_frame) combat_play_fail("frame_events outside begin_frame / end_frame");
    return {impl_->frame.events.data(), impl_->frame.events.size()};
}

std::uint64_t CombatPlaySession::fire_object_bullet(const BulletObjectShooter& shooter,
                                                    const ShotRequest& request) {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("fire_object_bullet outside begin_frame / end_frame");
    s.combat_actors->read_inventory_views(*s.combat_world);
    const std::uint64_t bullet = s.combat_world->request_bullet(request, shooter, s.frame.events);
    s.combat_actors->write_inventory_views(*s.combat_world);
    // Noted at once, so that the statistics pass in end_frame need not look through these events
    // again.
    s.note_statistic_events();
    return bullet;
}

std::int32_t CombatPlaySession::frame_counter() const { return impl_->frame_counter; }

float CombatPlaySession::aim_penalty(std::uint64_t actor) const {
    return impl_->aim_penalties.at(actor);
}

}  // namespace tovik
