// The natives that register items and move them in and out of the
// inventories of the player, remote players and NPCs; every change is
// recorded in the host's item change list.

#include <stdexcept>
#include <string>
#include <string_view>

#include "mission_host_internal.h"
#include "mission_script_host.h"

namespace tovik {
namespace {

// Handles to an AI component carry this kind. The player natives below take handles of kind 0
// instead, so the two sets of natives do not accept each other's receivers.
constexpr std::uint32_t kMissionItemNativesAiControllerKind = 1;
// A two-parameter RemoveItem takes everything.
constexpr std::int32_t kRemoveEverything = 100000;

}  // namespace

// Returns true once the call is recognised as an item native, even if nothing was done, and false
// when the name or receiver does not match. served is only ever written as false, so the caller's
// starting value stands for each call that goes through.
bool MissionScriptHost::item_native(const Script& script, const Function& function,
                                    const std::vector<Value>& arguments, bool& served,
                                    std::optional<Value>& result) {
    if (function.name == std::string_view("game::RegisterItem")) {
        check_native_signature(script, function, kTypeNone, {"primitive:7", "primitive:3"});
        const std::string* key = text_argument(arguments, 0);
        const std::string* resource = text_argument(arguments, 1);
        if (key == nullptr || resource == nullptr) {
            throw std::runtime_error(function.name + " without key and resource strings");
        }
        const auto& localization = objective_natives.inputs().localization;
        // Without the localization the registration is skipped quietly: the call counts as claimed
        // but not served, and item_table stays as it was.
        if (!localization) {
            served = false;
            return true;
        }
        item_table.register_item(*localization, *key, *resource);
        return true;
    }
    // The player natives match on full "game::" names and the NPC natives on bare names with an
    // NPC receiver, so at most one of them claims a call.
    return player_item_native(script, function, arguments, served, result) ||
           npc_item_native(script, function, arguments, served, result);
}

// Shared end of the player and NPC natives. An empty count means the script asked how many items
// there are; a present count means an add or a remove. The key sits at position 1 because position
// 0 is the receiver.
void MissionScriptHost::item_count_or_change(ItemInventory& inventory, const std::string& native,
                                             const std::vector<Value>& arguments,
                                             std::optional<std::int32_t> count, std::uint32_t actor,
                                             bool& served, std::optional<Value>& result) {
    const std::string* key = text_argument(arguments, 1);
    if (key == nullptr) throw std::runtime_error(native + " without an item key string");
    const auto& localization = objective_natives.inputs().localization;
    if (!localization) {
        // A count cannot be answered; a change is left undone.
        if (!count) throw std::runtime_error(native + " needs the localization");
        served = false;
        return;
    }
    // A negative item is not rejected here. It travels on, and change_items records an add of it
    // as zero applied.
    const std::int32_t item = item_table.find(*localization, *key);
    if (!count) {
        result = Value{static_cast<std::uint32_t>(inventory.count(item))};
        return;
    }
    change_items(inventory, native, *key, item, *count, actor);
}

void MissionScriptHost::change_items(ItemInventory& inventory, const std::string& native,
                                     const std::string& key, std::int32_t item, std::int32_t count,
                                     std::uint32_t actor) {
    // The direction comes from the native's name alone: "game::PlayerRemoveItem" and "RemoveItem"
    // contain "Remove", the add natives do not. Another native routed here must keep to that
    // naming.
    const bool removed = native.find("Remove") != std::string::npos;
    std::int32_t applied = 0;
    if (removed) {
        applied = inventory.remove(item, count, false);
    } else {
        inventory.add(item, count, false);
        // add gives no figure back here, so the applied amount is worked out: adding 5 of item -1
        // is recorded as count 5, applied 0.
        applied = item < 0 ? 0 : count;
    }
    // Recorded after the inventory was changed, so inventory.count gives the resulting total. An
    // entry is written even when nothing was applied, and a two-parameter RemoveItem shows the
    // requested 100000 beside the amount remove reported.
    item_changes.push_back(
        ItemChange{key, item, count, applied, inventory.count(item), removed, actor});
}

bool MissionScriptHost::player_item_native(const Script& script, const Function& function,
                                           const std::vector<Value>& arguments, bool& served,
                                           std::optional<Value>& result) {
    const std::string& name = function.name;
    const bool get = name == "game::PlayerGetItemCount";
    if (!get && name != "game::PlayerAddItem" && name != "game::PlayerRemoveItem") return false;
    if (get) {
        check_native_signature(script, function, kTypeInt, {"object:GOBJ", "primitive:7"});
    } else {
        check_native_signature(script, function, kTypeNone,
                               {"object:GOBJ", "primitive:7", "primitive:1"});
    }
    const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    bool actor = false;
    // Order matters: the pointer is tested before its fields, and a dead handle is turned away
    // before its id is looked up.
    if (object != nullptr && object->kind == 0 && objects.registry.is_live(*object)) {
        const std::uint32_t id = object->id;
        const auto kind = objects.kinds.find(id);
        bool spawned_actor = false;
        // The map is searched by its values, because the actor ID is the mapped value and not the
        // key.
        for (const auto& [key, actor_id] : spawned_npc_actors) {
            spawned_actor = spawned_actor || actor_id == id;
        }
        // One match is enough. The first four tests go by object ID, while retained inventories
        // are found by the handle's generation.
        actor = id == objects.player_id || spawned_actor ||
                (kind != objects.kinds.end() && kind->second == "npc") ||
                remote_players.contains(id) || retained_inventories.contains(object->generation);
    }
    // actor can only become true inside the null check above, so past this point object may be
    // dereferenced.
    if (!actor) {
        throw std::runtime_error(name + " is hosted only for the player actor or an NPC actor");
    }
    // The argument is a raw 32-bit word read as signed: 0xFFFFFFFF becomes -1.
    const std::optional<std::int32_t> count =
        get ? std::nullopt
            : std::optional<std::int32_t>(static_cast<std::int32_t>(argument_word(arguments, 2)));
    // In the change list actor 0 stands for the player; other actors are recorded under their own
    // ID.
    item_count_or_change(item_list_of(*object), name, arguments, count,
                         object->id == objects.player_id ? 0 : object->id, served, result);
    return true;
}

bool MissionScriptHost::npc_item_native(const Script& script, const Function& function,
                                        const std::vector<Value>& arguments, bool& served,
                                        std::optional<Value>& result) {
    const std::string& name = function.name;
    const std::size_t count_of_params = function.params.size();
    // AddItem, GetItemCount and RemoveItem are bare names, so the receiver type has to match
    // before the name means anything here.
    if (count_of_params == 0 || script.type_name(function.params[0]) != "object:NPC") return false;
    const bool add = name == "AddItem" && count_of_params == 3;
    const bool get = name == "GetItemCount" && count_of_params == 2;
    const bool remove = name == "RemoveItem" && (count_of_params == 2 || count_of_params == 3);
    if (!add && !get && !remove) return false;
    if (get) {
        check_native_signature(script, function, kTypeInt, {"object:NPC", "primitive:7"});
    } else if (count_of_params == 3) {
        check_native_signature(script, function, kTypeNone,
                               {"object:NPC", "primitive:7", "primitive:1"});
    } else {
        check_native_signature(script, function, kTypeNone, {"object:NPC", "primitive:7"});
    }
    const auto* npc = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    if (npc == nullptr || npc->kind != kMissionItemNativesAiControllerKind) {
        throw std::runtime_error(name + " without a live AI component");
    }
    // Kept apart from the kind check so that the message can name the deleted NPC's ID.
    if (!objects.registry.is_live(*npc)) {
        throw std::runtime_error(
            name + " through a kept AI pointer to the deleted NPC " + std::to_string(npc->id) +
            (add ? ": the original calls 0014a730 on the freed component; not hosted"
                 : ": the original calls the component slot on freed memory; not hosted"));
    }
    // Stays empty for GetItemCount, which is how item_count_or_change tells a question from a
    // change.
    std::optional<std::int32_t> count;
    if (!get) {
        count = count_of_params == 3 ? static_cast<std::int32_t>(argument_word(arguments, 2))
                                     : kRemoveEverything;
    }
    item_count_or_change(item_list_of(*npc), name, arguments, count, npc->id, served, result);
    return true;
}

}  // namespace tovik
