// The session's receiving side of a LAN game: cNetBackpackMsg (the holder
// word +776 moves only through these messages and the local construction)
// and the release of a leaving client's holds.

#include <string>

#include "combat_play_impl.h"
#include "player_buttons.h"

namespace tovik {

namespace {

namespace bf = backpack_field;

}  // namespace

// Handles one backpack message by type. Type 0 announces a backpack and makes a local copy when
// the ID is new; 1 retires it; 2 asks the holder for it; 3 grants it together with its contents; 4
// tells the peers who holds it now; 5 refuses a request. Everything but type 0 needs a backpack
// that is already known here.
void CombatPlaySession::receive_backpack(std::uint8_t type, std::uint8_t owner,
                                         std::uint32_t backpack, std::uint32_t target,
                                         const std::vector<std::uint8_t>& contents) {
    Impl& s = *impl_;
    const std::optional<std::uint64_t> found = live_backpack_of_object(backpack);
    const auto read = [&s, type, &contents](std::uint64_t n) {
        s.run_backpack(n, [type, &contents](WeaponBackpackOps& ops) {
            receive_backpack_message(ops, type, contents);
        });
    };
    const auto set_holder = [&s](std::uint64_t n, std::uint32_t holder) {
        set_backpack_field_u32(s.backpack_records.at(n).object, bf::kHolder, holder);
    };
    if (type == 0) {
        if (found) {
            // Checked before the holder changes, so refused contents leave the known backpack as
            // it was.
            check_backpack_message(type, contents);
            set_holder(*found, backpack_holder_word(owner));
            read(*found);
            return;
        }
        if (!s.config.actor_of_lan_id || !s.config.backpack_world)
            combat_play_fail("00281680: the remote backpack constructor is not hosted");
        const std::optional<std::uint64_t> actor = s.config.actor_of_lan_id(target);
        if (!actor || *actor >= s.handles.size())
            combat_play_fail("00281680: a cNetBackpackMsg target is not an actor of the session");
        // Checked before the copy is made, so a refused announcement leaves no backpack.
        check_backpack_message(type, contents);
        // construct_backpack answers with an address; taking off kBackpackAddressBase gives the
        // index into backpack_records that the helpers above expect.
        const std::uint64_t n =
            s.construct_backpack(*actor, false, backpack, !s.player_driven(*actor)) -
            kBackpackAddressBase;
        if (s.config.backpack_world->remote_object_notice)
            s.config.backpack_world->remote_object_notice(backpack);
        set_holder(n, backpack_holder_word(owner));
        read(n);
        // A backpack that is not dropped belongs to its actor, so the owner map has to point at
        // the new copy: an existing entry is redirected, otherwise one is appended.
        if (backpack_field_u8(s.backpack_records[n].object, bf::kDropped) == 0) {
            bool mapped = false;
            for (auto& [a, key] : s.owner_map)
                if (a == *actor) {
                    key = s.backpack_records[n].key;
                    mapped = true;
                }
            if (!mapped) s.owner_map.emplace_back(*actor, s.backpack_records[n].key);
        }
        return;
    }
    // A message about a backpack this machine does not have is ignored without an error.
    if (!found) return;
    const std::uint64_t n = *found;
    if (type == 1) {
        set_backpack_field_f32(s.backpack_records[n].object, bf::kTimer, 0.0f);
        remove_backpack_box(n);
        return;
    }
    // Unknown types leave before the bridge is demanded, so they cannot raise the exception below.
    if (type > 5) return;
    if (!s.config.lan_local_index || !s.config.backpack_message_bridge)
        combat_play_fail("00281680: the LAN backpack authority bridge is not supplied");
    const std::uint32_t local = *s.config.lan_local_index;
    const std::uint32_t holder = backpack_field_u32(s.backpack_records[n].object, bf::kHolder);
    switch (type) {
        case 2:
            // Only the current holder may grant, and only while the backpack is not in use. With
            // local 1, holder 1 and a request from 2, peer 2 becomes holder, all peers get type 4
            // and peer 2 gets type 3. With holder 3 instead, peer 2 gets type 5 naming 3.
            if (local != holder || backpack_field_u8(s.backpack_records[n].object, bf::kInUse) != 0) {
                s.config.backpack_message_bridge(
                    {5, static_cast<std::uint8_t>(holder), backpack, backpack, owner, {}});
                return;
            }
            // The holder moves before anything is sent, so a further request from another peer
            // already meets the refusal above.
            set_holder(n, backpack_holder_word(owner));
            s.config.backpack_message_bridge(
                {4, owner, backpack, backpack, kBackpackMessageEveryPeer, {}});
            s.config.backpack_message_bridge(
                {3, kBackpackMessageNoOwner, backpack, backpack, owner, packed_contents(n)});
            return;
        case 3:
            check_backpack_message(type, contents);
            read(n);
            // This peer held it already: the contents are refreshed, but no second pickup runs.
            if (local == holder) return;
            // The grant this peer asked for: it holds the backpack now and
            // the player's touch runs at once, between frames if need be.
            set_holder(n, local);
            set_backpack_field_u8(s.backpack_records[n].object, bf::kInUse, 1);
            s.world.actor(s.config.player)
                .visit_button_state(0, [this, backpack](std::int32_t, PlayerButtonState& state) {
                    backpack_pickup(backpack, state, true);
                });
            return;
        case 4:
            // A peer that reads its own number here leaves the holder alone. The type 4 notice
            // goes out before the type 3 grant; if it set the holder, the grant would take the
            // early return above and the pickup would never run.
            if (owner != local) set_holder(n, backpack_holder_word(owner));
            return;
        // Only type 5 arrives here. The refusal carries the real holder, which corrects this
        // machine's idea of it.
        default:
            set_holder(n, backpack_holder_word(owner));
            s.line("00281680: Backpack already in use");
            return;
    }
}

// Announces a backpack to every peer as a type 0 message, with the sender's LAN index, the object
// ID, the actor's LAN ID and the packed contents. Without a message bridge there is nobody to tell
// and it returns; with one, the LAN index and ID lookup are required.
void CombatPlaySession::send_backpack_identity(std::uint64_t actor, std::uint64_t key) {
    Impl& s = *impl_;
    if (!s.config.backpack_message_bridge) return;
    if (!s.config.lan_local_index || !s.config.lan_id_of)
        combat_play_fail("001a3520: the LAN backpack identity bridge is not supplied");
    const std::uint64_t n = s.backpack_by_key(key).key - kBackpackAddressBase;
    s.config.backpack_message_bridge(
        {0, static_cast<std::uint8_t>(*s.config.lan_local_index),
         backpack_field_u32(s.backpack_records[n].object, bf::kObjectId), s.config.lan_id_of(actor),
         kBackpackMessageEveryPeer, packed_contents(n)});
}

// Sets the holder word back to 0 on each listed backpack the client held and returns how many
// there were. Backpacks marked local only are passed over, whatever their holder word says.
std::size_t CombatPlaySession::release_backpack_holds(std::uint32_t client) {
    Impl& s = *impl_;
    if (!s.config.backpack_world) return 0;
    std::size_t released = 0;
    for (const std::uint32_t address : s.backpack_list) {
        WeaponBackpack& object = s.backpack_at(address).object;
        if (backpack_field_u8(object, bf::kLocalOnly) != 0 ||
            backpack_field_u32(object, bf::kHolder) != client)
            continue;
        set_backpack_field_u32(object, bf::kHolder, 0);
        ++released;
    }
    return released;
}

}  // namespace tovik
