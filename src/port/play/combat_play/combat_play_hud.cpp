// The HUD's view of the combat session: its targets host (found objects,
// controllers, threats and markers), radar blips and callouts.

#include "combat_play.h"
#include "combat_play_impl.h"
#include "heading_rotation.h"
#include "npc_node_graph.h"
#include "pose_matrix.h"

namespace tovik {

// Actors take precedence over path nodes with the same ID. A node's handle is the base plus its
// index, so node 3 gives kNpcNodeHandleBase + 3; the node search is linear.
std::uint64_t CombatPlaySession::Impl::handle_of_object_id(std::int32_t id) const {
    if (const std::uint64_t actor = actor_of(id); actor != 0) return actor;
    if (node_graph != nullptr)
        for (std::int32_t n = 0; n < node_graph->node_count(); ++n)
            if (static_cast<std::int32_t>(node_graph->node(n).id_word) == id)
                return kNpcNodeHandleBase + static_cast<std::uint64_t>(n);
    return 0;
}

RootBytes CombatPlaySession::Impl::root_of(std::uint64_t handle) const {
    // Nodes and lit spots have no actor behind them, so they get fixed bytes. The zero second byte
    // also keeps hud_callout_object from treating them as live actors.
    if (node_of_key(handle) || lit_record(handle) != nullptr) return {1, 0, 0};
    if (const std::optional<ListedObject> object = listed(handle)) return object->root;
    return world.actor(actor_index(handle, std::source_location::current())).root();
}

HudTargets& CombatPlaySession::hud_targets() {
    return impl_->hud_state;
}

VisibilityHost CombatPlaySession::visibility_host() {
    return impl_->visibility_host();
}

// Gives the aim value of an actor whose current target is a controlled player, and nothing in
// other cases.
std::optional<float> CombatPlaySession::threat_progress(std::uint64_t handle) {
    Impl& s = *impl_;
    const std::uint64_t a = s.actor_index(handle, std::source_location::current());
    const ActorCombatState& state = s.combat_world->actor_combat_state(a);
    // The ID is checked along with the handle, so a stored handle that now names an object with
    // another ID yields no threat.
    if (state.target == 0 || !object_has_id(state.target, state.target_id)) return std::nullopt;
    // find_actor returns handles.size() when there is no match, hence the range test before the
    // index is used.
    const std::uint64_t t = s.find_actor(state.target);
    if (t >= s.handles.size()) return std::nullopt;
    const SoloActorSimulation& target = s.world.actor(t);
    if (target.controller_view()[0] == 0 || target.controlled() == 0) return std::nullopt;
    return state.aim;
}

// Builds the callbacks through which the HUD targets query the session. They capture the session's
// pointer, so the host must not outlive it.
HudTargetsHost CombatPlaySession::hud_host() {
    Impl& s = *impl_;
    HudTargetsHost host;
    // Nodes, listed objects and lit spots have no actor index, so the callbacks below rule them
    // out before asking for one.
    const auto not_actor = [this](std::uint64_t h) {
        const Impl& i = *impl_;
        return i.node_of_key(h).has_value() || i.listed(h).has_value() || i.is_spot_key(h);
    };
    host.find = [this](std::int32_t id) { return impl_->handle_of_object_id(id); };
    host.object_id = [this](std::uint64_t h) {
        const Impl& i = *impl_;
        if (const std::optional<std::int32_t> node = i.node_of_key(h))
            return static_cast<std::int32_t>(i.node_graph->node(*node).id_word);
        return i.object_id(h);
    };
    host.has_controller = [this, not_actor](std::uint64_t h) {
        if (not_actor(h)) return false;
        impl_->actor_index(h, std::source_location::current());
        return true;
    };
    host.player_controlled = [this, not_actor](std::uint64_t h) {
        if (not_actor(h)) return false;
        const Impl& i = *impl_;
        const std::uint64_t a = i.actor_index(h, std::source_location::current());
        // With agents_as_players set, agents count as player controlled even when their first
        // controller byte is zero.
        return i.world.actor(a).controller_view()[0] != 0 ||
               (i.config.agents_as_players && i.world.is_agent(a));
    };
    host.root_bytes = [this](std::uint64_t h) { return impl_->root_of(h); };
    host.kind_c4 = [this](std::uint64_t h) -> std::uint8_t {
        const Impl& i = *impl_;
        if (i.node_of_key(h)) return 0;
        // Lit-spot handles take one value per actor: with 4 actors they run from kLitSpotIdBase to
        // kLitSpotIdBase + 3. A real actor handle within that range is still treated as an actor.
        if (!i.is_actor_handle(h) && h >= kLitSpotIdBase && h < kLitSpotIdBase + i.handles.size())
            return 0;
        return kind_c4(h);
    };
    host.enemy = [this](std::uint64_t a, std::uint64_t b) { return enemy(a, b); };
    // The configured player is an index, while the host works with handles.
    host.player = s.handles[s.config.player];
    host.blocker = [this](std::uint64_t h) {
        return target_visibility(impl_->handles[impl_->config.player], h, 0, false);
    };
    host.threat_progress = [this](std::uint64_t h) { return threat_progress(h); };
    // The marker's first and third words: the event's kind (0 add, 1
    // remove, 2 update) and the tracked object's ID.
    if (s.config.target_marker)
        host.marker_sink = [this](const HudTargetMarker& marker) {
            impl_->config.target_marker(static_cast<std::int32_t>(marker.kind), marker.id);
        };
    // Outside end_frame the changes are the targeting stage's and the
    // scripts' blips; end_frame sends its own to hud_sprites.
    host.sprite_sink = [this](const HudSpriteEvent& event) {
        impl_->frame.targeting_sprites.push_back(event);
    };
    return host;
}

std::optional<HudBlipObject> CombatPlaySession::hud_blip_object(std::int32_t object_id) {
    Impl& s = *impl_;
    const std::uint64_t h = s.handle_of_object_id(object_id);
    if (h == 0) return std::nullopt;
    HudBlipObject blip;
    if (const std::optional<std::int32_t> node = s.node_of_key(h)) {
        const NpcPathNode& n = s.node_graph->node(*node);
        const std::array<std::array<float, 4>, 3> rows = heading_rotation(n.yaw);
        blip.point = s.node_graph->node_position(*node);
        // A node turns by its yaw alone, and its position fills the last row. The axis stays zero
        // for nodes.
        blip.transform = {rows[0], rows[1], rows[2], blip.point};
        return blip;
    }
    SoloActorSimulation& a = s.world.actor(s.actor_index(h, std::source_location::current()));
    blip.point = a.world_transform();
    blip.transform = combat_play_root_rows(a.root_matrix());
    // For an actor the axis is the second row of its root transform.
    blip.axis = blip.transform[1];
    return blip;
}

std::optional<HudCalloutObject> CombatPlaySession::hud_callout_object(std::int32_t object_id) {
    Impl& s = *impl_;
    const std::uint64_t h = s.handle_of_object_id(object_id);
    if (h == 0) return std::nullopt;
    HudCalloutObject callout;
    callout.root = s.root_of(h);
    if (s.node_of_key(h)) return callout;
    // Point and state are filled only when the first two root bytes are set and the third is
    // clear: 1, 1, 0 qualifies, while 1, 1, 1 returns the root bytes with the other fields at
    // their defaults.
    if (callout.root[0] != 0 && callout.root[1] != 0 && callout.root[2] == 0) {
        SoloActorSimulation& a = s.world.actor(s.actor_index(h, std::source_location::current()));
        callout.point = a.world_transform();
        callout.state = a.life_state();
    }
    return callout;
}

const CalloutAgent& CombatPlaySession::callout_agent() const { return impl_->config.callout_agent; }

// Uses the host's default sprite sink, so the changes land in targeting_sprites. When called
// between frames, they stay in the session and leave with the next end_frame.
bool CombatPlaySession::set_radar_blip(std::int32_t object_id, bool on) {
    const HudTargetsHost host = hud_host();
    if (on) return impl_->hud_state.add(object_id, true, host);
    return impl_->hud_state.remove(object_id, false, host);
}

}  // namespace tovik
