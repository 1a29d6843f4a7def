/*
 * Closes the combat session's frame once a step and hands that one result to the sprite queue, the
 * sounds, the effects, the sense events, the report and the vision flair, in a fixed order. Actors
 * appear in it as indexes or as handles; both are turned into object IDs through `actor_ids`,
 * whose entries run parallel to the world's actors. Sense events are only gathered during the
 * stage: a separate delivery call converts them to AI sounds and broadcasts them. Inputs that
 * cannot be resolved mostly raise an error and end the step there, so the order of the calls
 * decides what has already gone out.
 */
#include "combat_frame_stage.h"

#include <bit>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "combat_play.h"
#include "combat_throws.h"
#include "frame_event_drains.h"
#include "game_sound_manager.h"
#include "level_sound_posts.h"
#include "npc_host_services.h"
#include "sound_descriptors.h"
#include "thrown_flight.h"
#include "vision_modes.h"

namespace tovik::play {
namespace {

constexpr std::uint32_t kNearMissDescriptor = 0x4ef3f0;  // B_BY_PC_S
constexpr std::int32_t kWeaponBank = 1;
constexpr std::uint8_t kCombatNoise = 4;

// Negative object IDs keep their bit pattern in the cast, so -1 becomes 0xffffffff.
std::uint32_t sound_owner(const std::vector<std::int32_t>& actor_ids, std::uint64_t actor) {
    return static_cast<std::uint32_t>(actor_ids.at(actor));
}

std::array<float, 4> sound_position(const CombatPoint& p) { return {p[0], p[1], p[2], p[3]}; }

void post_named_at(GameSoundManager& manager, std::int32_t bank, const std::string& name,
                   const CombatPoint& point) {
    manager.post(manager.play_at_message(manager.make_request(bank, name, 0, 0), sound_position(point)));
}

// The actor's own cues: a fire sound plays on the shooter; the end of a
// looping fire sound stops it there.
void post_weapon_cue(GameSoundManager& manager, const std::vector<std::int32_t>& actor_ids,
                     const CombatEvent& event) {
    // The caller has already tested `event.weapon`; it is dereferenced here without another check.
    const WeaponEvent& w = *event.weapon;
    // An event without a sound name neither starts nor stops anything, whatever its kind.
    if (w.sound_name.empty()) return;
    // The meaning of `value` depends on the kind: here it is the sound bank, while for the kind 9
    // event read in append_combat_sense_events it is the noise's source.
    if (w.kind == 0) {
        const std::uint32_t owner = sound_owner(actor_ids, event.actor);
        manager.post(manager.play_on_message(manager.make_request(w.value, w.sound_name, 0, 0), owner));
    } else if (w.kind == 16) {
        const std::uint32_t owner = sound_owner(actor_ids, event.actor);
        manager.post(manager.stop_message(manager.make_request(kWeaponBank, w.sound_name, 0, 0), owner));
    }
}

// Three bullet kinds can sound: 3 on an actor, 11 and 4 at the bullet's point. Any other kind is
// silent, as is a kind 4 without a decal or with sound state 0.
void post_bullet_sound(GameSoundManager& manager, const ActorWorld& world,
                       const std::vector<std::int32_t>& actor_ids, const BulletEvent& b) {
    if (b.kind == 3) {
        // The event names the actor by handle, but the ID table is indexed by actor, so the handle
        // is searched for first. An optional is needed because index 0 is a valid result.
        std::optional<std::uint64_t> near;
        for (std::uint64_t i = 0; i < world.size(); ++i)
            if (world.actor(i).handle() == b.object) {
                near = i;
                break;
            }
        if (!near) throw std::runtime_error("0022ba30: the near-miss candidate is not an actor of the world");
        // This request comes from a static descriptor found by its key, not from a bank and a name
        // like the others here.
        const GameSoundRequest request =
            static_sound_request(find_static_sound_descriptor(kNearMissDescriptor));
        // The sound plays on the actor the bullet nearly hit, not on the shooter.
        manager.post(manager.play_on_message(request, sound_owner(actor_ids, *near)));
    } else if (b.kind == 11) {
        post_named_at(manager, kWeaponBank, "G_GRENEXP_INCIN", b.point);
    } else if (b.kind == 4 && b.decal && b.decal->sound_state != 0) {
        // State 2 brings its own bank and name with the decal; any other nonzero state falls back
        // to the concrete hit in the weapon bank.
        if (b.decal->sound_state == 2) {
            post_named_at(manager, b.decal->sound_kind, b.decal->sound_name, b.point);
        } else {
            post_named_at(manager, kWeaponBank, "B_HIT_CONCRETE", b.point);
        }
    }
}

}  // namespace

void push_sense_event(std::vector<PlaySenseEvent>& events, const PlaySenseEvent& event) {
    events.push_back(event);
}

std::int32_t sender_object_id(const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                              std::uint64_t sender, const char* routine) {
    // The search stops at the shorter of the world and the table, so an actor beyond the table's
    // end counts as not found and raises the error below instead of being read out of range.
    for (std::uint64_t i = 0; i < world.size() && i < actor_ids.size(); ++i)
        if (world.actor(i).handle() == sender) return actor_ids[i];
    throw std::runtime_error(std::string(routine) +
                             ": the sender is not an actor of the world (its +c is not hosted)");
}

void post_combat_frame_sounds(const CombatPlayFrame& frame, const ActorWorld& world,
                              const std::vector<std::int32_t>& actor_ids,
                              GameSoundManager& manager, CombatThrows* throws) {
    // A bullet's splash into water is heard after the event it arose after,
    // before the next one's sounds; those after the last event, last.
    FrameEventDrains splashes;
    splashes.sounds = &manager;
    // All hits are queued before the event loop starts. With three events the drains then run for
    // 0, 1 and 2, each ahead of that event's sounds, and drain_rest takes what remains.
    for (const BulletWaterHit& hit : frame.water_hits)
        splashes.water_hits.records.push_back({hit.point, hit.cursor.words[0]});
    for (std::uint64_t i = 0; i < frame.events.size(); ++i) {
        splashes.drain_water_hits(i);
        const CombatEvent& event = frame.events[i];
        // An event that carries both parts sounds its weapon cue before its bullet.
        if (event.weapon) post_weapon_cue(manager, actor_ids, event);
        if (event.bullet) post_bullet_sound(manager, world, actor_ids, *event.bullet);
    }
    splashes.drain_rest();
    // This return must stay below drain_rest, or a frame without throws would lose the splashes
    // that follow its last event.
    if (!frame.throws_frame) return;
    // A throwing star's release sounds on its thrower.
    for (const std::uint64_t actor : frame.throws_frame->star_sounds)
        post_star_release_sound(manager, sound_owner(actor_ids, actor));
    // A burning actor's fire sound, started and stopped with its fire, and
    // the sounds its effect slots stop.
    for (const EffectCall& call : frame.throws_frame->effect_calls)
        if (call.text.find(':') != std::string::npos)
            post_effect_call_sound(manager, call.text, sound_owner(actor_ids, call.actor));
    // A thrown item's bounce and end sounds on whoever threw it.
    ProjectileOwners owners;
    // Sounds and owners are collected over the whole loop and posted together, since the owner map
    // has to be filled before the sounds are resolved against it.
    std::vector<ProjectileSoundEvent> sounds;
    for (const ThrowWorldEvent& e : frame.throws_frame->throw_world.events) {
        const std::int32_t kind = e.event.kind;
        if (kind != thrown_event::kBounceSound && kind != thrown_event::kEndSound) continue;
        // The same narrowed key goes into both the sound and the owner map, which is what lets the
        // two be matched.
        const auto projectile = static_cast<std::uint32_t>(e.key);
        sounds.push_back({projectile, kind, e.event.name});
        // The sound is already queued at this point, so an item that is no longer found still
        // reaches post_projectile_sounds, but without an owner.
        if (throws != nullptr)
            if (const ThrownItem* item = throws->throw_world().find_by_key(e.key))
                owners[projectile] = static_cast<std::uint32_t>(item->owner.object_id);
    }
    post_projectile_sounds(manager, owners, sounds);
}

void report_zoom_sounds(const CombatPlayFrame& frame, const std::vector<std::int32_t>& actor_ids,
                        std::uint32_t frame_number, std::ostream& out, GameSoundManager* manager) {
    // The explicit range test gives an error that names the actor, where `at` would give a bare
    // range error.
    const auto owner = [&actor_ids](std::uint64_t actor) {
        if (actor >= actor_ids.size())
            throw std::runtime_error("Zoom sound of actor " + std::to_string(actor) +
                                     ", which has no object ID");
        return actor_ids[actor];
    };
    // The lines are written for all zoom sounds before any is posted. An actor without an ID
    // therefore raises in this loop, before a single zoom message reaches the manager.
    for (const ZoomSound& zoom : frame.zoom_sounds)
        out << "Zoom sound " << (zoom.start ? "start" : "stop") << " of " << owner(zoom.actor)
            << " at frame " << frame_number << " (00142f20: "
            << (zoom.start ? "0020f990" : "0020eba0")
            << ", 004f2170 bank 1 E_ZOOM; zoom angle +e8 " << zoom.zoom << " degrees)\n";
    // Without a sound manager the lines above are still printed and the IDs still checked.
    if (manager == nullptr) return;
    for (const ZoomSound& zoom : frame.zoom_sounds) {
        const GameSoundRequest request = manager->make_request(kWeaponBank, "E_ZOOM", 0, 0);
        const auto id = static_cast<std::uint32_t>(owner(zoom.actor));
        manager->post(zoom.start ? manager->play_on_message(request, id)
                                 : manager->stop_message(request, id));
    }
}

void append_combat_sense_events(const CombatPlayFrame& frame, std::vector<PlaySenseEvent>& events) {
    for (const CombatEvent& event : frame.events) {
        if (event.weapon && event.weapon->kind == 9) {
            // The shot's noise carries as far as the weapon's noise radius.
            PlaySenseEvent shot;
            // Kind 0 is heard at its source, so the position is left at its zero default.
            shot.kind = 0;
            shot.sense_class = kCombatNoise;
            shot.strength = event.weapon->amount2;
            shot.source = event.weapon->value;
            push_sense_event(events, shot);
        }
    }
    // A second pass puts the strikes behind all the shots of the step: with a strike at event 1
    // and a shot at event 2, the shot is still appended first.
    for (const CombatEvent& event : frame.events) {
        if (event.bullet && event.bullet->kind == 5) {
            PlaySenseEvent strike;
            strike.kind = 1;
            strike.sense_class = kCombatNoise;
            strike.strength = event.bullet->amount;
            strike.source = event.bullet->value;
            strike.position = sound_position(event.bullet->point);
            push_sense_event(events, strike);
        }
    }
}

void append_throw_sense_events(const CombatThrowFrame& frame, const CombatThrows* throws,
                               const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                               std::vector<PlaySenseEvent>& events) {
    for (const ThrowWorldEvent& e : frame.throw_world.events) {
        const ThrownItemEvent& item = e.event;
        if (item.kind == thrown_event::kBounceNoise) {
            // A null `throws` gives an empty result, which raises the same error as an item the
            // throws no longer hold.
            const std::optional<NpcProjectileView> thrown =
                throws != nullptr ? throws->thrown_item(e.key) : std::nullopt;
            const auto unresolved = [] {
                return std::runtime_error(
                    "0016b4f0: a landed-projectile sound whose source no longer resolves");
            };
            // Owner handle 0 counts as no owner and is refused before the world is searched.
            if (!thrown || thrown->owner == 0) throw unresolved();
            // The optional tells "no such actor" apart from an object ID of 0.
            std::optional<std::int32_t> source;
            for (std::uint64_t i = 0; i < world.size() && i < actor_ids.size(); ++i)
                if (world.actor(i).handle() == thrown->owner) source = actor_ids[i];
            if (!source) throw unresolved();
            PlaySenseEvent landed;
            landed.kind = 0;
            // Only the low eight bits of the code survive the cast: 5 stays 5, and 0x105 would
            // also become 5.
            landed.sense_class = static_cast<std::uint8_t>(item.code);
            landed.strength = item.amount;
            landed.source = *source;
            push_sense_event(events, landed);
        } else if (item.kind == thrown_event::kOwnerNotice) {
            PlaySenseEvent notice;
            notice.kind = 1;
            notice.sense_class = static_cast<std::uint8_t>(item.code);
            notice.strength = item.amount;
            notice.source = sender_object_id(world, actor_ids, item.object, "0025ad80 0016b420");
            notice.position = sound_position(item.point);
            push_sense_event(events, notice);
        }
    }
}

void start_white_outs(const CombatThrowFrame& frame, VisionState* vision) {
    for (const auto& [actor, seconds] : frame.blindness) {
        // The test sits inside the loop, so a level without a vision flair passes as long as the
        // step has no white-out.
        if (vision == nullptr)
            throw std::runtime_error(
                "Combat: a flash white-out (00260990) before the level's vision flair exists");
        // The flair takes these times as 32-bit words holding the float's raw bits, not a
        // converted integer: 1.0 second is passed as 0x3f800000, not as 1. The same word serves
        // for both the hold and the fade.
        const auto word = std::bit_cast<std::uint32_t>(seconds);
        start_vision_flair(*vision, 1, 0.0f, 0.3f, word, word);
    }
}

namespace {

NpcAiSound sense_event_sound(const PlaySenseEvent& e) {
    NpcAiSound sound;
    sound.kind = e.kind;
    sound.cause = e.sense_class;
    sound.radius = e.strength;
    sound.source_id = e.source;
    // `other` is 0 when unused, so it is passed on only for a bump; other kinds get -1 as their
    // target.
    sound.target_id = e.kind == 2 ? e.other : -1;
    // The AI sound's point has three components; the fourth of the position is dropped.
    sound.point = {e.position[0], e.position[1], e.position[2]};
    return sound;
}

std::string sense_class_name(std::uint8_t sense_class) {
    switch (sense_class) {
    case 4: return "a combat noise";
    case 5: return "a landed projectile";
    case 7: return "a bump";
    // Classes without a wording are shown by number, so 9 reads "a sense of class 9".
    default: return "a sense of class " + std::to_string(sense_class);
    }
}

}  // namespace

void deliver_sense_events(const std::vector<PlaySenseEvent>& events, const NpcSoundWorld& world) {
    for (const PlaySenseEvent& e : events) broadcast_ai_sound(sense_event_sound(e), world);
}

void deliver_sense_events(const std::vector<PlaySenseEvent>& events, const NpcSoundWorld& world,
                          std::uint32_t frame, std::ostream& out) {
    // Each listener's hearing is wrapped so the line names the NPC that took
    // the event, not merely the event: an event nobody is near leaves none.
    const PlaySenseEvent* current = nullptr;
    // `current` is captured by reference, so this one function describes whichever event the loop
    // below has reached.
    const auto line = [&out, &current, frame](std::int32_t npc, std::uint8_t cause, float distance) {
        out << "Sense at frame " << frame << " (port-only): NPC " << npc << " heard "
            << sense_class_name(cause) << " from " << current->source;
        if (current->kind == 1) out << " where it struck";
        out << ", " << distance << " away\n";
    };
    // The callbacks are replaced on a copy, which leaves the caller's world without the reporting
    // wrappers.
    NpcSoundWorld reporting = world;
    if (world.listeners)
        reporting.listeners = [&world, &line] {
            // The list is fetched from the original world at each call and wrapped afresh, so
            // wrappers never stack up on one another.
            std::vector<NpcSoundListener> listeners = world.listeners();
            for (NpcSoundListener& l : listeners) {
                // A listener without a callback stays empty; wrapping it would make it look
                // callable and then call an empty function.
                if (!l.heard) continue;
                // The original callback is captured by value because the assignment overwrites
                // `l.heard`. `line` can be held by reference since it outlives the broadcasts made
                // in this function.
                l.heard = [heard = l.heard, id = l.id, &line](std::uint8_t cause,
                                                              std::uint64_t source, float distance) {
                    // The line is written before the NPC's own handling runs, so it precedes
                    // anything that handling prints.
                    line(id, cause, distance);
                    heard(cause, source, distance);
                };
            }
            return listeners;
        };
    for (const PlaySenseEvent& e : events) {
        // This must be set before the broadcast, as the wrapped callbacks read the event through
        // it.
        current = &e;
        // The wrapper is rebuilt for each bump because it holds that event's `other`, the object
        // ID the line prints; the callback's own `to` is passed through unchanged.
        if (e.kind == 2 && world.directed_deliver)
            reporting.directed_deliver = [&world, &line, target = e.other](
                                             std::uint64_t to, std::uint8_t cause,
                                             std::uint64_t source, float distance) {
                line(target, cause, distance);
                world.directed_deliver(to, cause, source, distance);
            };
        broadcast_ai_sound(sense_event_sound(e), reporting);
    }
}

std::string throw_arc_line(const ThrowArc& arc, std::uint32_t frame) {
    // Checked first because front() and back() are undefined on an empty vector. An arc of one
    // point is allowed and prints that point as both ends.
    if (arc.points.empty()) throw std::runtime_error("Throw arc preview (0025cdc0): an arc without points");
    std::ostringstream line;
    const CombatPoint& a = arc.points.front();
    const CombatPoint& b = arc.points.back();
    line << "Throw arc preview (0025cdc0) at frame " << frame << ": " << arc.points.size()
         << " points from (" << a[0] << ", " << a[1] << ", " << a[2] << ") to (" << b[0] << ", "
         << b[1] << ", " << b[2] << ")\n";
    return line.str();
}

void run_combat_frame_stage(CombatFrameStage& stage, ActorWorld& world, std::uint32_t frame,
                            std::ostream& out) {
    if (stage.session == nullptr) return;
    // The frame is closed exactly once here, and everything below reads this one result.
    const CombatPlayFrame combat = stage.session->end_frame();
    if (stage.lan_frame) stage.lan_frame(combat);
    if (stage.target_sprites != nullptr) {
        // Targeting sprites go in ahead of the HUD sprites, behind whatever the queue already
        // holds.
        stage.target_sprites->insert(stage.target_sprites->end(), combat.targeting_sprites.begin(),
                                     combat.targeting_sprites.end());
        stage.target_sprites->insert(stage.target_sprites->end(), combat.hud_sprites.begin(),
                                     combat.hud_sprites.end());
    }
    if (combat.throw_arc) {
        // The line repeats each step with an arc until the draw has counted one. The arc itself is
        // replaced every time, and a step without an arc leaves the last one in place.
        if (stage.throw_arc_draws == 0) out << throw_arc_line(*combat.throw_arc, frame);
        stage.throw_arc = combat.throw_arc;
    }
    // Called outside the sound check because its lines are printed even when `stage.sounds` is
    // null.
    report_zoom_sounds(combat, stage.actor_ids, frame, out, stage.sounds);
    if (stage.sounds != nullptr)
        post_combat_frame_sounds(combat, world, stage.actor_ids, *stage.sounds,
                                 stage.session->combat_throws());
    // The hands are tracked and the shells flown before the effects, so the
    // frame's draw shows each shell where this step left it.
    stage.session->combat_world().step_shells(stage.dt);
    if (stage.effects != nullptr)
        run_combat_frame_effects(combat, *stage.effects, stage.actor_ids, frame, stage.dt, out);
    // Events are appended to what the stage already holds; nothing here clears the list.
    append_combat_sense_events(combat, stage.sense_events);
    if (combat.throws_frame)
        append_throw_sense_events(*combat.throws_frame, stage.session->combat_throws(), world,
                                  stage.actor_ids, stage.sense_events);
    print_combat_frame_report(combat, *stage.session, world, stage.actor_ids, stage.hud_weapon,
                              stage.report, frame, out, stage.hud);
    // Coming last, a white-out without a vision flair raises only after the step's sounds,
    // effects, sense events and report are done.
    if (combat.throws_frame) start_white_outs(*combat.throws_frame, stage.vision);
}

}  // namespace tovik::play
