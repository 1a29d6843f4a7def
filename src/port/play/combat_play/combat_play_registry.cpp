// The host-object registry (the console's 0022c650 register and 0022c720
// unregister over 30 slots), target visibility between registered objects,
// the NPC perception link and the sense view of an object.

#include <algorithm>
#include <utility>

#include "combat_play.h"
#include "combat_play_impl.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"
#include "pose_matrix.h"

namespace tovik {

// Expands position and rotation into matrix rows. Callers in this file take row 3 as the position
// and row 1 as the forward direction.
CombatMatrix combat_play_root_rows(const RootTransform& root) {
    const RigidPose pose = {root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3],
                            root.position[0], root.position[1], root.position[2], root.position[3]};
    return combat_matrix(pose_matrix(pose));
}

// ---- SessionVisibility ----

SessionVisibility::SessionVisibility(CombatPlaySession& session,
                                     std::function<void(std::uint64_t)> registration)
    : session_(session), registration_(std::move(registration)) {
    // Both hooks capture this object's address, so it must stay where it was built;
    // npc_perception_link keeps it behind a shared pointer for that.
    blocking_object = [this](std::uint64_t from, std::uint64_t to) { return visibility(from, to); };
    track_object = [this](std::uint64_t key) { register_target(key); };
}

std::uint64_t SessionVisibility::visibility(std::uint64_t from, std::uint64_t to) const {
    return session_.target_visibility(from, to, 0, false);
}

void SessionVisibility::register_target(std::uint64_t key) const {
    registration_(key);
}

// ---- Registry ----

bool CombatPlaySession::Impl::add_registered(std::uint64_t key, std::int32_t id) {
    // The add fails both for a key already listed and for a full list. Callers tell the two apart
    // with index_of. The registration is recorded only after the list took the key, which keeps
    // the two in step.
    if (!target_list.list.add(key)) return false;
    registrations.push_back({key, id});
    return true;
}

// Node keys are kNpcNodeHandleBase plus the node's index. In a graph of 8 nodes, base + 5 gives
// node 5, while base + 8 gives nothing. Until a perception link has supplied a graph, no key
// counts as a node.
std::optional<std::int32_t> CombatPlaySession::Impl::node_of_key(std::uint64_t key) const {
    if (node_graph == nullptr || key < kNpcNodeHandleBase) return std::nullopt;
    const std::uint64_t index = key - kNpcNodeHandleBase;
    if (index >= static_cast<std::uint64_t>(node_graph->node_count())) return std::nullopt;
    return static_cast<std::int32_t>(index);
}

bool CombatPlaySession::Impl::shielded(std::uint64_t handle) const {
    const std::uint64_t i = find_actor(handle);
    // find_actor reports an unknown handle as an index past the end, so the bounds test must come
    // before the callback is asked.
    return i < handles.size() && config.partner_shielded && config.partner_shielded(i);
}

const TargetVisibility& CombatPlaySession::target_list() const {
    return impl_->target_list;
}

// Registering an actor twice is harmless and silent: the second add fails, but the key is found in
// the list, so the message about full slots is not written.
void CombatPlaySession::register_actor(std::uint64_t actor) {
    Impl& s = *impl_;
    const std::uint64_t key = s.handles.at(actor);
    if (s.add_registered(key, s.actor_object_id(actor))) {
        s.line("0022c650 registered actor " + std::to_string(actor));
    } else if (!s.target_list.list.index_of(key)) {
        s.line("0022c650: the 30 slots are full, actor " + std::to_string(actor) +
               " not registered");
    }
}

void CombatPlaySession::presence_changed(std::uint64_t actor, bool present) {
    if (present) {
        register_actor(actor);
        return;
    }
    unregister_object(impl_->handles.at(actor));
    impl_->line("0022c720 unregistered actor " + std::to_string(actor));
}

// Removes a key from the visibility list and from the registrations, and returns the ID it was
// registered under. Key 0 and unlisted keys give an empty result and change nothing.
std::optional<std::int32_t> CombatPlaySession::unregister_object(std::uint64_t key) {
    Impl& s = *impl_;
    if (key == 0 || !s.target_list.list.index_of(key)) return std::nullopt;
    s.target_list.remove(key);
    // The ID the key was registered under (the resolver keeps actor entries current).
    std::int32_t id = 0;
    for (const AreaObjectEntry& entry : s.registrations)
        if (entry.handle == key) {
            id = entry.object_id;
            break;
        }
    // Erases by key and ID together, using the ID found in the first matching entry.
    std::erase_if(s.registrations, [&](const AreaObjectEntry& entry) {
        return entry.handle == key && entry.object_id == id;
    });
    return id;
}

// Registers a hosted object for outside callers. Actors and nodes are refused with an exception,
// because the session registers those itself. True means newly added; false covers both a
// duplicate and a full list, and only the full list is logged.
bool CombatPlaySession::register_host_object(std::uint64_t key) {
    Impl& s = *impl_;
    if (s.is_actor_handle(key) || s.node_of_key(key))
        combat_play_fail(
            "register_host_object for an actor or a node (their 0022c650 is the session's)");
    // The object must be resolvable now, since its ID is stored with the key and handed back when
    // it is unregistered.
    const std::optional<ListedObject> object = s.listed(key);
    if (!object)
        combat_play_fail("0022c650 for an object that is neither an actor nor a hosted object");
    if (s.target_list.list.index_of(key)) return false;
    if (s.add_registered(key, object->object_id)) {
        s.line("0022c650 registered object " + std::to_string(object->object_id));
        return true;
    }
    s.line("0022c650: the 30 slots are full, object " + std::to_string(object->object_id) +
           " not registered");
    return false;
}

// Applies the same refusal of actors and nodes as registration. False means the key was not
// listed.
bool CombatPlaySession::unregister_host_object(std::uint64_t key) {
    Impl& s = *impl_;
    if (s.is_actor_handle(key) || s.node_of_key(key))
        combat_play_fail(
            "unregister_host_object for an actor or a node (their 0022c720 is the session's)");
    const std::optional<std::int32_t> id = unregister_object(key);
    if (!id) return false;
    s.line("0022c720 unregistered object " + std::to_string(*id));
    return true;
}

// Registers whatever a script names as a target, trying the key as a node, then as an actor, then
// as a hosted object. A key that is none of these raises an exception. This is also the
// registration hook given to SessionVisibility, so targets tracked by the NPC side come through
// here.
void CombatPlaySession::register_script_target(std::uint64_t key) {
    Impl& s = *impl_;
    // Shared by nodes and hosted objects. A key already listed returns first, so a failed add can
    // only mean that the slots are full.
    const auto add = [&](const char* what, std::int32_t id) {
        if (s.target_list.list.index_of(key)) return;
        if (s.add_registered(key, id))
            s.line(std::string("0022c650 registered ") + what + " " + std::to_string(id) +
                   " (a script's SetTarget)");
        else
            s.line(std::string("0022c650: the 30 slots are full, ") + what + " " +
                   std::to_string(id) + " not registered");
    };
    if (const std::optional<std::int32_t> node = s.node_of_key(key)) {
        add("node", static_cast<std::int32_t>(s.node_graph->node(*node).id_word));
        return;
    }
    if (const std::uint64_t i = s.find_actor(key); i < s.handles.size()) {
        if (!s.target_list.list.index_of(key)) register_actor(i);
        return;
    }
    const std::optional<ListedObject> object = s.listed(key);
    if (!object)
        combat_play_fail("0022c650 for an object that is neither an actor nor a hosted GOB");
    add("GOB", object->object_id);
}

// ---- Target visibility ----

VisibilityHost CombatPlaySession::Impl::visibility_host() {
    // Builds the callbacks through which the free target_visibility function reads the session. A
    // handle may stand for a lit flashlight spot, a hosted object or an actor, and the callbacks
    // test in that order, because only what remains can be looked up in the actor world.
    VisibilityHost host;
    host.player_controlled = [this](std::uint64_t h) {
        if (lit_record(h) != nullptr || listed(h)) return false;
        return world.actor(actor_index(h, std::source_location::current())).controller_view()[0] !=
               0;
    };
    host.byte_14 = [this](std::uint64_t h) {
        // A lit spot has no such value, so asking for one is an error; a hosted object simply
        // answers true.
        if (lit_record(h) != nullptr) combat_play_fail("0022cb10 reading the lit spot's +14");
        if (listed(h)) return true;
        return world.actor(actor_index(h, std::source_location::current())).controlled() != 0;
    };
    host.eye_bc = [this](std::uint64_t h) -> CombatPoint {
        // The point a sight line uses: the end of the beam for a lit spot, the position for an
        // object, node 9 for an enabled actor and the centre for a disabled one.
        if (const FlashlightState* spot = lit_record(h)) return spot->beam_end;
        if (const std::optional<ListedObject> object = listed(h)) return object->position;
        const SoloActorSimulation& a = world.actor(actor_index(h, std::source_location::current()));
        if (a.enabled()) return a.node_position(9);
        return a.center_position();
    };
    host.actor_class = [this](std::uint64_t h) {
        if (lit_record(h) != nullptr || listed(h)) return false;
        actor_index(h, std::source_location::current());
        return true;
    };
    // No actor is given a region here, and the region seed raises an exception if it is ever asked
    // for.
    host.actor_region = [](std::uint64_t) { return std::optional<std::uint64_t>(); };
    host.seed_los_region = [](std::uint64_t) {
        combat_play_fail("the LOS provider region seed is not hosted");
    };
    host.smoke_blocker = [this](const CombatPoint& from, const CombatPoint& to) -> std::uint64_t {
        // A session without throws has no smoke, and 0 stands for no blocker.
        return throws ? throws->smoke_blocker(from, to) : 0;
    };
    host.los = [this](const LosServiceRequest& request) {
        // Tested only when a line of sight is requested, so a session without los_world works
        // until a query gets that far.
        if (config.los_world == nullptr)
            combat_play_fail(
                "target visibility needs the level's line of sight (CombatPlayConfig::los_world)");
        return answer_los_request(*config.los_world, request);
    };
    return host;
}

std::uint64_t CombatPlaySession::target_visibility(std::uint64_t from, std::uint64_t to,
                                                   std::int32_t mode, bool flag) {
    Impl& s = *impl_;
    // Built anew for each query and needed only while the call runs. Its callbacks refer to the
    // session's state directly, so they see current positions.
    const VisibilityHost host = s.visibility_host();
    return tovik::target_visibility(s.target_list, from, to, mode, flag, s.frame_counter, host);
}

// ---- Sense view ----

std::optional<NpcSenseObject> CombatPlaySession::sense_object(std::uint64_t h, double) {
    // Builds the view an NPC has of an object. The key is tried as a node, an actor and a hosted
    // object in turn, and an unknown key gives an empty result. The view is a snapshot taken at
    // the call.
    Impl& s = *impl_;
    if (const std::optional<std::int32_t> node = s.node_of_key(h))
        return node_sense_object(static_cast<std::int32_t>(s.node_graph->node(*node).id_word),
                                 s.node_graph->node_position(*node));
    if (const std::uint64_t i = s.find_actor(h); i < s.handles.size()) {
        SoloActorSimulation& a = s.world.actor(i);
        NpcSenseObject v;
        v.id = s.actor_object_id(i);
        v.life_state = a.life_state();
        const std::array<std::uint8_t, 3> root = a.root();
        v.enabled = root[0];
        v.present = root[1];
        v.retired = root[2];
        v.is_actor = 1;
        v.pickupable = a.pickupable();
        v.controlled = a.controlled();
        v.held_item_word = static_cast<std::int32_t>(a.held_item()[1]);
        v.stealth_word = static_cast<std::int32_t>(a.stealth_state().movement_flags);
        // Missing stealth or team callbacks raise an exception instead of leaving default values
        // that an NPC would then act on.
        if (!s.config.stealth_of)
            combat_play_fail(
                "the stealth +44 (00133ab0, model light gather 00373320) is not hosted");
        v.stealth = s.config.stealth_of(i);
        v.position = combat_play_root_rows(a.root_matrix())[3];
        v.world_position = s.combat_actors->node_position(i, 255);
        v.armed = s.two_hands(i) ? 1 : 0;
        v.exposed = v.enabled;
        if (!s.config.team_of) combat_play_fail("teams are not supplied");
        v.team = s.config.team_of(i);
        // Kind 1 marks an actor driven by a player, kind 2 one driven by the AI. The AI branch
        // needs the controller from the perception link, so it fails before that link exists.
        if (s.player_driven(i)) {
            v.controller_kind = 1;
        } else {
            v.controller_kind = 2;
            NpcAiController* controller = s.perception_world && s.perception_world->controllers
                                              ? s.perception_world->controllers(i)
                                              : nullptr;
            if (controller == nullptr) combat_play_fail("an AI actor without its controller");
            v.ai_grounded = controller->component.grounded;
            v.ai_region = controller->component.path.region;
            const std::uint64_t target = controller->perception.target;
            // The target is kept as a handle with the ID it had. If the handle no longer answers
            // to that ID, the target is out of date and is not reported.
            if (target != 0 && object_has_id(target, controller->perception.target_id))
                v.targeting = target;
        }
        // The spot is reported only for a flashlight that exists and is switched on. Its key is
        // kLitSpotIdBase plus the actor index, so actor 3 has base + 3.
        if (const FlashlightState* light =
                i < s.flashlights.size() && s.flashlights[i] ? &*s.flashlights[i] : nullptr;
            light != nullptr && light->on != 0) {
            v.flashlight_spot = kLitSpotIdBase + i;
            v.flashlight_spot_position = light->beam_end;
        }
        // The combat state is the second source for the target: it serves player-driven actors,
        // and AI actors whose perception gave none. The ID test is the same as above.
        if (v.targeting == 0) {
            const ActorCombatState& state = s.combat_world->actor_combat_state(i);
            if (state.target != 0 && object_has_id(state.target, state.target_id))
                v.targeting = state.target;
        }
        return v;
    }
    if (const std::optional<ListedObject> object = s.listed(h)) {
        NpcSenseObject v;
        v.id = object->object_id;
        v.enabled = 1;
        v.present = 1;
        v.position = object->position;
        v.world_position = object->position;
        // A hosted object belongs to no team, and the actor fields keep their defaults.
        v.team = -1;
        return v;
    }
    return std::nullopt;
}

// ---- The perception link ----

std::uint64_t CombatPlaySession::Impl::think_list_actor(const CombatPerceptionWorld& perception,
                                                        const NpcThinkListEntry& entry) const {
    // A think-list entry holds only a pointer to its AI component, so the actor is found by
    // comparing addresses over all controllers that are not a player's. An entry that matches none
    // raises an exception.
    for (std::uint64_t k = 0; k < handles.size(); ++k) {
        if (world.actor(k).is_player()) continue;
        NpcAiController* controller = perception.controllers(k);
        if (controller != nullptr && &controller->component == entry.component) return k;
    }
    combat_play_fail("a think-list entry whose actor the session does not know");
}

// Installs the perception world in the session and returns the link NPC controllers use to see
// through it. The link's callbacks capture the session, so it must outlive the link. Controllers
// and AI system are required; the node graph may be null, in which case no key resolves to a node.
NpcPerceptionLink CombatPlaySession::npc_perception_link(CombatPerceptionWorld world) {
    Impl& s = *impl_;
    if (!world.controllers || world.ai_system == nullptr)
        combat_play_fail("the perception link needs the controllers and the AI system");
    // Copied out before the world is moved into shared storage a few lines below.
    s.node_graph = world.node_graph;
    auto visibility = std::make_shared<SessionVisibility>(
        *this, [this](std::uint64_t key) { register_script_target(key); });
    s.session_visibility = visibility;
    auto shared = std::make_shared<CombatPerceptionWorld>(std::move(world));
    s.perception_world = shared;

    NpcPerceptionLink link;
    // Runs once per request and fills a fresh host with the asking actor's current state. The
    // visibility object and the perception world are held by shared pointer, so they last as long
    // as this callback.
    link.host = [this, visibility, shared](SoloActorSimulation& actor) {
        Impl& i = *impl_;
        const std::uint64_t self = actor.handle();
        const std::uint64_t n = i.actor_index(self, std::source_location::current());
        SoloActorSimulation& a = i.world.actor(n);
        NpcPerceptionHost h;
        h.self = self;
        const std::array<std::uint8_t, 3> root = a.root();
        h.enabled = root[0];
        h.present = root[1];
        h.retired = root[2];
        // The cast yields node index -1.
        h.self_position = i.combat_actors->node_position(n, static_cast<std::int32_t>(0xFFFFFFFF));
        // A disabled actor leaves the head matrix at its default.
        if (a.enabled()) h.head_matrix = a.node_matrix(14);
        h.body_forward = combat_play_root_rows(a.root_matrix())[1];
        h.flash_blind_time = i.throws ? i.throws->actor_entry(n).blindness : 0.0f;
        // Byte 275 (+113) of the status record: while set, the targets'
        // stealth counts for nothing, as it does for the player's picks.
        h.vision_mode = a.status_record().flash_byte;
        h.object = [this](std::uint64_t key) { return sense_object(key, 0.0); };
        h.team_matrix = i.config.team_matrix;
        const bool self_shielded = i.shielded(self);
        for (const NpcThinkListEntry& entry : shared->ai_system->think_list) {
            // Each entry is resolved before the shield tests, so an unknown entry raises an
            // exception even when it would be left out. A shielded actor ends with an empty think
            // list, and other actors do not find shielded ones in theirs.
            const std::uint64_t match = i.think_list_actor(*shared, entry);
            if (self_shielded) continue;
            if (i.shielded(i.handles[match])) continue;
            h.think_list.push_back({i.handles[match], i.actor_object_id(match)});
        }
        h.player = i.handles[i.config.player];
        // Without remote humans the local player is the only one, in the first place. With them
        // all four places are rewritten: for three handles and the answers 0, 2, none, none, the
        // list becomes handle 0, handle 2, 0, 0.
        h.players = {h.player, 0, 0, 0};
        if (i.config.remote_humans) {
            h.multiplayer = 1;
            const std::array<std::optional<std::uint64_t>, 4> humans = i.config.remote_humans();
            for (std::size_t k = 0; k < 4; ++k)
                h.players[k] =
                    humans[k] && *humans[k] < i.handles.size() ? i.handles[*humans[k]] : 0;
        }
        // A plain pointer: the shared pointers in this callback and in the session keep its object
        // alive.
        h.visibility = visibility.get();
        h.player_region = shared->player_region;
        h.region_at = shared->nearest_node;
        h.ignores = [this](std::uint64_t key) { return impl_->shielded(key); };
        return h;
    };
    link.object_by_id = [this](std::int32_t id) { return impl_->handle_of_object_id(id); };
    return link;
}

}  // namespace tovik
