/*
 * Binds routine names to C++ functions, so that a caller holding a list of 32-bit argument words
 * can run the object manager, NetMap, message, player state and component functions. An entry
 * pairs a name with a lambda that takes the memory, the host and the argument words. The lambda
 * picks words by position, passes them on with whichever of memory and host the function needs,
 * and returns one 32-bit word, which is 0 where the function gives no result to pass back.
 * net_object_routines hands out a view of the whole table. The table itself is constant, so state
 * that outlasts a call lives in the memory and host passed in.
 */
#include "net_object_routines.h"

#include "character_creation.h"
#include "deferred_releases.h"
#include "destination_message.h"
#include "game_messages.h"
#include "human_sync.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_components.h"
#include "net_game_object.h"
#include "net_messages.h"
#include "net_sending.h"
#include "netmap.h"
#include "object_scopes.h"
#include "player_state.h"
#include "remote_controller.h"

namespace tovik::lan {
namespace {

using M = LevelLoadMemory;
using H = LevelLoadHost;
using W = std::span<const std::uint32_t>;

// Reads one argument word by its position; w(a, 0) is the first. The reference sits at namespace
// scope and has static storage, so the lambdas below use it without a capture. `auto&` can deduce
// from a single function only, so a second overload of routine_word would stop this line from
// compiling.
constexpr auto& w = routine_word;

// The index given to w is the word's place in the caller's list, which can differ from its place
// in the C++ call. pack_destination_msg reads words 0, 1, 2, 5 and 6 and passes over 3 and 4;
// send_compact_appearance passes over word 2 and reads up to word 7. The object flag entries also
// add a number fixed here: pack_object_flag serves three names with 1, 0 and 2, so a caller
// chooses the number by the name and cannot override it. Flag 3 is packed by a function of its
// own.
constexpr TranslatedRoutine kRoutines[] = {
    // The object manager.
    {"tovik::lan::net_object_construct",
     [](M& m, H&, W a) { return net_object_construct(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::net_object_destroy",
     [](M& m, H& h, W a) { return net_object_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::deferred_delete_fire",
     [](M& m, H& h, W a) {
         // The call and the return are separate statements because there is no result to hand on.
         // The 0u matters: the lambda's return type is deduced, and a plain 0 would make it int
         // instead of the unsigned word the other entries return.
         deferred_delete_fire(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::deferred_delete_record_matches",
     [](M& m, H&, W a) { return deferred_delete_record_matches(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::interrupt_guard_enter",
     [](M& m, H& h, W a) { return interrupt_guard_enter(m, h, w(a, 0)); }},
    {"tovik::lan::interrupt_guard_leave",
     [](M& m, H& h, W a) { return interrupt_guard_leave(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::create_object_scopes",
     [](M& m, H& h, W a) {
         create_object_scopes(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::scope_delete", [](M& m, H& h, W a) { return scope_delete(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::scope_list", [](M& m, H& h, W) { return scope_list(m, h); }},
    {"tovik::lan::scope_list_destroy",
     [](M& m, H& h, W a) { return scope_list_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::scope_flush",
     [](M& m, H& h, W a) {
         scope_flush(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::flush_scopes",
     [](M& m, H& h, W) {
         // The argument span is unnamed in this lambda, so words a caller supplies are ignored and
         // the function works from memory and host alone. scope_flush above is different: it reads
         // two words.
         flush_scopes(m, h);
         return 0u;
     }},
    {"tovik::lan::flush_scopes_now",
     [](M& m, H& h, W) {
         // Has the same call shape as flush_scopes, so the compiler would accept either function
         // under either name. Keep the string and the call paired when editing these two entries.
         flush_scopes_now(m, h);
         return 0u;
     }},
    {"tovik::lan::set_object_scope",
     [](M& m, H&, W a) {
         // The host is left unnamed because this function works on memory alone. The parameter
         // stays in the list since the entries share one call shape, and a lambda with fewer
         // parameters would not fit the table.
         set_object_scope(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::object_scope", [](M& m, H&, W a) { return object_scope(m, w(a, 0)); }},
    {"tovik::lan::root_scope", [](M& m, H&, W) { return root_scope(m); }},
    {"tovik::lan::world_scope", [](M& m, H&, W) { return world_scope(m); }},
    {"tovik::lan::make_object_key",
     [](M& m, H&, W a) { return make_object_key(m, w(a, 0), w(a, 1), w(a, 2), w(a, 3)); }},
    {"tovik::lan::is_object_class", [](M&, H&, W a) { return is_object_class(w(a, 0)); }},
    {"tovik::lan::is_object_serial", [](M&, H&, W a) { return is_object_serial(w(a, 0)); }},
    // The deferred-release queue and its list instance.
    {"tovik::lan::init_deferred_release_queue",
     [](M& m, H& h, W a) {
         init_deferred_release_queue(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::destroy_deferred_release_queue",
     [](M& m, H& h, W a) {
         // Unlike the other entries of the deferred-release queue, this one passes the function's
         // own word back, so ending it with 0 as they do would change what the caller sees. It
         // also reads three words, where the destroy entries of the message classes read two.
         return destroy_deferred_release_queue(m, h, w(a, 0), w(a, 1), w(a, 2));
     }},
    {"tovik::lan::queue_deferred_release",
     [](M& m, H& h, W a) {
         queue_deferred_release(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::advance_deferred_releases",
     [](M& m, H& h, W a) {
         // Needs three words, while the flush below needs one. The two cannot share an argument
         // list built for the flush, because words 1 and 2 would then be absent here.
         advance_deferred_releases(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::flush_deferred_releases",
     [](M& m, H& h, W a) {
         flush_deferred_releases(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::detach_deferred_release",
     [](M& m, H& h, W a) {
         detach_deferred_release(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::list_push_back",
     [](M& m, H& h, W a) {
         // The entries that change a list, meaning push back, insert, remove and erase range,
         // return 0 to the caller, so no position or count comes back from them. They differ in
         // length: three words for a push back or a remove, four for an insert or an erase range.
         list_push_back(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::pointer_list_insert",
     [](M& m, H& h, W a) {
         pointer_list_insert(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::pointer_list_remove",
     [](M& m, H& h, W a) {
         pointer_list_remove(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::pointer_list_erase_range",
     [](M& m, H& h, W a) {
         pointer_list_erase_range(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::iterator_copy", [](M& m, H&, W a) { return iterator_copy(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::list_begin",
     [](M& m, H&, W a) {
         // With 0 as the result, a position found by this call can reach the caller only through
         // memory. It cannot come back in the arguments either, since the span is over const
         // words. iterator_copy above behaves differently and returns its function's word.
         list_begin(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::list_end",
     [](M& m, H&, W a) {
         list_end(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    // The NetMap.
    {"tovik::lan::netmap_object_slot",
     [](M& m, H&, W a) { return netmap_object_slot(m, w(a, 0)); }},
    {"tovik::lan::netmap_queue_creation",
     [](M& m, H& h, W a) {
         // Queuing answers 0 whatever happened, so the caller learns nothing about the outcome
         // from the result. netmap_bind and netmap_take_creation do return their function's word.
         // All four words are passed in the caller's order.
         netmap_queue_creation(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::netmap_bind",
     [](M& m, H& h, W a) { return netmap_bind(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::netmap_take_creation",
     [](M& m, H&, W a) { return netmap_take_creation(m, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::netmap_apply_creations",
     [](M& m, H& h, W a) {
         netmap_apply_creations(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::announce_client_joined",
     [](M& m, H& h, W a) {
         announce_client_joined(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::announce_to_connected_clients",
     [](M& m, H& h, W a) {
         announce_to_connected_clients(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::reset_net_tables",
     [](M& m, H& h, W a) {
         reset_net_tables(m, h, w(a, 0));
         return 0u;
     }},
    // Sending, ownership and players.
    {"tovik::lan::send_packet",
     [](M& m, H& h, W a) { return send_packet(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::send_message",
     [](M& m, H& h, W a) { return send_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::object_owner", [](M& m, H& h, W a) { return object_owner(m, h, w(a, 0)); }},
    {"tovik::lan::next_object_serial", [](M& m, H& h, W) { return next_object_serial(m, h); }},
    {"tovik::lan::net_manager_start",
     [](M& m, H& h, W a) {
         // The 0 is a fixed answer and says nothing about whether the start succeeded. A caller
         // must not test it as a status.
         net_manager_start(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::nearest_player",
     [](M& m, H& h, W a) { return nearest_player(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::local_player", [](M& m, H&, W) { return local_player(m); }},
    {"tovik::lan::set_local_player",
     [](M& m, H&, W a) {
         // The setter returns 0, not the old or the new value; local_player is the entry that
         // returns a word. Both pass memory without the host, so the value they exchange is held
         // there.
         set_local_player(m, w(a, 0));
         return 0u;
     }},
    // Posting and the message classes.
    {"tovik::lan::post_message_to_object", [](M& m, H& h, W a) { return post_message_to_object(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3)); }},
    {"tovik::lan::clone_disable_message", [](M& m, H& h, W a) { return clone_disable_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_disable_message", [](M& m, H& h, W a) { return destroy_disable_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_enable_message", [](M& m, H& h, W a) { return clone_enable_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_enable_message", [](M& m, H& h, W a) { return destroy_enable_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_play_game_msg", [](M& m, H& h, W a) { return clone_play_game_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_play_game_msg", [](M& m, H& h, W a) { return destroy_play_game_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_spawn_msg", [](M& m, H& h, W a) { return clone_spawn_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_spawn_msg", [](M& m, H& h, W a) { return destroy_spawn_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_transfer_notice", [](M& m, H& h, W a) { return clone_transfer_notice(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_transfer_notice", [](M& m, H& h, W a) { return destroy_transfer_notice(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_transfer_recv_msg", [](M& m, H& h, W a) { return clone_transfer_recv_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_transfer_recv_msg", [](M& m, H& h, W a) { return destroy_transfer_recv_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_object_flag_msg", [](M& m, H& h, W a) { return clone_object_flag_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_object_flag_msg", [](M& m, H& h, W a) { return destroy_object_flag_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_disable_message", [](M& m, H& h, W a) { return pack_disable_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_enable_message", [](M& m, H& h, W a) { return pack_enable_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_play_game_msg", [](M& m, H& h, W a) { return pack_play_game_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_spawn_msg", [](M& m, H& h, W a) { return pack_spawn_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_transfer_recv_msg", [](M& m, H& h, W a) { return pack_transfer_recv_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_takeover_notice", [](M& m, H& h, W a) { return pack_takeover_notice(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::pack_object_flag_msg", [](M& m, H& h, W a) { return pack_object_flag(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), 1); }},
    {"tovik::lan::send_disable_message",
     [](M& m, H& h, W a) {
         // Word 2 is the broadcast word. For the list {message, key, 1} the function receives 1 as
         // its broadcast argument.
         send_disable_message(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::send_enable_message",
     [](M& m, H& h, W a) {
         // Enabling has no broadcast parameter, so this entry reads two words. Given the same
         // {message, key, 1} as the disable entry, it uses the first two and the 1 has no effect.
         send_enable_message(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::construct_spawn_msg", [](M& m, H& h, W a) { return construct_spawn_msg(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::receive_spawn_msg", [](M& m, H& h, W a) { return receive_spawn_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::receive_transfer_recv_msg", [](M& m, H& h, W a) { return receive_transfer_recv_msg(m, h, w(a, 0), w(a, 1)); }},
    // The damage, character action, generator and object flag messages.
    {"tovik::lan::clone_damage_message", [](M& m, H& h, W a) { return clone_damage_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_damage_message", [](M& m, H& h, W a) { return destroy_damage_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_damage_message", [](M& m, H& h, W a) { return pack_damage_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_damage_message", [](M& m, H& h, W a) { return receive_damage_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_char_action_message", [](M& m, H& h, W a) { return clone_char_action_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_char_action_message", [](M& m, H& h, W a) { return destroy_char_action_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_char_action_message", [](M& m, H& h, W a) { return pack_char_action_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_char_action_message", [](M& m, H& h, W a) { return receive_char_action_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_despawn_message", [](M& m, H& h, W a) { return clone_despawn_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_despawn_message", [](M& m, H& h, W a) { return destroy_despawn_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_despawn_message", [](M& m, H& h, W a) { return pack_despawn_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_despawn_message", [](M& m, H& h, W a) { return receive_despawn_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_generator_data_message", [](M& m, H& h, W a) { return clone_generator_data_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_generator_data_message", [](M& m, H& h, W a) { return destroy_generator_data_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_generator_data_message", [](M& m, H& h, W a) { return pack_generator_data_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_generator_data_message", [](M& m, H& h, W a) { return receive_generator_data_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_object_flag_msg_0", [](M& m, H& h, W a) { return clone_object_flag_message(m, h, w(a, 0), 0); }},
    {"tovik::lan::clone_object_flag_msg_2", [](M& m, H& h, W a) { return clone_object_flag_message(m, h, w(a, 0), 2); }},
    {"tovik::lan::clone_object_flag_msg_3", [](M& m, H& h, W a) { return clone_object_flag_message(m, h, w(a, 0), 3); }},
    {"tovik::lan::destroy_object_flag_msg_0", [](M& m, H& h, W a) { return destroy_object_flag_message(m, h, w(a, 0), w(a, 1), 0); }},
    {"tovik::lan::destroy_object_flag_msg_2", [](M& m, H& h, W a) { return destroy_object_flag_message(m, h, w(a, 0), w(a, 1), 2); }},
    {"tovik::lan::destroy_object_flag_msg_3", [](M& m, H& h, W a) { return destroy_object_flag_message(m, h, w(a, 0), w(a, 1), 3); }},
    {"tovik::lan::pack_object_flag_msg_0", [](M& m, H& h, W a) { return pack_object_flag(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), 0); }},
    {"tovik::lan::pack_object_flag_msg_2", [](M& m, H& h, W a) { return pack_object_flag(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), 2); }},
    {"tovik::lan::pack_object_flag_msg_3", [](M& m, H& h, W a) { return pack_object_flag_msg_3(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_object_flag_msg", [](M& m, H& h, W a) { return receive_object_flag_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_npc_msgs", [](M& m, H& h, W a) { return clone_npc_msgs(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_npc_msgs", [](M& m, H& h, W a) { return destroy_npc_msgs(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_npc_msgs", [](M& m, H& h, W a) { return pack_npc_msgs(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::send_path_msg",
     [](M& m, H& h, W a) {
         // Sending a path message reports nothing to the caller, while the clone, destroy, pack
         // and receive entries of the same message return their function's word.
         send_path_msg(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::clone_path_msg", [](M& m, H& h, W a) { return clone_path_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_path_msg", [](M& m, H& h, W a) { return destroy_path_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::path_msg_position",
     [](M& m, H&, W a) {
         // Nothing is returned in the result word, so whatever this function produces has to be
         // read from memory afterwards. It does not need the host.
         path_msg_position(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::pack_path_msg", [](M& m, H& h, W a) { return pack_path_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_path_msg", [](M& m, H& h, W a) { return receive_path_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_destination_msg", [](M& m, H& h, W a) { return clone_destination_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_destination_msg", [](M& m, H& h, W a) { return destroy_destination_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_destination_msg", [](M& m, H& h, W a) { return pack_destination_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 5), w(a, 6)); }},
    {"tovik::lan::receive_destination_msg", [](M& m, H& h, W a) { return receive_destination_msg(m, h, w(a, 0), w(a, 1)); }},
    // The character creation messages and the copy record.
    {"tovik::lan::send_compact_appearance", [](M& m, H& h, W a) { return send_compact_appearance(m, h, w(a, 0), w(a, 1), w(a, 3), w(a, 4), w(a, 5), w(a, 6), w(a, 7)); }},
    {"tovik::lan::receive_compact_appearance", [](M& m, H& h, W a) { return receive_compact_appearance(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::send_named_character", [](M& m, H& h, W a) { return send_named_character(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), w(a, 5), w(a, 6), w(a, 7)); }},
    {"tovik::lan::receive_named_character", [](M& m, H& h, W a) { return receive_named_character(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_vector4", [](M& m, H&, W a) { return copy_vector4(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_nine_words", [](M& m, H&, W a) { return copy_nine_words(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_slot_subrecord", [](M& m, H&, W a) { return copy_slot_subrecord(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_pose_subrecord", [](M& m, H&, W a) { return copy_pose_subrecord(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::copy_motion_subrecord", [](M& m, H&, W a) { return copy_motion_subrecord(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::assign_copy_subrecord", [](M& m, H&, W a) { return assign_copy_subrecord(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::init_copy_slot", [](M& m, H&, W a) { return init_copy_slot(m, w(a, 0)); }},
    {"tovik::lan::init_copy_subrecord", [](M& m, H& h, W a) { return init_copy_subrecord(m, h, w(a, 0)); }},
    {"tovik::lan::versioned_value_set", [](M& m, H&, W a) { return versioned_value_set(m, w(a, 0), w(a, 1), w(a, 2)); }},
    // The player state objects.
    {"tovik::lan::create_net_human",
     [](M& m, H& h, W a) {
         // Word 0 is skipped, so the function's first word is the caller's second. For the list
         // {10, 20, 30} the function gets 20 and 30. Starting at index 0 would shift both values
         // by one place.
         create_net_human(m, h, w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::net_human_created",
     [](M& m, H& h, W a) {
         // Reads from word 0, unlike the entry above, so {10, 20, 30} reaches the function whole.
         // The offset used for create_net_human must not be copied here.
         net_human_created(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::net_human_changed",
     [](M& m, H& h, W a) {
         // Reads words 1 to 3, so the caller has to supply four words although the function takes
         // three. Word 0 keeps its place in the list and is not looked at.
         net_human_changed(m, h, w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::net_human_request_ownership",
     [](M& m, H& h, W a) {
         // The 0 that comes back does not mean that ownership was granted or refused; the entry
         // reports no outcome. One word is enough here, while the release below takes two.
         net_human_request_ownership(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::net_human_release_ownership",
     [](M& m, H& h, W a) {
         net_human_release_ownership(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::controller_set_state_record",
     [](M& m, H& h, W a) {
         controller_set_state_record(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::controller_set_weapon_record",
     [](M& m, H& h, W a) {
         // This entry and the state record entry above have the same shape and differ only in the
         // function called. The arguments are all words of one type, so neither a swapped pair of
         // arguments nor a call placed under the wrong name would be caught at compile time.
         controller_set_weapon_record(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::bind_state_record",
     [](M& m, H& h, W a) {
         bind_state_record(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::headset_semaphore_created",
     [](M& m, H& h, W a) {
         headset_semaphore_created(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::headset_semaphore_changed",
     [](M& m, H& h, W a) {
         // Reads one word more than the created entry above. From {10, 20, 30} this call passes
         // all three, while the created entry would pass 10 and 20.
         headset_semaphore_changed(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::ignore_object_callback",
     [](M& m, H&, W) {
         // Neither the host nor the arguments are used, so nothing in the argument list can change
         // what this call does. The full parameter list remains so that the callback can be made
         // in the same way as the others.
         ignore_object_callback(m);
         return 0u;
     }},
    {"tovik::lan::headset_semaphore_deleted",
     [](M& m, H&, W) {
         // Takes memory alone, while the created and changed entries of the semaphore read the
         // caller's words. The function therefore cannot learn from the arguments which object the
         // callback was about, and must rely on what memory holds.
         headset_semaphore_deleted(m);
         return 0u;
     }},
    {"tovik::lan::init_net_human_head",
     [](M& m, H&, W a) {
         init_net_human_head(m, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::set_network_key",
     [](M& m, H&, W a) {
         set_network_key(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::remove_departed_human", [](M& m, H& h, W a) { return remove_departed_human(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::construct_copy_message", [](M& m, H& h, W a) { return construct_copy_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::clone_copy_message", [](M& m, H& h, W a) { return clone_copy_message(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_copy_message", [](M& m, H& h, W a) { return destroy_copy_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_copy_message", [](M& m, H& h, W a) { return pack_copy_message(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_copy_message", [](M& m, H& h, W a) { return receive_copy_message(m, h, w(a, 0), w(a, 1)); }},
    // The remote human controller.
    {"tovik::lan::remote_controller_init", [](M& m, H& h, W a) { return remote_controller_init(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::remote_controller_destroy", [](M& m, H& h, W a) { return remote_controller_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::remote_owner_index", [](M& m, H& h, W a) { return remote_owner_index(m, h, w(a, 0)); }},
    {"tovik::lan::update_player_heading",
     [](M& m, H& h, W a) {
         // All three words are handed over in order. A heading worked out by the function is not
         // part of the result, since the caller gets 0.
         update_player_heading(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::send_character_to_client", [](M& m, H& h, W a) { return send_character_to_client(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    // The network game object and its health message.
    {"tovik::lan::construct_net_game_object", [](M& m, H&, W a) { return construct_net_game_object(m, w(a, 0), w(a, 1), w(a, 2), w(a, 3)); }},
    {"tovik::lan::destroy_net_game_object", [](M& m, H& h, W a) { return destroy_net_game_object(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::set_object_transform",
     [](M& m, H& h, W a) {
         set_object_transform(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::controller_query", [](M& m, H& h, W a) { return controller_query(m, h, w(a, 0)); }},
    {"tovik::lan::clone_health_msg", [](M& m, H& h, W a) { return clone_health_msg(m, h, w(a, 0)); }},
    {"tovik::lan::destroy_health_msg", [](M& m, H& h, W a) { return destroy_health_msg(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::pack_health_msg", [](M& m, H& h, W a) { return pack_health_msg(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4)); }},
    {"tovik::lan::receive_health_msg", [](M& m, H& h, W a) { return receive_health_msg(m, h, w(a, 0), w(a, 1)); }},
    {"cHNE_SendPlayGame",
     [](M& m, H& h, W a) {
         // Word 0 is the caller's console stack pointer, the function's only parameter besides
         // memory and host. It has to be supplied even though the routine takes no other argument.
         // Where a routine has words of its own, the stack pointer follows them: it is word 3 for
         // post_message_to_object, word 2 for construct_spawn_msg and word 1 for
         // receive_spawn_msg.
         send_play_game(m, h, w(a, 0));
         return 0u;
     }},
    // Network components and the registration.
    {"tovik::lan::construct_network_component",
     [](M& m, H&, W a) { return construct_network_component(m, w(a, 0)); }},
    {"tovik::lan::destroy_network_component",
     [](M& m, H& h, W a) { return destroy_network_component(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::construct_scaled_component",
     [](M& m, H&, W a) { return construct_scaled_component(m, w(a, 0)); }},
    {"tovik::lan::destroy_scaled_component",
     [](M& m, H& h, W a) { return destroy_scaled_component(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::destroy_human_component",
     [](M& m, H& h, W a) { return destroy_human_component(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::set_human_component_word",
     [](M& m, H&, W a) {
         // Like the construct entries for components, this setter passes memory only, while the
         // destroy entries also pass the host. If one of these functions comes to need the host,
         // its lambda has to name that parameter and hand it on.
         set_human_component_word(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::register_network_object",
     [](M& m, H& h, W a) {
         // The 0 returned here is not a handle or an index for the new registration, and it does
         // not show whether the registration took effect.
         register_network_object(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
};

}  // namespace

// The table has internal linkage, so code elsewhere reaches the entries through this function. The
// span carries the length of the array, so an entry added to the table is picked up without a
// count to update.
std::span<const TranslatedRoutine> net_object_routines() {
    // The array converts to a span over its own elements, with no copy made. The view stays valid
    // after the return because the table has static storage; a local array would leave it
    // dangling. As the table is constexpr it is ready before any dynamic initialization, so this
    // may be called from the initializer of another global. The elements are const, so a caller
    // cannot rebind a name.
    return kRoutines;
}

}  // namespace tovik::lan
