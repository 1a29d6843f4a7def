/*
 * Maps routine names to small handlers that let a routine be run from a plain list of 32-bit
 * argument words. Each handler picks its words by position, calls the C++ routine with the given
 * memory and host, and returns either the routine's result or a fixed 0. The table holds no state
 * of its own; what a call changes lies behind the memory and host passed in. Word positions are a
 * contract with whoever supplies the words, and in a few entries they differ from the C++
 * parameter order.
 */
#include "net_npc_routines.h"

#include "client_session_hooks.h"
#include "console_net_steps.h"
#include "gen_info.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_nodes.h"
#include "npc_activation.h"
#include "npc_control.h"
#include "npc_copy_record.h"
#include "npc_table_users.h"
#include "npc_tables.h"

namespace tovik::lan {
namespace {

using M = LevelLoadMemory;
using H = LevelLoadHost;
using W = std::span<const std::uint32_t>;

// The reference can bind only while routine_word names a single function, because auto cannot
// choose from an overload set.
constexpr auto& w = routine_word;

// The strings are the names callers see, so renaming a C++ function does not call for a new string
// here. Some differ from the function they run: "SetActive" runs npc_set_active and "Activate"
// runs npc_activate. The array is constexpr, so it is ready before any dynamic initialisation
// runs.
constexpr TranslatedRoutine kRoutines[] = {
    // The session hooks.
    {"tovik::lan::npc_client_deactivate",
     [](M& m, H& h, W a) {
         // The fixed 0 is needed for the types: without it the lambda would return void and could
         // not share a table slot type with handlers that return a word, such as the one for
         // gen_info.
         npc_client_deactivate(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_client_activate",
     [](M& m, H& h, W a) {
         npc_client_activate(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::pack_level_info_msg",
     [](M& m, H& h, W a) {
         // The result is passed on unchanged, unlike in the neighbouring hooks, so a caller may
         // use it.
         return pack_level_info_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4));
     }},
    {"tovik::lan::network_frame_hook",
     [](M& m, H& h, W) {
         // The word list has no name because the hook takes no arguments; words supplied anyway
         // are ignored.
         network_frame_hook(m, h);
         return 0u;
     }},
    {"tovik::lan::start_lobby_game",
     [](M& m, H& h, W a) {
         start_lobby_game(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::check_msg_throttle",
     [](M& m, H& h, W) {
         check_msg_throttle(m, h);
         return 0u;
     }},
    {"tovik::lan::gen_info", [](M& m, H& h, W a) { return gen_info(m, h, w(a, 0)); }},
    {"tovik::lan::gen_info_create_table",
     [](M& m, H& h, W a) {
         // Word 0 is the console stack pointer here, whereas the gen_info entry just above takes
         // the manager in the same position.
         gen_info_create_table(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::gen_info_attach",
     [](M& m, H& h, W a) {
         gen_info_attach(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::gen_info_detach",
     [](M& m, H&, W) {
         // The routine needs memory alone, but the handler still accepts the host and the words so
         // that its signature matches the other entries.
         gen_info_detach(m);
         return 0u;
     }},
    {"tovik::lan::gen_info_reset",
     [](M& m, H& h, W) {
         gen_info_reset(m, h);
         return 0u;
     }},
    {"tovik::lan::gen_info_add",
     [](M& m, H& h, W a) {
         // Generator, owner and stack pointer arrive in parameter order. The set_owner entry uses
         // the same layout.
         gen_info_add(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::gen_info_set_owner",
     [](M& m, H& h, W a) {
         gen_info_set_owner(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::gen_info_set_interest",
     [](M& m, H& h, W a) {
         // Words 1 and 2 are crossed on purpose: the list holds generator, stack pointer, publish
         // word, while the function wants the stack pointer last. The list {0x100, 0x8000, 1} thus
         // gives generator 0x100, publish_word 1 and sp 0x8000. All of them are 32-bit words, so
         // the compiler would not notice if they were put back in plain order.
         gen_info_set_interest(m, h, w(a, 0), w(a, 2), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::gen_info_clear_interest",
     [](M& m, H& h, W a) {
         // Uses the same crossed layout as the set entry; a change to one word order has to be
         // made in both.
         gen_info_clear_interest(m, h, w(a, 0), w(a, 2), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::gen_info_owner", [](M& m, H&, W a) { return gen_info_owner(m, w(a, 0)); }},
    {"tovik::lan::gen_info_claimed", [](M& m, H&, W a) { return gen_info_claimed(m, w(a, 0)); }},
    {"tovik::lan::gen_info_owned_here",
     [](M& m, H& h, W a) { return gen_info_owned_here(m, h, w(a, 0)); }},
    {"tovik::lan::gen_info_interested",
     [](M& m, H& h, W a) { return gen_info_interested(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::gen_info_drop_player",
     [](M& m, H&, W a) {
         gen_info_drop_player(m, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::gen_info_apply_additions",
     [](M& m, H& h, W a) {
         // Here the carry is word 1 and the stack pointer word 2, in parameter order. The
         // apply_all entry below places the two the other way round, so its indices cannot be
         // copied from here.
         gen_info_apply_additions(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::gen_info_apply_interest",
     [](M& m, H& h, W a) {
         gen_info_apply_interest(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::gen_info_apply_owners",
     [](M& m, H& h, W a) {
         gen_info_apply_owners(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::gen_info_apply_all",
     [](M& m, H& h, W a) {
         // The list holds handle, mode, stack pointer, carry, but the function takes the carry
         // before the stack pointer. The list {0x10, 1, 0x8000, 7} therefore calls it with handle
         // 0x10, mode 1, carry 7 and sp 0x8000.
         gen_info_apply_all(m, h, w(a, 0), w(a, 1), w(a, 3), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::gen_info_sync",
     [](M& m, H& h, W a) {
         gen_info_sync(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::gen_info_publish",
     [](M& m, H& h, W a) {
         gen_info_publish(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::npc_table_user_begin",
     [](M& m, H& h, W a) { return npc_table_user_begin(m, h, w(a, 0)); }},
    {"tovik::lan::npc_table_user_end",
     [](M& m, H& h, W a) { return npc_table_user_end(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_tables_release_owned",
     [](M& m, H& h, W a) {
         npc_tables_release_owned(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::npc_table_find",
     [](M& m, H&, W a) { return npc_table_find(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_active_flag",
     [](M& m, H& h, W a) { return npc_active_flag(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_remote_flag",
     [](M& m, H& h, W a) { return npc_remote_flag(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_owner", [](M& m, H& h, W a) { return npc_owner(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_owner_of_key",
     [](M& m, H& h, W a) { return npc_owner_of_key(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::npc_previous_owner",
     [](M& m, H& h, W a) { return npc_previous_owner(m, h, w(a, 0), w(a, 1)); }},
    {"IsActiveOnRemote", [](M& m, H& h, W a) { return is_active_on_remote(m, h, w(a, 0)); }},
    {"tovik::lan::npc_owned_locally",
     [](M& m, H& h, W a) { return npc_owned_locally(m, h, w(a, 0)); }},
    {"tovik::lan::npc_table_add",
     [](M& m, H& h, W a) {
         npc_table_add(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"SetActive",
     [](M& m, H& h, W a) {
         // This name has no namespace prefix, while the npc_set_inactive entry that follows has
         // one, so a search by prefix finds only one of the pair.
         npc_set_active(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_set_inactive",
     [](M& m, H& h, W a) {
         npc_set_inactive(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_set_remote_flag",
     [](M& m, H& h, W a) {
         // Takes four words, one more than the active and inactive entries above.
         npc_set_remote_flag(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::npc_set_owner",
     [](M& m, H& h, W a) {
         npc_set_owner(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::npc_set_owner_of_key",
     [](M& m, H& h, W a) {
         // Has the same four-word shape as npc_set_owner, so mixing up the two calls would still
         // compile; only the name string tells which one is meant.
         npc_set_owner_of_key(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"DisconnectOwner",
     [](M& m, H& h, W a) {
         npc_disconnect_owner(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::queue_new_entry",
     [](M& m, H& h, W a) {
         queue_new_entry(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::queue_activation",
     [](M& m, H& h, W a) {
         queue_activation(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::queue_deactivation",
     [](M& m, H& h, W a) {
         queue_deactivation(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::queue_owner_change",
     [](M& m, H& h, W a) {
         queue_owner_change(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::queue_remote_flag",
     [](M& m, H& h, W a) {
         // The one queue entry with three words; the other four take two.
         queue_remote_flag(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_tables_ensure",
     [](M& m, H& h, W a) {
         npc_tables_ensure(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_tables_publish",
     [](M& m, H& h, W a) {
         npc_tables_publish(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::npc_table_bind",
     [](M& m, H& h, W a) {
         npc_table_bind(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_request_update",
     [](M& m, H& h, W a) {
         npc_table_request_update(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_pending",
     [](M& m, H& h, W a) {
         // Takes three words, while the six entries that follow, each for one kind of change, take
         // two.
         npc_table_apply_pending(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_new_entries",
     [](M& m, H& h, W a) {
         npc_table_apply_new_entries(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_activations",
     [](M& m, H& h, W a) {
         npc_table_apply_activations(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_deactivations",
     [](M& m, H& h, W a) {
         npc_table_apply_deactivations(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_owner_changes",
     [](M& m, H& h, W a) {
         npc_table_apply_owner_changes(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_remote_flags",
     [](M& m, H& h, W a) {
         npc_table_apply_remote_flags(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_table_apply_owner_disconnects",
     [](M& m, H& h, W a) {
         npc_table_apply_owner_disconnects(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::npc_tables_refresh_tick",
     [](M& m, H& h, W) {
         npc_tables_refresh_tick(m, h);
         return 0u;
     }},
    {"tovik::lan::npc_tables_reset",
     [](M& m, H&, W) {
         // Reset is given memory only, whereas the teardown entry below also passes the host on.
         npc_tables_reset(m);
         return 0u;
     }},
    {"tovik::lan::npc_tables_teardown",
     [](M& m, H& h, W) {
         npc_tables_teardown(m, h);
         return 0u;
     }},
    {"Activate",
     [](M& m, H& h, W a) {
         npc_activate(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_activate_for_client",
     [](M& m, H& h, W a) {
         npc_activate_for_client(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_activation_mask",
     [](M& m, H& h, W a) { return npc_activation_mask(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_set_activation_bit",
     [](M& m, H& h, W a) {
         // Four words go in and the fixed 0 comes back, so a caller that wants the resulting mask
         // must ask through npc_activation_mask.
         npc_set_activation_bit(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    // The hand-over's cNetActivateAndControlMsg.
    {"tovik::net::clone_message_48",
     [](M& m, H& h, W a) { return net::clone_message_48(m, h, w(a, 0)); }},
    {"tovik::net::destroy_message_0x4E0EA0",
     [](M& m, H& h, W a) { return net::destroy_message_0x4E0EA0(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::net::write_message_12",
     [](M& m, H& h, W a) {
         // The message kind is fixed here and not read from the list, so word 0 becomes the
         // function's fourth argument and word 4 its eighth. A caller that counts the kind as a
         // word would shift all the others by one.
         return net::write_message_12(m, h, net::Message12Kind::second, w(a, 0), w(a, 1),
                                      w(a, 2), w(a, 3), w(a, 4));
     }},
    {"tovik::net::post_registered_notices",
     [](M& m, H& h, W a) { return net::post_registered_notices(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::npc_hand_over_control",
     [](M& m, H& h, W a) {
         npc_hand_over_control(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::npc_resolve_control",
     [](M& m, H& h, W a) {
         // Takes one word more than the hand-over entry above, so the two lists are not
         // interchangeable.
         npc_resolve_control(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::send_npc_state",
     [](M& m, H& h, W a) {
         send_npc_state(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"AddCopyMsg",
     [](M& m, H& h, W a) {
         add_copy_msg(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::start_transfer_deadline",
     [](M& m, H& h, W a) {
         start_transfer_deadline(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::cancel_transfer_deadline",
     [](M& m, H& h, W a) {
         cancel_transfer_deadline(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::acknowledge_transfer",
     [](M& m, H& h, W a) {
         // Needs a second word, unlike the start, cancel and expire entries around it, which take
         // one.
         acknowledge_transfer(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::expire_transfer_deadlines",
     [](M& m, H& h, W a) {
         expire_transfer_deadlines(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::apply_pending_activations",
     [](M& m, H& h, W) {
         // Takes no words, so what is pending has to be found through the memory and host alone.
         apply_pending_activations(m, h);
         return 0u;
     }},
    {"tovik::lan::npc_forget_control",
     [](M& m, H& h, W a) {
         npc_forget_control(m, h, w(a, 0));
         return 0u;
     }},
    {"cNetObjectMgr_Reset",
     [](M& m, H& h, W) {
         // The string and the function name share no common spelling, so look for the string when
         // tracing a call to this entry.
         net_object_manager_reset(m, h);
         return 0u;
     }},
    {"tovik::lan::node_construct_from_stream",
     [](M& m, H& h, W a) {
         // Word 0 must already point at storage for the node, since the constructor fills it and
         // allocates no node itself. Word 1 is the stream, whose cursor is left after the entry.
         // Word 3 is the stack pointer: the constructor overwrites the 16 bytes below it, so with
         // 0x8000 the bytes 0x7FF0 to 0x7FFF must be free. The returned word is the node address
         // again.
         return node_construct_from_stream(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
     }},
    {"tovik::lan::node_destroy",
     [](M& m, H& h, W a) { return node_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_record_construct",
     [](M& m, H& h, W a) { return copy_record_construct(m, h, w(a, 0)); }},
    {"tovik::lan::copy_record_assign",
     [](M& m, H& h, W a) { return copy_record_assign(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_record_assign_head",
     [](M& m, H&, W a) { return copy_record_assign_head(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_record_clear_head",
     [](M& m, H&, W a) { return copy_record_clear_head(m, w(a, 0)); }},
    {"tovik::lan::check_headset_voice_teardown",
     [](M& m, H&, W) { return check_headset_voice_teardown(m); }},
};

}  // namespace

// Returns a read-only view and copies nothing. The array has static storage, so the view stays
// valid for the whole run, and as the array is local to this unit, this function is how other code
// reaches it.
std::span<const TranslatedRoutine> net_npc_routines() {
    return kRoutines;
}

}  // namespace tovik::lan
