#include "actor_world_script_npcs.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "actor_bounds.h"
#include "actor_world.h"
#include "host_slot.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_conversions.h"
#include "npc_follow.h"
#include "npc_host_services.h"
#include "npc_modes.h"
#include "npc_search.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

constexpr const char* kScriptNpcsBundle = "ActorWorldScriptNpcs";
constexpr const char* kPathStandin = "cNetPlayer stand-in has no NPC path method";

[[noreturn]] void script_npcs_fail(const std::string& text) {
    throw std::runtime_error(text);
}

std::string script_npc_text(std::uint32_t npc, const char* what) {
    return "Script NPCs: NPC " + std::to_string(npc) + what;
}

void refuse_standin(const NpcAiController& controller, const char* text = kPathStandin) {
    if (controller.standin != 0) script_npcs_fail(text);
}

// The position of an actor for distances: skeleton node 5 while the actor
// is enabled, its working position otherwise.
std::array<float, 4> distance_position(const SoloActorSimulation& sim) {
    return sim.enabled() ? sim.node_position(5) : sim.current_position();
}

// No square root is taken and the fourth component is left out, so limits compared with the result
// must be squared as well: points 300 and 400 apart on two axes give 250000, not 500.
float player_squared_distance(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Truncates toward zero, so 12.9 becomes 12. The range test has to come first because C++ leaves
// the conversion of an out-of-range float undefined. The upper bound is 2^32 itself and is
// excluded; 4294967295 has no exact float and would round to the same value. NaN and infinities
// fail the isfinite test.
std::uint32_t npc_radius_word(float radius) {
    if (!std::isfinite(radius) || radius < 0.0f || radius >= 4294967296.0f) {
        script_npcs_fail("NPC radius message: float outside the proven unsigned conversion domain");
    }
    return static_cast<std::uint32_t>(radius);
}

// ---- Construction and the table ----

ActorWorldScriptNpcs::ActorWorldScriptNpcs(ActorWorld& world, NpcAiSystem& ai_system,
                                           std::uint64_t player_actor)
    : world_(world), ai_system_(ai_system), player_actor_(player_actor) {
    // The index is compared with the size before the actor is fetched, as the short-circuit
    // requires. Later methods use player_actor_ without testing it again, so this check carries
    // them all.
    if (player_actor >= world.size() || !world.actor(player_actor).is_player()) {
        script_npcs_fail(
            "Script NPCs: the player actor is not a player-controlled actor of the world");
    }
}

ActorWorldScriptNpcs::~ActorWorldScriptNpcs() = default;

// The table keeps a plain pointer to the controller and does not own it, so the controller must
// outlive its entry or be swapped through replace_controller. Both the index test and the player
// test run before the table is touched; a refused NPC leaves no entry behind.
void ActorWorldScriptNpcs::add(std::uint32_t npc, std::uint64_t actor,
                               NpcAiController& controller) {
    if (actor >= world_.size() || world_.actor(actor).is_player()) {
        script_npcs_fail(script_npc_text(npc, " is not an AI actor of the world"));
    }
    if (entries_.contains(npc)) script_npcs_fail(script_npc_text(npc, " added twice"));
    // The entry is stored before the connecting calls below, so code they reach can already find
    // the NPC by its number. The reference is to the stored entry, not to a temporary.
    const Entry& entry = entries_.emplace(npc, Entry{actor, &controller}).first->second;
    if (mission_host_ != nullptr) connect_one(npc, entry);
    if (link_net) install_link_receiver(npc, entry);
}

void ActorWorldScriptNpcs::remove(std::uint32_t npc) {
    if (entries_.erase(npc) == 0) script_npcs_fail(script_npc_text(npc, " removed but not added"));
}

// The NPC keeps its actor key and gets another controller. An unknown number throws from at(). The
// player test comes before the assignment, so a refusal leaves the old pointer in place, and the
// script connection is made again because it was made with the earlier controller.
void ActorWorldScriptNpcs::replace_controller(std::uint32_t npc, NpcAiController* controller) {
    Entry& entry = entries_.at(npc);
    if (world_.actor(entry.actor).is_player()) {
        script_npcs_fail(script_npc_text(npc, " was not rebuilt as an AI actor"));
    }
    entry.controller = controller;
    if (mission_host_ != nullptr) connect_one(npc, entry);
}

// The soft lookup: null for an unknown number, with no question about deletion. registered_actor,
// component, position and interact_bounds go through it, so a deleted actor is not refused there
// as it is by npc_entry.
const ActorWorldScriptNpcs::Entry* ActorWorldScriptNpcs::find_entry(std::uint32_t npc) const {
    const auto found = entries_.find(npc);
    return found == entries_.end() ? nullptr : &found->second;
}

// The strict lookup used by the commands. script_npcs_fail does not return, so the pointer is
// known to be non-null at the end. The result refers into the table; code that may change the
// table during its work must copy the entry first, as reset_step does.
const ActorWorldScriptNpcs::Entry& ActorWorldScriptNpcs::npc_entry(std::uint32_t npc) const {
    const Entry* entry = find_entry(npc);
    if (entry == nullptr) script_npcs_fail(script_npc_text(npc, " is not hosted"));
    if (world_.deleted(entry->actor)) {
        script_npcs_fail(script_npc_text(
            npc, " was deleted (0040bf50 -> 001b57c0): a native on freed memory is not hosted"));
    }
    return *entry;
}

std::uint64_t ActorWorldScriptNpcs::actor_key(std::uint32_t npc) const {
    return npc_entry(npc).actor;
}

std::optional<std::uint64_t> ActorWorldScriptNpcs::registered_actor(std::uint32_t npc) const {
    const Entry* entry = find_entry(npc);
    if (entry == nullptr) return std::nullopt;
    return entry->actor;
}

NpcAiController& ActorWorldScriptNpcs::controller_of(std::uint32_t npc) const {
    return *npc_entry(npc).controller;
}

// Gathers the entry, the simulation and the controller in one strict lookup. The pointers are
// borrowed and good for the length of one command: a removal or a reset in between would leave
// them stale.
ActorWorldScriptNpcs::Looked ActorWorldScriptNpcs::look_up(std::uint32_t npc) const {
    const Entry& entry = npc_entry(npc);
    return Looked{&entry, &world_.actor(entry.actor), entry.controller};
}

// ---- Players, handles and identities ----

float ActorWorldScriptNpcs::closest_player_distance_of(std::uint64_t actor) const {
    // Without a network callback the local player takes slot 0 and the other three stay empty, so
    // both kinds of game run the same scan. The vector keeps four places whatever is filled, which
    // leaves each player at the index of its slot; only filled slots are marked present.
    PlayerSlots slots{player_actor_, std::nullopt, std::nullopt, std::nullopt};
    if (network_players) slots = network_players();
    std::vector<NpcPlayerSlot> scanned(4);
    for (std::size_t i = 0; i < 4; ++i) {
        if (!slots[i]) continue;
        const std::array<float, 4> at = distance_position(world_.actor(*slots[i]));
        scanned[i].position = {at[0], at[1], at[2]};
        scanned[i].present = 1;
    }
    return scan_player_slots(distance_position(world_.actor(actor)), scanned);
}

// Picks the nearest player by squared distance. The limit 1e8 is therefore 10000 units: a player
// 12000 away gives 1.44e8 and is passed over. With players 300 away in slot 1 and 200 away in slot
// 3, 90000 is taken first and then beaten by 40000, so the answer is 3. The strict comparison
// keeps the lower slot on a tie. Without a network callback the answer is 0.
std::int32_t ActorWorldScriptNpcs::closest_player_slot(std::uint64_t actor) const {
    if (!network_players) return 0;
    const PlayerSlots slots = network_players();
    const std::array<float, 4> from = distance_position(world_.actor(actor));
    std::optional<std::int32_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!slots[i]) continue;
        const float d = player_squared_distance(from, distance_position(world_.actor(*slots[i])));
        if (d < 1e8f && (!best || d < best_distance)) {
            best = static_cast<std::int32_t>(i);
            best_distance = d;
        }
    }
    if (best) return *best;
    // With no player inside the limit the local player's own slot is the answer, however far away
    // that player is. If the local player holds no slot either, there is no number to return and
    // the call throws.
    for (std::size_t i = 0; i < 4; ++i) {
        if (slots[i] && *slots[i] == player_actor_) return static_cast<std::int32_t>(i);
    }
    script_npcs_fail("Script NPCs: 003ce850 found no player and the local player has no slot");
}

// An empty number stands for the local player, the same convention that Target objects of kind 0
// follow. For an NPC the strict lookup runs first, so a deleted actor throws before its handle is
// read.
std::uint64_t ActorWorldScriptNpcs::actor_handle(std::optional<std::uint32_t> npc) const {
    const std::uint64_t actor = npc ? npc_entry(*npc).actor : player_actor_;
    return world_.actor(actor).handle();
}

// An unset callback and a GOB the callback does not know end in the same exception. The name is
// the script command and is used only to begin the message.
std::uint64_t ActorWorldScriptNpcs::gob_handle_or_fail(std::uint32_t gob,
                                                       const std::string& name) const {
    const std::optional<std::uint64_t> handle = gob_handle_ ? gob_handle_(gob) : std::nullopt;
    if (!handle) {
        script_npcs_fail(name + " of a GOB the world does not host: " + std::to_string(gob));
    }
    return *handle;
}

// Turns a target into the 64-bit handle that the controller works with here: kind 0 is an actor,
// or the player when no number is given, kind 1 a node and kind 2 a GOB. Node keys are asked of
// the commanding NPC's controller, which is why npc is needed at all. Grenade targets number their
// kinds one higher.
std::uint64_t ActorWorldScriptNpcs::handle_of(std::uint32_t npc, const Target& object,
                                              const std::string& name) const {
    switch (object.kind) {
        case 0:
            return actor_handle(object.actor);
        case 1:
            return look_up(npc).controller->node_key(object.node);
        case 2:
            return gob_handle_or_fail(object.object, name);
        default:
            throw std::logic_error("AiObject kind");
    }
}

// The counterpart of handle_of for messages: a 32-bit identity instead of a local handle. A node
// is named by its group and a GOB by its number.
std::uint32_t ActorWorldScriptNpcs::owner_of(std::uint32_t npc, const Target& object) const {
    switch (object.kind) {
        case 1:
            return static_cast<std::uint32_t>(look_up(npc).controller->node_group(object.node));
        case 2:
            return object.object;
        case 0: {
            const std::uint64_t actor =
                object.actor ? npc_entry(*object.actor).actor : player_actor_;
            if (network_key_of) {
                const std::uint32_t key = network_key_of(actor);
                if (key != 0) return key;
            }
            if (object.actor && npc_entry(*object.actor).controller->standin == 0) {
                return *object.actor;
            }
            script_npcs_fail("NPC awareness owner request has no live human GOBJ identity");
        }
        default:
            throw std::logic_error("AiObject kind");
    }
}

// Without a mission host the answer is empty, and an empty optional equals no number. move_to_gobj
// and carry_body_to_node rely on this: their comparison is then false for each number they are
// given.
std::optional<std::uint32_t> ActorWorldScriptNpcs::local_player_id() const {
    if (mission_host_ == nullptr) return std::nullopt;
    return mission_host_->objects.player_id;
}

// The order matters: the callback is tested before it is called, and it may still answer null. The
// weapon commands use this as their condition for answering false.
bool ActorWorldScriptNpcs::has_inventory(const NpcAiController& controller) const {
    return controller.combat_link.inventory && controller.combat_link.weapon_database != nullptr &&
           controller.combat_link.inventory() != nullptr;
}

// Stricter than has_inventory: a look request applied here also needs the perception link and the
// aim block.
bool ActorWorldScriptNpcs::has_look_links(const NpcAiController& controller) const {
    return controller.perception_link != nullptr && has_inventory(controller) &&
           static_cast<bool>(controller.combat_link.aim_block);
}

// ---- The network gate ----

ActorWorldScriptNpcs::Gate ActorWorldScriptNpcs::path_gate(const NpcAiController& controller,
                                                           const char* absent) const {
    // Works out where a command goes. Offline, or for an NPC that is not remote, it is applied
    // here and not sent. A host commanding a remote NPC does both. A client commanding a remote
    // NPC only sends. A missing sender throws here, so the caller has not yet applied its command
    // when that happens.
    const bool n = network_game != 0;
    const bool r = controller.remote != 0;
    if (n && r && !path_sender) script_npcs_fail(absent);
    return Gate{!(r && n && hosting == 0), n && r};
}

// Tests the network and remote flags itself, so a call without gate.send would do nothing. The
// meaning of the two words depends on the type: floats travel as their bits and signed numbers as
// a plain cast, and the receiving end has to undo the same conversion.
void ActorWorldScriptNpcs::send_path(const Looked& l, std::uint8_t type, std::uint32_t a,
                                     std::uint32_t b) const {
    if (network_game == 0 || l.controller->remote == 0) return;
    if (!path_sender) script_npcs_fail("cNetNPC path method: mode-8 sender is absent");
    path_sender(l.entry->actor, type, 8, a, b);
}

// Differs from path_gate in not asking about hosting: a remote NPC is finished here even on the
// host, and the caller's local part runs only for the others. True means that nothing is left to
// do, not that a message went out; a remote NPC outside a network game answers true with nothing
// sent.
bool ActorWorldScriptNpcs::sent_to_driver(const Looked& l, const char* absent, std::uint8_t type,
                                          std::uint32_t a, std::uint32_t b) const {
    if (l.controller->remote == 0) return false;
    if (network_game != 0) {
        if (!path_sender) script_npcs_fail(absent);
        path_sender(l.entry->actor, type, 8, a, b);
    }
    return true;
}

// Offline the change is simply applied. In a network game a host sends with 4 and then applies,
// and for a remote NPC sends again with 8. A client applies the change to its own NPC without
// sending, but for a remote NPC sends with 8 and applies nothing. The sender is required in all of
// these network cases, and it is tested before anything changes.
void ActorWorldScriptNpcs::radius_method(const Looked& l, std::uint8_t type, std::uint32_t word,
                                         const char* absent, const std::function<void()>& apply) {
    if (network_game == 0) {
        apply();
        return;
    }
    if (!npc_message_sender) script_npcs_fail(absent);
    const bool remote = l.controller->remote != 0;
    if (hosting != 0) {
        npc_message_sender(l.entry->actor, type, 4, word);
        apply();
    } else if (!remote) {
        apply();
    }
    if (remote) npc_message_sender(l.entry->actor, type, 8, word);
}

// ---- The operations ----

NpcAiComponent* ActorWorldScriptNpcs::component(std::uint32_t npc) {
    // An unknown number gives null here, not an exception. The pointer leads into the controller,
    // so it must not be kept past a reset or a replaced controller.
    const Entry* entry = find_entry(npc);
    return entry == nullptr ? nullptr : &entry->controller->component;
}

MissionScriptNpcs::RouteNodes ActorWorldScriptNpcs::route_nodes(std::uint32_t npc) {
    // Only a remote NPC has its route read from remote_state, and the last field is then set to
    // true. For the others a default RouteNodes is returned.
    const NpcAiController& c = *npc_entry(npc).controller;
    if (c.remote == 0) return {};
    return RouteNodes{c.remote_state.node, c.remote_state.next_node,
                      c.remote_state.destination_node, true};
}

void ActorWorldScriptNpcs::activate_actor(std::uint32_t npc) {
    world_.activate(npc_entry(npc).actor);
}

void ActorWorldScriptNpcs::activate_for(std::uint32_t npc, std::optional<std::uint32_t> player) {
    // With a sender the activation is handed over whole and the world is not touched here. The
    // player argument matters only on that path.
    const std::uint64_t actor = npc_entry(npc).actor;
    if (activate_sender) {
        activate_sender(actor, player);
    } else {
        world_.activate(actor);
    }
}

bool ActorWorldScriptNpcs::activate(std::uint32_t npc) {
    // Works through the controller, while activate_actor and activate_for go to the world's own
    // activation. deactivate and deactivate_actor are split in the same way, so the members of
    // each pair are not interchangeable.
    const Looked l = look_up(npc);
    l.controller->activated(*l.sim);
    return true;
}

void ActorWorldScriptNpcs::deactivate_for_all_players(std::uint32_t npc) {
    // The controller is deactivated here first; the global hook, if there is one, then receives
    // the actor key.
    const Looked l = look_up(npc);
    l.controller->deactivate_anonymous(*l.sim);
    if (deactivate_global) deactivate_global(l.entry->actor);
}

bool ActorWorldScriptNpcs::deactivate(std::uint32_t npc) {
    const Looked l = look_up(npc);
    l.controller->deactivate(*l.sim);
    return true;
}

// The step writes into a local variable by reference, so the wrapper has to run it before
// returning and must not keep it. If the wrapper does not run it, the answer stays false.
bool ActorWorldScriptNpcs::reset_npc(std::uint32_t npc) {
    bool result = false;
    const std::function<void()> step = [this, npc, &result] { result = reset_step(npc); };
    if (reset_wrapper_) {
        reset_wrapper_(step);
    } else {
        step();
    }
    return result;
}

// Makes the callback that the reset host must call once while it rebuilds the NPC. Actor and
// controller are captured by value, so it still acts on the old controller if the table changes
// meanwhile. The flag is captured by reference and belongs to reset_step, so the callback must not
// outlive that call. It is set after the deactivation, so an exception from there leaves it false.
std::function<void()> ActorWorldScriptNpcs::deactivate_once(const Entry& entry, bool& deactivated) {
    return [this, actor = entry.actor, controller = entry.controller, &deactivated] {
        if (deactivated) script_npcs_fail("Script NPCs: reset deactivated twice");
        controller->deactivate(world_.actor(actor));
        deactivated = true;
    };
}

bool ActorWorldScriptNpcs::reset_step(std::uint32_t npc) {
    // A copy, not a reference: the table entry is overwritten further down while the old actor key
    // is still needed for the comparison.
    const Entry entry = npc_entry(npc);
    // A generator-spawned NPC is rebuilt by its generator, never by a script.
    if (entry.controller->loaded_with_level == 0) return true;
    // Without a reset host the answer is false and the NPC has not been deactivated or changed.
    if (!reset_host_) return false;
    bool deactivated = false;
    const ResetActor built = reset_host_(npc, entry.actor, deactivate_once(entry, deactivated));
    // The host's contract is exactly one deactivation. None is caught here; a second one throws
    // inside the callback itself.
    if (!deactivated) script_npcs_fail("Script NPCs: reset omitted controller deactivation");
    // The rebuilt NPC must have a controller and sit at the same actor key, because other holders
    // of that key are not told of a change. The null and key tests come before the world is asked
    // about the actor.
    if (built.controller == nullptr || built.actor != entry.actor ||
        world_.actor(built.actor).is_player()) {
        script_npcs_fail("Script NPCs: the reset host of NPC " + std::to_string(npc) +
                         " built no AI actor in place");
    }
    // The entry is looked up again after the host's call instead of being held across it. It is
    // overwritten before the mission host reattaches the script, so lookups made during that step
    // already find the new controller; the connection is made last.
    Entry& stored = entries_.at(npc);
    stored = Entry{built.actor, built.controller};
    if (mission_host_ != nullptr) {
        mission_host_->reattach_npc_script(npc);
        connect_one(npc, stored);
    }
    return true;
}

bool ActorWorldScriptNpcs::deactivate_actor(std::uint32_t npc) {
    world_.deactivate(npc_entry(npc).actor, true);
    return true;
}

void ActorWorldScriptNpcs::activate_by_radius(std::uint32_t npc, float radius) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    // The conversion runs only in a network game, so offline a radius outside its range, such as a
    // negative one, is not refused here. With 300.7 the message carries 300, while the local call
    // below still gets 300.7.
    const std::uint32_t word = network_game != 0 ? npc_radius_word(radius) : 0;
    const std::uint64_t actor = l.entry->actor;
    radius_method(l, 0x33, word, "ActivateByRadius: unhosted cNetNPCMsgs sender", [&] {
        // The distance is handed over as a function and measured when the controller asks for it.
        // That inner function holds this object and the actor key by value and no local by
        // reference, so it stays usable after this method returns, as long as this object lives.
        l.controller->activate_by_radius(radius, [this, actor]() -> std::optional<float> {
            return closest_player_distance_of(actor);
        });
    });
}

void ActorWorldScriptNpcs::set_not_gasable(std::uint32_t npc, bool on) {
    const Looked l = look_up(npc);
    // The controller's flag alone would leave the actor gasable: the gas reads
    // the actor's script flag 1, so both change together.
    l.controller->set_not_gasable(on);
    l.sim->post_script_message(1, on ? 1 : 0, 0);
}

bool ActorWorldScriptNpcs::set_team(std::uint32_t npc, std::int32_t team) {
    const Looked l = look_up(npc);
    const NpcAiController& c = *l.controller;
    if (network_game != 0 && c.remote != 0 && c.standin == 0) {
        if (!npc_message_sender) script_npcs_fail("SetTeam: unhosted cNetNPCMsgs sender");
        npc_message_sender(l.entry->actor, 0x24, 8, static_cast<std::uint32_t>(team));
        if (hosting == 0) return true;
    }
    ::tovik::set_team(l.controller->component, team);
    // Runs after the component has the new team, and only in a network game. For a remote NPC on
    // the host this comes in addition to the message above.
    if (network_game != 0 && team_sender) team_sender(l.entry->actor, team);
    return true;
}

bool ActorWorldScriptNpcs::set_skill(std::uint32_t npc, float skill) {
    // No split by network state here: the skill is set on this side for remote NPCs as well, and
    // the sender is called whenever it is set, even outside a network game.
    const Looked l = look_up(npc);
    ::tovik::set_skill(l.controller->component, skill);
    if (skill_sender) skill_sender(l.entry->actor, skill);
    return true;
}

bool ActorWorldScriptNpcs::owner_method(std::uint32_t npc, std::uint8_t selector, std::uint32_t a,
                                        std::uint32_t b) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    if (c.standin != 0) script_npcs_fail("002d63e0: cNetPlayer has no NPC owner method");
    const bool n = network_game != 0;
    const bool r = c.remote != 0;
    // The one-word sender can replace path_sender only when the second word is zero. Selector 12
    // with a nonzero b is therefore refused at this point, before the controller has been asked to
    // do anything.
    if (n && r && !path_sender && (!npc_message_sender || (selector == 12 && b != 0))) {
        script_npcs_fail(
            "cNetNPC owner method: mode-8 sender for its second payload word is absent");
    }
    const bool local = !(r && n && hosting == 0);
    // The controller is called in all cases and told through the third argument whether to act
    // locally. It answers with the message to send, if there is one; the words sent below come
    // from that answer, not from a and b. Offline, or for an NPC that is not remote, the message
    // is dropped.
    const auto message = c.owner_method(selector, static_cast<std::int32_t>(a), local ? 1 : 0,
                                        static_cast<std::int32_t>(b));
    if (!n || !r || !message) return true;
    const auto wa = static_cast<std::uint32_t>(message->a);
    const auto wb = static_cast<std::uint32_t>(message->b);
    if (path_sender) {
        path_sender(l.entry->actor, selector, 8, wa, wb);
    } else if (wb == 0 && npc_message_sender) {
        npc_message_sender(l.entry->actor, selector, 8, wa);
    } else {
        script_npcs_fail("cNetNPC owner method: signed priority send is unhosted");
    }
    return true;
}

float ActorWorldScriptNpcs::closest_player_distance(std::uint32_t npc) {
    return closest_player_distance_of(npc_entry(npc).actor);
}

NpcAiSystem* ActorWorldScriptNpcs::ai_system(std::uint32_t npc) {
    // Called for its check alone: an unknown or deleted NPC throws. All NPCs of this table share
    // the one system.
    npc_entry(npc);
    return &ai_system_;
}

bool ActorWorldScriptNpcs::add_awareness_of_key(std::uint32_t npc,
                                                std::optional<std::uint32_t> other,
                                                std::uint32_t gob) {
    // The caller's GOB number is not used; the identity for the message comes from owner_of, which
    // prefers the network key.
    static_cast<void>(gob);
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    // This answer comes before the gate, so an NPC without perception gives false even where a
    // missing sender would have thrown.
    if (l.controller->perception_link == nullptr) return false;
    const Gate gate = path_gate(*l.controller, "cNetNPC AddAwareness: mode-8 sender is absent");
    const std::uint64_t handle = actor_handle(other);
    if (gate.local) l.controller->script_add_awareness(*l.sim, handle);
    // The local call above takes the 64-bit handle, the message the 32-bit identity. In the
    // Target, kind 0 reads only the actor number; -1 and 0 merely fill the node and object places.
    if (gate.send) send_path(l, 3, owner_of(npc, Target{0, other, -1, 0}), 0);
    return true;
}

bool ActorWorldScriptNpcs::add_awareness_of_players(std::uint32_t npc) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    if (l.controller->perception_link == nullptr) return false;
    const Gate gate =
        path_gate(*l.controller, "cNetNPC AddAwarenessOfPlayers: mode-8 sender is absent");
    if (gate.local) l.controller->script_add_awareness_of_players(*l.sim);
    if (gate.send) send_path(l, 4, 0, 0);
    return true;
}

bool ActorWorldScriptNpcs::add_awareness_of_node(std::uint32_t npc, std::int32_t node) {
    const Looked l = look_up(npc);
    const auto group = static_cast<std::uint32_t>(l.controller->node_group(node));
    refuse_standin(*l.controller);
    if (l.controller->perception_link == nullptr) return false;
    const Gate gate = path_gate(*l.controller, "cNetNPC AddAwareness: mode-8 sender is absent");
    if (gate.local) l.controller->script_add_awareness_node(*l.sim, node);
    if (gate.send) send_path(l, 3, group, 0);
    return true;
}

bool ActorWorldScriptNpcs::add_awareness_of_gob(std::uint32_t npc, std::uint32_t gob) {
    const Looked l = look_up(npc);
    // Resolved ahead of the other tests, so an unhosted GOB throws even for an NPC that has no
    // perception link, where the answer would otherwise be false.
    const std::uint64_t handle = gob_handle_or_fail(gob, "AddAwareness");
    refuse_standin(*l.controller);
    if (l.controller->perception_link == nullptr) return false;
    const Gate gate = path_gate(*l.controller, "cNetNPC AddAwareness: mode-8 sender is absent");
    if (gate.local) l.controller->script_add_awareness(*l.sim, handle);
    if (gate.send) send_path(l, 3, gob, 0);
    return true;
}

bool ActorWorldScriptNpcs::set_target_key(std::uint32_t npc, std::optional<std::uint32_t> other) {
    const Looked l = look_up(npc);
    // The target commands have no network gate: this one, its node and GOB forms and clear_target
    // act on the controller here, for a remote NPC too, and send nothing.
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_set_target(*l.sim, actor_handle(other));
    return true;
}

bool ActorWorldScriptNpcs::set_target_node(std::uint32_t npc, std::int32_t node) {
    const Looked l = look_up(npc);
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_set_target_node(*l.sim, node);
    return true;
}

bool ActorWorldScriptNpcs::set_target_gob(std::uint32_t npc, std::uint32_t gob) {
    const Looked l = look_up(npc);
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_set_target(*l.sim, gob_handle_or_fail(gob, "SetTarget"));
    return true;
}

bool ActorWorldScriptNpcs::set_grenade_target(std::uint32_t npc, const Target& target) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    if (c.remote != 0 && c.standin == 0) {
        if (target.kind == 0) {
            script_npcs_fail("002d3040: null grenade target dereferenced for GOBJ +c");
        }
        if (network_game != 0) {
            if (!path_sender) script_npcs_fail("SetGrenadeTarget: owner sender absent");
            // The grenade kinds (1 actor, 2 node, 3 GOB) as a script object.
            const Target object{target.kind - 1, target.actor, target.node, target.object};
            // Grenade kind 2, a node, has become object kind 1 here, for which owner_of answers
            // the node's group.
            path_sender(l.entry->actor, 30, 8, owner_of(npc, object), 4);
        }
        return true;
    }
    if (c.perception_link == nullptr) return false;
    switch (target.kind) {
        case 1:
            c.script_set_grenade_target(*l.sim, actor_handle(target.actor));
            break;
        case 2:
            c.script_set_grenade_target_node(*l.sim, target.node);
            break;
        case 3:
            c.script_set_grenade_target(*l.sim,
                                        gob_handle_or_fail(target.object, "SetGrenadeTarget"));
            break;
        default:
            // Kind 0 reaches this branch for an NPC handled here. Handle 0 is the same value that
            // clear_target passes.
            c.script_set_grenade_target(*l.sim, 0);
            break;
    }
    return true;
}

bool ActorWorldScriptNpcs::deactivate_for(std::uint32_t npc, const Target& target) {
    const Looked l = look_up(npc);
    std::optional<std::uint32_t> identity;
    bool flag = false;
    // An identity is worked out only in a network game and only while the radius flag is clear.
    // Otherwise deactivate_with gets an empty identity and false, and owner_of, which can throw,
    // is not called.
    if ((l.controller->component.ai_flags & kNpcRadiusSet) == 0 && network_game != 0) {
        switch (target.kind) {
            case 1:
                identity = owner_of(npc, Target{0, target.actor, -1, 0});
                flag = target.actor && npc_entry(*target.actor).controller->standin == 0;
                break;
            case 2:
                identity = static_cast<std::uint32_t>(l.controller->node_group(target.node));
                break;
            case 3:
                identity = target.object;
                break;
            default:
                break;
        }
    }
    return deactivate_with(npc, identity, flag);
}

bool ActorWorldScriptNpcs::resume_ai_targeting(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_resume_ai_targeting(*l.sim);
    return true;
}

bool ActorWorldScriptNpcs::resume_ai_mode(std::uint32_t npc) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    if (l.controller->perception_link == nullptr) return false;
    const Gate gate = path_gate(*l.controller, "cNetNPC ResumeAIMode: mode-8 sender is absent");
    if (gate.local) l.controller->script_resume_ai_mode(*l.sim);
    if (gate.send) send_path(l, 2, 0, 0);
    return true;
}

bool ActorWorldScriptNpcs::set_mode(std::uint32_t npc, std::uint8_t mode) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    const Gate gate = path_gate(*l.controller, "cNetNPC SetMode: mode-8 sender is absent");
    // A mode of 7 or above is not requested here, yet the message below still goes out for it and
    // the answer is still true.
    if (gate.local && mode < 7) request_mode(l.controller->component, mode, 100);
    // The second word is where set_mode_at_node puts its node in the same message type. All bits
    // set, -1 as a signed number, fills that place when no node is given.
    if (gate.send) send_path(l, 1, mode, 0xFFFFFFFFu);
    return true;
}

bool ActorWorldScriptNpcs::set_travel_speed(std::uint32_t npc, float speed) {
    // The speed travels as the bits of the float, not as a rounded number: 1.0 becomes 0x3F800000.
    // The receiver of the word has to read it back as a float.
    return motion_method(npc, 18, std::bit_cast<std::uint32_t>(speed), 0);
}

std::optional<float> ActorWorldScriptNpcs::set_firing_threshold(std::uint32_t npc,
                                                                float threshold) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller, "cNetPlayer stand-in has no NPC firing-threshold virtual");
    // For a remote NPC the answer is just the requested value, since the component here is not
    // changed. For the others it is whatever the component's own setter returns.
    if (sent_to_driver(l, "cNetNPC SetFiringThreshold: mode-8 sender is absent", 26,
                       std::bit_cast<std::uint32_t>(threshold), 0)) {
        return threshold;
    }
    return ::tovik::set_firing_threshold(l.controller->component, threshold);
}

bool ActorWorldScriptNpcs::look_around(std::uint32_t npc) {
    return motion_method(npc, 16, 100, 0);
}

bool ActorWorldScriptNpcs::stop_and_look_around(std::uint32_t npc) {
    const Looked l = look_up(npc);
    l.controller->script_stop_and_look_around(*l.sim);
    return true;
}

bool ActorWorldScriptNpcs::request_action(std::uint32_t npc, std::uint8_t action) {
    return motion_method(npc, 20, action, 100);
}

bool ActorWorldScriptNpcs::motion_method(std::uint32_t npc, std::uint8_t selector, std::uint32_t a,
                                         std::uint32_t b) {
    // The selectors in use are 16 for look_around, 17 for resume_ai_look_at, 18 for
    // set_travel_speed, 20 for request_action and 22 for resume_movement. Any other answers false
    // before the NPC is even looked up. stop_movement sends 21 by itself, because it converts its
    // word differently.
    if (selector != 16 && selector != 17 && selector != 18 && selector != 20 && selector != 22) {
        return false;
    }
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c);
    const Gate gate = path_gate(c, "cNetNPC motion method: mode-8 sender is absent");
    // Selector 18, the travel speed, is held back for a remote NPC even on the host, which applies
    // the other selectors. In a network game it still goes out in the message.
    if (gate.local && !(selector == 18 && c.remote != 0)) apply_motion(l, selector, a, b);
    if (gate.send) send_path(l, selector, a, b);
    return true;
}

void ActorWorldScriptNpcs::apply_motion(const Looked& l, std::uint8_t selector, std::uint32_t a,
                                        std::uint32_t b) {
    // A selector that passed the list in motion_method but is not taken by the controller ends in
    // an exception, so the two lists have to be kept in step.
    if (!l.controller->motion_method(*l.sim, selector, a, b)) {
        script_npcs_fail("cNPC motion method: unsupported base selector");
    }
}

void ActorWorldScriptNpcs::apply_look(const Looked& l, std::uint8_t kind, std::uint64_t handle,
                                      std::uint32_t identity, float value, std::int32_t priority) {
    // The float goes over as its bits and the priority as an unsigned word, the same form in which
    // look_sender carries them.
    l.controller->look_request(kind, handle, identity, std::bit_cast<std::uint32_t>(value),
                               static_cast<std::uint32_t>(priority));
}

bool ActorWorldScriptNpcs::path_region_method(std::uint32_t npc, std::uint8_t selector,
                                              std::int32_t node) {
    // The three selectors are restrict, add and remove, in that order. The range is tested before
    // the lookup, so a wrong selector answers false even for an unknown NPC. The message carries
    // the node number itself, unlike the awareness message, which carries the group.
    if (selector < 47 || selector > 49) return false;
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c);
    const Gate gate = path_gate(c, "cNetNPC path-region method: mode-8 sender is absent");
    if (gate.local) {
        if (selector == 47) c.script_restrict_movement_to_node_group(node);
        if (selector == 48) c.script_add_group_to_path_region(node);
        if (selector == 49) c.script_remove_group_from_path_region(node);
    }
    if (gate.send) send_path(l, selector, static_cast<std::uint32_t>(node), 0);
    return true;
}

// The shared path of the facial and look-at requests. The target callback yields a pair: the
// handle used by the local call and the identity used by the message. These requests have a sender
// of their own because they need three words, a, time and priority, where path_sender takes two.
bool ActorWorldScriptNpcs::look_method(
    std::uint32_t npc, std::uint8_t kind,
    const std::function<std::optional<std::pair<std::uint64_t, std::uint32_t>>(const Looked&)>&
        target,
    float time) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c);
    const bool n = network_game != 0;
    const bool r = c.remote != 0;
    const bool local = !(r && n && hosting == 0);
    // The links are needed only where the request is applied. A client commanding a remote NPC
    // merely sends, so it is not turned away for links that are absent on its side.
    if (local && !has_look_links(c)) return false;
    // Resolved after the link test and before the sender test: an empty target answers false even
    // when the sender is missing, and a missing sender throws before anything has been applied.
    const auto resolved = target(l);
    if (!resolved) return false;
    if (n && r && !look_sender) {
        script_npcs_fail("cNetNPC look method: three-word mode-8 sender is absent");
    }
    if (local) apply_look(l, kind, resolved->first, resolved->second, time, 100);
    if (n && r) {
        look_sender(l.entry->actor, kind, 8, resolved->second, std::bit_cast<std::uint32_t>(time),
                    100);
    }
    return true;
}

namespace {

using LookTarget = std::optional<std::pair<std::uint64_t, std::uint32_t>>;

}  // namespace

// Writes five methods for one prefix: target by actor, node, GOB, hotbox and sound. Each supplies
// look_method with a handle and an identity. For an actor the identity starts as the given gob
// number and is replaced by a nonzero network key. An unknown GOB throws, while an unknown hotbox
// or sound, or an unset callback for them, gives an empty target and so the answer false. The kind
// serves both as the controller's request kind and as the message type.
#define TOVIK_LOOK_WRAPPERS(prefix, kind, label)                                                   \
    bool ActorWorldScriptNpcs::prefix##_key(std::uint32_t npc, std::optional<std::uint32_t> other, \
                                            std::uint32_t gob, float time) {                       \
        return look_method(                                                                        \
            npc, kind,                                                                             \
            [&](const Looked&) -> LookTarget {                                                     \
                const std::uint64_t actor = other ? npc_entry(*other).actor : player_actor_;       \
                std::uint32_t identity = gob;                                                      \
                if (network_key_of) {                                                              \
                    const std::uint32_t key = network_key_of(actor);                               \
                    if (key != 0) identity = key;                                                  \
                }                                                                                  \
                return LookTarget{{world_.actor(actor).handle(), identity}};                       \
            },                                                                                     \
            time);                                                                                 \
    }                                                                                              \
    bool ActorWorldScriptNpcs::prefix##_node(std::uint32_t npc, std::int32_t node, float time) {   \
        return look_method(                                                                        \
            npc, kind,                                                                             \
            [&](const Looked& l) -> LookTarget {                                                   \
                const auto group = static_cast<std::uint32_t>(l.controller->node_group(node));     \
                return LookTarget{{l.controller->node_key(node), group}};                          \
            },                                                                                     \
            time);                                                                                 \
    }                                                                                              \
    bool ActorWorldScriptNpcs::prefix##_gob(std::uint32_t npc, std::uint32_t gob, float time) {    \
        return look_method(                                                                        \
            npc, kind,                                                                             \
            [&](const Looked&) -> LookTarget {                                                     \
                return LookTarget{{gob_handle_or_fail(gob, label), gob}};                          \
            },                                                                                     \
            time);                                                                                 \
    }                                                                                              \
    bool ActorWorldScriptNpcs::prefix##_hotbox(std::uint32_t npc, std::uint32_t hotbox,            \
                                               float time) {                                       \
        return look_method(                                                                        \
            npc, kind,                                                                             \
            [&](const Looked&) -> LookTarget {                                                     \
                const auto handle = hotbox_handle_ ? hotbox_handle_(hotbox) : std::nullopt;        \
                if (!handle) return std::nullopt;                                                  \
                return LookTarget{{*handle, hotbox}};                                              \
            },                                                                                     \
            time);                                                                                 \
    }                                                                                              \
    bool ActorWorldScriptNpcs::prefix##_sound(std::uint32_t npc, std::uint32_t sound,              \
                                              float time) {                                        \
        return look_method(                                                                        \
            npc, kind,                                                                             \
            [&](const Looked&) -> LookTarget {                                                     \
                const auto handle = sound_handle_ ? sound_handle_(sound) : std::nullopt;           \
                if (!handle) return std::nullopt;                                                  \
                return LookTarget{{*handle, sound}};                                               \
            },                                                                                     \
            time);                                                                                 \
    }

// The label appears in the exception for an unhosted GOB, so it should match the script command
// that the prefix serves.
TOVIK_LOOK_WRAPPERS(request_facial, 15, "RequestFacial")
TOVIK_LOOK_WRAPPERS(request_look_at, 14, "RequestLookAt")
#undef TOVIK_LOOK_WRAPPERS

bool ActorWorldScriptNpcs::resume_ai_look_at(std::uint32_t npc) {
    return motion_method(npc, 17, 100, 0);
}

bool ActorWorldScriptNpcs::deactivate_dead(std::uint32_t npc, bool on) {
    look_up(npc).controller->script_deactivate_dead(on ? 1 : 0);
    return true;
}

bool ActorWorldScriptNpcs::equip_goggles(std::uint32_t npc, bool on) {
    // The NPC is looked up before the hook is tested, so an unknown number throws even where the
    // answer would be false for want of a hook.
    const std::uint64_t actor = npc_entry(npc).actor;
    if (!goggles_hook_) return false;
    goggles_hook_(actor, on);
    return true;
}

std::optional<bool> ActorWorldScriptNpcs::move_to_node(std::uint32_t npc, std::int32_t node) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    c.node_group(node);
    refuse_standin(c);
    const Gate gate = path_gate(c, "cNetNPC MoveToNode: mode-8 sender is absent");
    if (gate.local) c.script_move_to_node(node);
    if (gate.send) send_path(l, 6, static_cast<std::uint32_t>(node), 0);
    return true;
}

std::optional<bool> ActorWorldScriptNpcs::move_to_gobj(std::uint32_t npc, std::uint32_t gob) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    // Zero names no object, so it is refused before an identity is sought.
    if (gob == 0) script_npcs_fail("0014be20/002d3800: MoveToGobj null target dereferenced for +c");
    // The script's number is the identity unless something better is known. A hosted NPC goes
    // through owner_of. The local player does too when a remote NPC is commanded in a network
    // game, and then must have a key or the call throws; in the other cases a nonzero key replaces
    // the number and a zero key leaves it. A GOB numbered 5 that is neither stays 5.
    std::uint32_t identity = gob;
    if (entries_.contains(gob)) identity = owner_of(npc, Target{0, gob, -1, 0});
    if (local_player_id() == gob) {
        if (c.remote != 0 && network_game != 0) {
            identity = owner_of(npc, Target{0, std::nullopt, -1, 0});
        } else if (network_key_of) {
            const std::uint32_t key = network_key_of(player_actor_);
            if (key != 0) identity = key;
        }
    }
    const Gate gate = path_gate(c, "MoveToGobj: owner sender absent");
    if (gate.local) c.script_move_to_gobj(static_cast<std::int32_t>(identity));
    if (gate.send) send_path(l, 44, identity, 0);
    return true;
}

bool ActorWorldScriptNpcs::set_mode_at_node(std::uint32_t npc, std::uint8_t mode,
                                            std::int32_t node) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    c.node_group(node);
    refuse_standin(c);
    const Gate gate = path_gate(c, "cNetNPC SetMode: mode-8 sender is absent");
    // The mode is handed over as it is; the limit of 7 in set_mode is not tested on this path.
    if (gate.local) c.script_set_mode_at_node(*l.sim, mode, node);
    if (gate.send) send_path(l, 1, mode, static_cast<std::uint32_t>(node));
    return true;
}

std::optional<std::int32_t> ActorWorldScriptNpcs::hit_points(std::uint32_t npc) {
    return npc_float_to_int(look_up(npc).sim->health().hit_points);
}

bool ActorWorldScriptNpcs::add_weapon(std::uint32_t npc, std::int32_t weapon) {
    const Looked l = look_up(npc);
    // No gate and no message here: the weapon is added on this side for a remote NPC as well.
    // remove_weapon works alike, whereas draw_weapon and store_weapon pass a remote NPC to its
    // driver.
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_add_weapon(weapon);
    return true;
}

bool ActorWorldScriptNpcs::draw_weapon(std::uint32_t npc, std::int32_t weapon) {
    const Looked l = look_up(npc);
    // This comes before the inventory test, so a remote NPC needs no inventory on this side for
    // the command to be sent.
    if (sent_to_driver(l, "cNetNPC weapon method: mode-8 sender is absent", 32,
                       static_cast<std::uint32_t>(weapon), 0)) {
        return true;
    }
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_draw_weapon(weapon);
    return true;
}

bool ActorWorldScriptNpcs::change_weapon(std::uint32_t npc) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    if (sent_to_driver(l, "cNetNPC ChangeWeapon: mode-8 sender is absent", 43, 0, 0)) return true;
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_change_weapon();
    return true;
}

std::optional<float> ActorWorldScriptNpcs::aim_percent(std::uint32_t npc) {
    const Looked l = look_up(npc);
    // An empty answer means there is no inventory to ask, which a percentage of zero could not
    // express.
    if (!has_inventory(*l.controller)) return std::nullopt;
    return l.controller->script_aim_percent();
}

bool ActorWorldScriptNpcs::kill_npc(std::uint64_t actor) {
    if (!npc_event_hook_) return false;
    SoloActorSimulation& sim = world_.actor(actor);
    // An NPC in life state 3 that is not knocked out needs no further event, and the answer is
    // true. One that is in state 3 but knocked out still goes on to the event below.
    if (sim.life_state() == 3 && sim.health().knocked_out == 0) return true;
    // The hit points go through an integer and back, so the event carries a whole number.
    const auto h = static_cast<float>(npc_float_to_int(sim.health().hit_points));
    npc_event_hook_(actor, 2, 10, h);
    return true;
}

bool ActorWorldScriptNpcs::kill(std::uint32_t npc) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    // A remote NPC's kill is sent and the life state here is left alone. For the others kill_npc
    // decides, and answers false when the event hook is not set.
    if (sent_to_driver(l, "cNetNPC path method: mode-8 sender is absent", 25, 0, 0)) return true;
    return kill_npc(l.entry->actor);
}

bool ActorWorldScriptNpcs::set_hit_points(std::uint32_t npc, std::int32_t hit_points) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller);
    if (sent_to_driver(l, "cNetNPC path method: mode-8 sender is absent", 56,
                       static_cast<std::uint32_t>(hit_points), 0)) {
        return true;
    }
    // Health is set only while the current hit points, as an integer, are above zero, so this
    // command does not bring back an NPC that has none. The answer is true either way.
    if (npc_float_to_int(l.sim->health().hit_points) > 0) {
        l.sim->set_health(static_cast<float>(hit_points));
    }
    return true;
}

bool ActorWorldScriptNpcs::set_invulnerable(std::uint32_t npc, bool on) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller, "SetInvulnerable: cNetPlayer stand-in has no NPC +1e8 virtual");
    // state_network is a switch apart from network_game. The sender is tested before the change,
    // so a failure leaves the actor as it was. The change is made here and announced whether or
    // not the NPC is remote.
    if (state_network != 0 && !state_sender) {
        script_npcs_fail("SetInvulnerable: unhosted cNetNPCMsgs 0x2e sender");
    }
    l.sim->set_invulnerable(on ? 1 : 0);
    if (state_network != 0) state_sender(l.entry->actor, 0x2E, on ? 1u : 0u);
    return true;
}

bool ActorWorldScriptNpcs::dont_drop_weapons(std::uint32_t npc) {
    return look_up(npc).controller->script_dont_drop_weapons();
}

bool ActorWorldScriptNpcs::set_on_fire(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (!l.sim->can_ignite()) return false;
    l.sim->ignite();
    return true;
}

bool ActorWorldScriptNpcs::resume_movement(std::uint32_t npc) {
    return motion_method(npc, 22, 0, 0);
}

std::optional<bool> ActorWorldScriptNpcs::carry_body_to_node(std::uint32_t npc, std::uint32_t body,
                                                             std::int32_t node) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    if (body == 0) script_npcs_fail("0014bd60/002d36c0: CarryBodyToNode dereferences missing body");
    const bool is_npc = entries_.contains(body);
    const bool is_player = local_player_id() == body;
    std::uint32_t identity = body;
    // The same search for an identity as in move_to_gobj, except that an NPC number takes
    // precedence over the player test. A number that is neither an NPC nor the player is kept as
    // it is.
    if (is_npc) {
        identity = owner_of(npc, Target{0, body, -1, 0});
    } else if (is_player) {
        if (c.remote != 0 && network_game != 0) {
            identity = owner_of(npc, Target{0, std::nullopt, -1, 0});
        } else if (network_key_of) {
            const std::uint32_t key = network_key_of(player_actor_);
            if (key != 0) identity = key;
        }
    }
    const Gate gate = path_gate(c, "CarryBodyToNode: owner sender absent");
    bool answer = false;
    if (gate.local) {
        // Applying the request needs the body's life state, so the body must be hosted here. A
        // client that only sends does not enter this block and can pass on the number of a body it
        // does not host.
        if (!is_npc && !is_player) {
            script_npcs_fail("CarryBodyToNode (0014bd60): body " + std::to_string(body) +
                             " is not a hosted actor; its virtual +108 and +58 are unavailable");
        }
        const std::uint64_t body_actor = is_npc ? npc_entry(body).actor : player_actor_;
        const std::uint8_t life = world_.actor(body_actor).life_state();
        // The node is looked at only when the body is in life state 2 or 3 and the NPC is not
        // already in mode 8. The group itself is not used.
        if ((life == 2 || life == 3) && c.component.mode != 8) c.node_group(node);
        answer =
            request_carry_body(c.component, life, true, node, static_cast<std::int32_t>(identity));
    }
    if (gate.send) send_path(l, 37, identity, static_cast<std::uint32_t>(node));
    // The result of request_carry_body is reported only for an NPC that is not remote. A remote
    // one answers true even when the host has just applied the request and been refused.
    if (c.remote != 0) return true;
    return answer;
}

bool ActorWorldScriptNpcs::follow_target(std::uint32_t npc, std::optional<std::uint32_t> target,
                                         float distance, float width) {
    const Looked l = look_up(npc);
    NpcAiComponent& record = l.controller->component;
    // One closure for the branches below, so they request the same thing. An empty target stays
    // empty, and the number is otherwise only recast as signed.
    const auto follows = [&] {
        request_follow(
            record,
            target ? std::optional<std::int32_t>(static_cast<std::int32_t>(*target)) : std::nullopt,
            distance, width);
    };
    // This command has its own sender and hosting flag in follow and does not look at
    // network_game. Without a sender it is applied here. For a remote NPC a host applies it and
    // then sends, while a client only sends. For an NPC that is not remote the message goes first,
    // with false as its last argument, and the request is applied after it.
    if (!follow.send) {
        follows();
    } else if (l.controller->remote != 0) {
        if (follow.hosting != 0) follows();
        follow.send(l.entry->actor, target, distance, width, true);
    } else {
        follow.send(l.entry->actor, target, distance, width, false);
        follows();
    }
    return true;
}

bool ActorWorldScriptNpcs::restrict_movement_to_node_group(std::uint32_t npc, std::int32_t node) {
    return path_region_method(npc, 47, node);
}

bool ActorWorldScriptNpcs::teleport(std::uint32_t npc, std::int32_t node) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c, "Teleport: cNetPlayer stand-in has no NPC teleport virtual");
    const bool n = network_game != 0;
    if (n && !npc_message_sender) script_npcs_fail("Teleport: unhosted cNetNPCMsgs sender");
    // An NPC that is not remote is moved here and then announced with 4. A remote one gets a
    // message with 8 and is not moved on this side, even by a host; in this the command differs
    // from radius_method, where the host applies the change too.
    if (!n || c.remote == 0) {
        c.script_teleport_to_node(*l.sim, node);
        if (n) npc_message_sender(l.entry->actor, 7, 4, static_cast<std::uint32_t>(node));
    } else {
        npc_message_sender(l.entry->actor, 7, 8, static_cast<std::uint32_t>(node));
    }
    return true;
}

bool ActorWorldScriptNpcs::set_unconscious(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (!npc_event_hook_) return false;
    // An NPC already knocked out gives true without a second event.
    if (l.sim->health().knocked_out != 0) return true;
    npc_event_hook_(l.entry->actor, 1, 7, 0.0f);
    return true;
}

bool ActorWorldScriptNpcs::set_pickupable(std::uint32_t npc, bool on) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c, "SetPickupable: cNetPlayer stand-in has no NPC +1d4 virtual");
    if (state_network != 0) {
        if (!state_sender) script_npcs_fail("SetPickupable: unhosted cNetNPCMsgs 0x21 sender");
        // Extra steps for an NPC that is not remote, done before the message leaves. The two flags
        // are opposites: making the body pickupable turns deactivate_dead off, and the reverse
        // turns it on.
        if (c.remote == 0) {
            l.sim->set_pickupable(on ? 1 : 0);
            c.script_deactivate_dead(on ? 0 : 1);
        }
        state_sender(l.entry->actor, 0x21, on ? 1u : 0u);
    }
    // Runs on all paths, offline, remote or not; the network block above adds to it and does not
    // replace it.
    c.script_set_pickupable(*l.sim, on);
    return true;
}

bool ActorWorldScriptNpcs::set_has_disguise(std::uint32_t npc, bool on) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller, "SetHasDisguise: cNetPlayer stand-in has no NPC +1d8 virtual");
    // A disabled actor counts as having no disguise, whatever its flag says. Asking for "off" is
    // then no change, while asking for "on" is one.
    const bool current = l.sim->enabled() && l.sim->has_disguise() != 0;
    const bool changes = on != current;
    // The sender is needed only when there is something to announce. A repeated request neither
    // touches the actor nor sends, so it succeeds without a sender.
    if (state_network != 0 && changes && !state_sender) {
        script_npcs_fail("SetHasDisguise: unhosted cNetNPCMsgs 0x39 sender");
    }
    if (changes) l.sim->set_has_disguise(on ? 1 : 0);
    if (state_network != 0 && changes) state_sender(l.entry->actor, 0x39, on ? 1u : 0u);
    return true;
}

bool ActorWorldScriptNpcs::activate_by_radius_off(std::uint32_t npc) {
    const Looked l = look_up(npc);
    refuse_standin(*l.controller,
                   "ActivateByRadiusOff: cNetPlayer stand-in has no NPC radius virtual");
    // The closure captures by reference, which holds because radius_method runs it before
    // returning. The word is zero since switching off has no radius to carry.
    radius_method(l, 0x34, 0, "ActivateByRadiusOff: unhosted cNetNPCMsgs sender",
                  [&] { l.controller->script_activate_by_radius_off(); });
    return true;
}

bool ActorWorldScriptNpcs::add_group_to_path_region(std::uint32_t npc, std::int32_t node) {
    return path_region_method(npc, 48, node);
}

bool ActorWorldScriptNpcs::remove_group_from_path_region(std::uint32_t npc, std::int32_t node) {
    return path_region_method(npc, 49, node);
}

bool ActorWorldScriptNpcs::activate_body_toss(std::uint32_t npc, std::uint8_t on) {
    // The soft lookup comes first so that an object outside the table gets this message of its
    // own. The strict lookup after it still refuses a deleted actor.
    if (find_entry(npc) == nullptr) {
        script_npcs_fail("game::ActivateBodyToss (00476740): object " + std::to_string(npc) +
                         " is not an NPC actor; its receiver (the player component's 00177840 or "
                         "a GOBJ's) is not hosted");
    }
    look_up(npc).sim->queue_flag_message(on);
    return true;
}

bool ActorWorldScriptNpcs::force_weapon_fire(std::uint32_t npc, std::int32_t mode,
                                             std::int32_t item, float duration) {
    const Looked l = look_up(npc);
    // A negative item needs no inventory and is passed on as it is; an item of zero or more does
    // need one.
    if (item >= 0 && !has_inventory(*l.controller)) return false;
    l.controller->script_force_weapon_fire(*l.sim, mode, item, duration);
    return true;
}

std::optional<MissionScriptWorld::Position> ActorWorldScriptNpcs::position(std::uint32_t npc) {
    const Entry* entry = find_entry(npc);
    if (entry == nullptr) return std::nullopt;
    const std::array<float, 4> at = world_.actor(entry->actor).position();
    return MissionScriptWorld::Position{at[0], at[1], at[2], at[3]};
}

MissionScriptNpcs::InteractBounds ActorWorldScriptNpcs::interact_bounds(std::uint32_t npc) {
    const Entry* entry = find_entry(npc);
    // An NPC outside the table gets a default answer. For one in the table the bounds are computed
    // from the node matrices at the time of the call, and engaged is set to true.
    if (entry == nullptr) return {};
    const SoloActorSimulation& sim = world_.actor(entry->actor);
    const ActorBounds bounds = default_actor_context_bounds(sim.node_matrices());
    const std::array<float, 4> at = sim.position();
    InteractBounds answer;
    answer.position = {at[0], at[1], at[2], at[3]};
    answer.minimum = {bounds.min[0], bounds.min[1], bounds.min[2], bounds.min[3]};
    answer.maximum = {bounds.max[0], bounds.max[1], bounds.max[2], bounds.max[3]};
    answer.engaged = true;
    return answer;
}

bool ActorWorldScriptNpcs::remove_awareness(std::uint32_t npc, const Target& target) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    if (c.perception_link == nullptr) return false;
    const Gate gate = path_gate(c, "RemoveAwareness: owner sender absent");
    // The handle is resolved only where the command is applied, and the identity only where it is
    // sent. A client commanding a remote NPC therefore needs no local handle for a GOB.
    if (gate.local) c.script_remove_awareness(*l.sim, handle_of(npc, target, "RemoveAwareness"));
    if (gate.send) send_path(l, 41, owner_of(npc, target), 0);
    return true;
}

bool ActorWorldScriptNpcs::resend_new_awareness(std::uint32_t npc,
                                                const std::optional<Target>& target) {
    const Looked l = look_up(npc);
    // All bits set is the word for "no particular target", and it also stands when the game is not
    // a network game. The local call further down expresses the same thing with handle 0.
    const std::uint32_t identity =
        network_game != 0 && target ? owner_of(npc, *target) : 0xFFFFFFFFu;
    if (sent_to_driver(l, "ResendNewAwareness: owner sender absent", 53,
                       l.controller->remote != 0 ? identity : 0u, 0)) {
        return true;
    }
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_resend_new_awareness(
        *l.sim, target ? handle_of(npc, *target, "ResendNewAwarenessMessage") : 0);
    return true;
}

bool ActorWorldScriptNpcs::clear_target(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (l.controller->perception_link == nullptr) return false;
    l.controller->script_set_target(*l.sim, 0);
    return true;
}

std::optional<bool> ActorWorldScriptNpcs::in_view_cone(std::uint32_t npc, const Target& target) {
    const Looked l = look_up(npc);
    // Empty means that the question cannot be answered without perception, which is different from
    // a plain false.
    if (l.controller->perception_link == nullptr) return std::nullopt;
    return l.controller->script_in_view_cone(*l.sim, handle_of(npc, target, "InViewCone"));
}

bool ActorWorldScriptNpcs::set_view_cone_radius(std::uint32_t npc, float radius) {
    look_up(npc).controller->script_set_view_cone_radius(radius);
    return true;
}

bool ActorWorldScriptNpcs::set_view_cone_angle(std::uint32_t npc, float angle) {
    look_up(npc).controller->script_set_view_cone_angle(angle);
    return true;
}

bool ActorWorldScriptNpcs::store_weapon(std::uint32_t npc) {
    const Looked l = look_up(npc);
    // Sent before the inventory is asked about, as in draw_weapon.
    if (sent_to_driver(l, "cNetNPC weapon method: mode-8 sender is absent", 31, 0, 0)) return true;
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_store_weapon();
    return true;
}

bool ActorWorldScriptNpcs::remove_weapon(std::uint32_t npc, std::int32_t weapon) {
    const Looked l = look_up(npc);
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_remove_weapon(weapon);
    return true;
}

bool ActorWorldScriptNpcs::send_new_awareness_of_players(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (sent_to_driver(l, "SendNewAwarenessOfPlayers: owner sender absent", 54, 0, 0)) return true;
    l.controller->script_send_new_awareness_of_players();
    return true;
}

bool ActorWorldScriptNpcs::force_holster(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (!has_inventory(*l.controller)) return false;
    l.controller->script_force_holster();
    return true;
}

std::optional<std::int32_t> ActorWorldScriptNpcs::active_weapon(std::uint32_t npc) {
    const Looked l = look_up(npc);
    if (!has_inventory(*l.controller)) return std::nullopt;
    return l.controller->script_active_weapon();
}

bool ActorWorldScriptNpcs::set_not_taserable(std::uint32_t npc, bool on) {
    static_cast<void>(on);
    look_up(npc);
    script_npcs_fail(
        "Script NPCs: SetNotTaserable needs the actor's not-taserable byte "
        "(SoloActorSimulation::set_not_taserable), which is not built");
}

bool ActorWorldScriptNpcs::set_fire_invulnerability(std::uint32_t npc, bool on) {
    look_up(npc).sim->set_fireproof(on ? 1 : 0);
    return true;
}

bool ActorWorldScriptNpcs::stop_movement(std::uint32_t npc, float time) {
    const Looked l = look_up(npc);
    NpcAiController& c = *l.controller;
    refuse_standin(c);
    const Gate gate = path_gate(c, "cNetNPC StopMovement: mode-8 sender is absent");
    std::uint32_t word = 0;
    if (gate.send) {
        // The float must fit a signed 32-bit word before the cast, which would otherwise be
        // undefined. The lower limit, -2^31, is itself representable and allowed; 2^31 is not. The
        // test stands before the local call, so a refused time changes nothing, and it is skipped
        // when nothing is sent.
        if (!std::isfinite(time) || time < -2147483648.0f || time >= 2147483648.0f) {
            script_npcs_fail("cNetNPC StopMovement: float outside proven signed conversion domain");
        }
        // Cut toward zero and then recast: 2.9 sends 2, and -1.5 sends 0xFFFFFFFF. The local call
        // keeps the full float.
        word = static_cast<std::uint32_t>(static_cast<std::int32_t>(time));
    }
    if (gate.local) c.script_stop_movement(*l.sim, 100, time);
    if (gate.send) send_path(l, 21, word, 100);
    return true;
}

bool ActorWorldScriptNpcs::set_footstep_sound_radius(std::uint32_t npc, float radius) {
    look_up(npc).sim->set_script_parameter(radius);
    return true;
}

void ActorWorldScriptNpcs::list_empty_hooks(EmptyHostSlots& empty) const {
// The included list is expanded with this macro, giving one list_if_empty call for each hook it
// names, so a hook added to that list is reported without a change here. The macro is undefined
// afterwards to leave the name free for another expansion.
#define TOVIK_SCRIPT_NPC_HOOK(member, name, serves, ...) \
    list_if_empty(empty, member, "ActorWorldScriptNpcs", #name, serves);
#include "script_npc_hooks.inl"
#undef TOVIK_SCRIPT_NPC_HOOK
}

}  // namespace tovik
