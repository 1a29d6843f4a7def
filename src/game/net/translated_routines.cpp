/*
 * Binds the names of translated network routines to small adapters, so that a caller holding only
 * a name and a list of 32-bit words can run them. An adapter receives the memory, the host and the
 * words, picks its words by position, calls the typed routine and hands back one 32-bit result.
 * The adapters sit in one constant table, which translated_routines exposes whole and
 * find_translated_routine searches by name. Nothing here changes at run time: lasting effects
 * happen in the memory and host passed in. The word positions in a row are its contract with the
 * binding, so changing an index changes which argument a routine receives.
 */
#include "translated_routines.h"

#include "console_map.h"
#include "console_net.h"
#include "console_vector.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"
#include "net_registrations.h"
#include "network_session.h"
#include "script_registry.h"
#include "transform_nodes.h"

#include <algorithm>

namespace tovik::lan {
namespace {

using M = LevelLoadMemory;
using H = LevelLoadHost;
using W = std::span<const std::uint32_t>;

// Short name for routine_word, at namespace scope so that the lambdas below can use it without a
// capture. Reads past the end give 0: for the words {5, 9}, w(a, 1) is 9 and w(a, 2) is 0.
constexpr auto& w = routine_word;

// The lambdas must stay without captures, since only such a lambda converts to the plain function
// pointer in TranslatedRoutine. The number of words is not checked against the routine: missing
// ones arrive as 0 and surplus ones are ignored. A row can also supply an argument itself, as
// cHNE_StartUpdateThread does with 0x4295E0 ahead of the caller's word 0. An unnamed H& or W marks
// a routine that needs no host or no words.
constexpr TranslatedRoutine kRoutines[] = {
    // The transform nodes.
    {"tovik::lan::transform_node_init",
     [](M& m, H& h, W a) { return transform_node_init(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::transform_node_init_default",
     [](M& m, H& h, W a) { return transform_node_init_default(m, h, w(a, 0)); }},
    {"tovik::lan::transform_node_destroy",
     [](M& m, H& h, W a) { return transform_node_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::transform_base_destroy",
     [](M& m, H& h, W a) { return transform_base_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::transform_update",
     [](M& m, H&, W a) {
         // The words carry only the node's address. The refreshed world matrix is left in the node
         // in memory, not returned.
         transform_update(m, w(a, 0));
         // A routine without a result reports 0. The u suffix matters: the lambda's return type is
         // deduced from this statement, and a plain 0 would make it int, which does not convert to
         // TranslatedRoutineRun. The same holds for the other rows that end this way.
         return 0u;
     }},
    {"tovik::lan::transform_detach",
     [](M& m, H& h, W a) {
         // The order is node, keep, frame top. A keep of 0 lets the world placement change with
         // the loss of the parent; any other handling of that word belongs to the routine, as it
         // is passed on unconverted.
         transform_detach(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::transform_set_world",
     [](M& m, H& h, W a) {
         // Word 1 is the address of the wanted world matrix, not the matrix itself; the routine
         // derives the local matrix from it and the parent.
         transform_set_world(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::transform_detach_object",
     [](M& m, H& h, W a) {
         // Here word 1 is the object and word 2 is keep, whereas in transform_detach keep is word
         // 1 and word 2 is the frame top. The two rows cannot share a word list.
         transform_detach_object(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::copy_matrix_at_16",
     [](M& m, H&, W a) {
         copy_matrix_at_16(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    // The script symbol registry.
    {"tovik::lan::function_record_destroy",
     [](M& m, H& h, W a) { return function_record_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::function_record_init",
     [](M& m, H& h, W a) {
         // Five words in their given order. A binding that passes only three makes the last two
         // arguments 0 instead of failing.
         return function_record_init(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4));
     }},
    {"tovik::lan::script_type_destroy",
     [](M& m, H& h, W a) { return script_type_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::word_vector_at", [](M& m, H&, W a) { return word_vector_at(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::member_function_init",
     [](M& m, H& h, W a) {
         // Seven words, the longest fixed list in the table, shared in length with
         // add_function_record. Its result is returned to the caller, while that routine's row
         // reports 0.
         return member_function_init(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), w(a, 5),
                                     w(a, 6));
     }},
    {"tovik::lan::add_function_record",
     [](M& m, H& h, W a) {
         add_function_record(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), w(a, 5), w(a, 6));
         return 0u;
     }},
    // The whole argument list, then the frame top.
    {"tovik::lan::register_member_function",
     [](M& m, H& h, W a) {
         // The number of arguments varies, so the frame top is found from the end: the words {a,
         // b, c, d} become the list {a, b, c} with frame top d, and a single word becomes an empty
         // list with that word as frame top. The empty case needs its own branch because a.size()
         // - 1 would wrap around and a.back() needs at least one element.
         return a.empty() ? register_member_function(m, h, a, 0)
                          : register_member_function(m, h, a.first(a.size() - 1), a.back());
     }},
    {"tovik::lan::register_script_function",
     [](M& m, H& h, W a) {
         // Splits the words as register_member_function does, with the last one as frame top, and
         // guards the empty list for the same reason.
         return a.empty() ? register_script_function(m, h, a, 0)
                          : register_script_function(m, h, a.first(a.size() - 1), a.back());
     }},
    {"tovik::lan::join_script_name",
     [](M& m, H& h, W a) { return join_script_name(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::owned_vector_init", [](M& m, H&, W a) { return owned_vector_init(m, w(a, 0)); }},
    {"tovik::lan::owned_vector_init_reserved",
     [](M& m, H& h, W a) { return owned_vector_init_reserved(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::owned_vector_destroy",
     [](M& m, H& h, W a) { return owned_vector_destroy(m, h, w(a, 0), w(a, 1)); }},
    // Net registrations.
    // The registration entries (0x165BC0, 0x3FB250) stay unbound until the
    // session start-up routines they call first (0x3A6710, 0x42AF00) land:
    // bound now, the core could not be built.
    {"tovik::lan::register_exit_call",
     [](M& m, H&, W a) { return register_exit_call(m, w(a, 0), w(a, 1), w(a, 2)); }},
    // Shared routines.
    {"tovik::lan::construct_message",
     [](M& m, H& h, W a) { return construct_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::destroy_message",
     [](M& m, H& h, W a) { return destroy_message(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::delete_if_owned",
     [](M& m, H& h, W a) { return delete_if_owned(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::write_message_header",
     [](M& m, H& h, W a) { return write_message_header(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3)); }},
    {"tovik::lan::controller_or_self",
     [](M& m, H&, W a) { return controller_or_self(m, w(a, 0)); }},
    {"tovik::lan::message_type_handle", [](M& m, H&, W) { return message_type_handle(m); }},
    {"tovik::lan::message_type_handle_address",
     [](M&, H&, W) { return message_type_handle_address(); }},
    // Ordered maps and trees.
    {"tovik::lan::tree_iterator_next",
     [](M& m, H&, W a) {
         // The routine returns nothing and gets word 0 as an address, so the step it takes can
         // only be seen in memory.
         tree_iterator_next(m, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::tree_insert_rebalance",
     [](M& m, H& h, W a) {
         tree_insert_rebalance(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::tree_erase_rebalance",
     [](M& m, H& h, W a) {
         // The successor's iterator word lives in the routine's frame.
         tree_erase_rebalance(m, h, w(a, 0), w(a, 1), w(a, 1), w(a, 2) - 4);
         // The call above passes word 1 twice and places the iterator word 4 bytes below the frame
         // top: a word 2 of 0x1000 gives 0xFFC. The binding has to supply word 2, since the 0 that
         // stands for a missing word would wrap to 0xFFFFFFFC.
         return 0u;
     }},
    {"tovik::lan::tree_rotate_left",
     [](M& m, H&, W a) {
         tree_rotate_left(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::tree_rotate_right",
     [](M& m, H&, W a) {
         tree_rotate_right(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::unregister_map_entry",
     [](M& m, H& h, W a) { return unregister_map_entry(m, h, w(a, 0)); }},
    {"tovik::lan::store_word", [](M& m, H&, W a) { return store_word(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::find_last_byte",
     [](M& m, H&, W a) { return find_last_byte(m, w(a, 0), w(a, 1)); }},
    // Vectors and the key map.
    {"tovik::lan::word_vector_insert",
     [](M& m, H& h, W a) {
         word_vector_insert(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::word_vector_reserve",
     [](M& m, H& h, W a) {
         word_vector_reserve(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::word_vector_reserve_entry",
     [](M& m, H& h, W a) {
         word_vector_reserve_entry(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::word_vector_push_back",
     [](M& m, H& h, W a) { return word_vector_push_back(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::word_vector_resize",
     [](M& m, H& h, W a) {
         word_vector_resize(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::word_vector_resize_entry",
     [](M& m, H& h, W a) {
         word_vector_resize_entry(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::word_vector_erase",
     [](M& m, H&, W a) { return word_vector_erase(m, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::word_vector_destroy",
     [](M& m, H& h, W a) { return word_vector_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::word_vector_holder_destroy",
     [](M& m, H& h, W a) { return word_vector_holder_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::key_vector_insert",
     [](M& m, H& h, W a) {
         key_vector_insert(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4));
         return 0u;
     }},
    {"tovik::lan::key_vector_reserve",
     [](M& m, H& h, W a) {
         // Takes three words where word_vector_reserve takes two, so the bindings of the two are
         // not interchangeable.
         key_vector_reserve(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::key_vector_destroy",
     [](M& m, H& h, W a) { return key_vector_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::vector_clear",
     [](M& m, H&, W a) {
         vector_clear(m, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::vector_swap",
     [](M& m, H&, W a) {
         vector_swap(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::pair_vector_insert",
     [](M& m, H& h, W a) {
         pair_vector_insert(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4));
         return 0u;
     }},
    {"tovik::lan::pair_vector_resize",
     [](M& m, H& h, W a) {
         pair_vector_resize(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::pair_vector_erase",
     [](M& m, H&, W a) { return pair_vector_erase(m, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::pair_vector_holder_destroy",
     [](M& m, H& h, W a) { return pair_vector_holder_destroy(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::vector_construct", [](M& m, H&, W a) { return vector_construct(m, w(a, 0)); }},
    {"tovik::lan::vector_begin", [](M& m, H&, W a) { return vector_begin(m, w(a, 0)); }},
    {"tovik::lan::vector_size", [](M& m, H&, W a) { return vector_size(m, w(a, 0)); }},
    {"tovik::lan::vector_end", [](M& m, H&, W a) { return vector_end(m, w(a, 0)); }},
    {"tovik::lan::vector_end_into",
     [](M& m, H&, W a) {
         // Unlike vector_end, whose result comes back as the return value, this form has no return
         // value; the caller must look in memory and not at the 0 reported here.
         vector_end_into(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::vector_data_field", [](M&, H&, W a) { return vector_data_field(w(a, 0)); }},
    {"tovik::lan::address_plus_4", [](M&, H&, W a) { return address_plus_4(w(a, 0)); }},
    {"tovik::lan::address_plus_12", [](M&, H&, W a) { return address_plus_12(w(a, 0)); }},
    {"tovik::lan::iterator_assign",
     [](M& m, H&, W a) {
         // Word 1 is skipped: for the words {a, b, c} the routine gets a and c. The binding must
         // still pass three words, or the second argument becomes 0.
         iterator_assign(m, w(a, 0), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::iterator_prior", [](M& m, H&, W a) { return iterator_prior(m, w(a, 0)); }},
    {"tovik::lan::iterator_decrement",
     [](M& m, H&, W a) { return iterator_decrement(m, w(a, 0)); }},
    {"tovik::lan::iterators_differ",
     [](M& m, H&, W a) { return iterators_differ(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::word_vector_find",
     [](M& m, H&, W a) {
         word_vector_find(m, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::key_map_find",
     [](M& m, H&, W a) {
         // Three words go in and nothing is returned, so the 0 reported below says nothing about
         // whether the key was found.
         key_map_find(m, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::key_map_insert_unique",
     [](M& m, H& h, W a) {
         key_map_insert_unique(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::key_map_insert_node",
     [](M& m, H& h, W a) {
         // The result is passed through, unlike key_map_insert_unique, whose row reports 0
         // whatever happened.
         return key_map_insert_node(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), w(a, 5));
     }},
    {"tovik::lan::key_map_erase",
     [](M& m, H& h, W a) {
         key_map_erase(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::key_map_clear",
     [](M& m, H& h, W a) {
         key_map_clear(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::key_map_erase_subtree",
     [](M& m, H& h, W a) {
         key_map_erase_subtree(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::key_map_release_node",
     [](M& m, H& h, W a) {
         key_map_release_node(m, h, w(a, 1));  // (allocator, node, count)
         return 0u;
     }},
    {"tovik::lan::heap_free_entry",
     [](M& m, H& h, W a) {
         heap_free_entry(m, h, w(a, 0), w(a, 1), w(a, 3), w(a, 4));  // word 2 is not used
         return 0u;
     }},
    // Lists, queued messages and owners.
    {"tovik::lan::init_list_head", [](M& m, H&, W a) { return init_list_head(m, w(a, 0)); }},
    {"tovik::lan::list_iterator_payload",
     [](M& m, H&, W a) { return list_iterator_payload(m, w(a, 0)); }},
    {"tovik::lan::list_iterator_advance",
     [](M& m, H&, W a) {
         list_iterator_advance(m, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::list_erase_range",
     [](M& m, H& h, W a) {
         list_erase_range(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3));
         return 0u;
     }},
    {"tovik::lan::list_erase",
     [](M& m, H& h, W a) {
         list_erase(m, h, w(a, 0), w(a, 1), w(a, 2));
         return 0u;
     }},
    {"tovik::lan::owner_message_list_destroy",
     [](M& m, H& h, W a) { return owner_message_list_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::queued_tree_init",
     [](M& m, H&, W a) { return queued_tree_init(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::queued_tree_destroy",
     [](M& m, H& h, W a) { return queued_tree_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::queued_subtree_destroy",
     [](M& m, H& h, W a) {
         queued_subtree_destroy(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::queued_tree_drop_node",
     [](M& m, H& h, W a) {
         queued_tree_drop_node(m, h, w(a, 0), w(a, 1), w(a, 2), w(a, 3), w(a, 4), w(a, 5));
         return 0u;
     }},
    {"tovik::lan::queued_pair_destroy",
     [](M& m, H& h, W a) { return queued_pair_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    {"tovik::lan::queued_tree_free_node",
     [](M& m, H& h, W a) {
         queued_tree_free_node(m, h, w(a, 1), w(a, 3));  // (-, node, -, frame top)
         return 0u;
     }},
    {"tovik::lan::queued_pair_clear",
     [](M& m, H& h, W a) {
         queued_pair_clear(m, h, w(a, 0), w(a, 2));  // (pair, -, frame top)
         return 0u;
     }},
    {"tovik::lan::queued_owner_init",
     [](M& m, H&, W a) { return queued_owner_init(m, w(a, 0), w(a, 1)); }},
    {"tovik::lan::queued_owner_destroy",
     [](M& m, H& h, W a) { return queued_owner_destroy(m, h, w(a, 0), w(a, 1), w(a, 2)); }},
    // Session control, client slots and the network thread.
    {"tovik::lan::network_clock",
     [](M& m, H& h, W a) { return network_clock(m, h, w(a, 0), w(a, 1)); }},
    {"tovik::lan::network_engine_init",
     [](M& m, H& h, W a) {
         network_engine_init(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::session_mark_running",
     [](M& m, H& h, W) {
         session_mark_running(m, h);
         return 0u;
     }},
    {"Net_CleanupGame",
     [](M& m, H& h, W) {
         // This row's name has no namespace prefix. Lookup compares whole names, so only
         // Net_CleanupGame finds it; tovik::lan::net_cleanup_game gives null.
         net_cleanup_game(m, h);
         return 0u;
     }},
    {"tovik::lan::session_reset",
     [](M& m, H&, W) {
         session_reset(m);
         return 0u;
     }},
    {"tovik::lan::session_begin",
     [](M& m, H& h, W a) {
         session_begin(m, h, w(a, 0));
         return 0u;
     }},
    {"cHNE_StartUpdateThread",
     [](M& m, H& h, W a) { return start_thread_with_entry(m, h, 0x4295E0, w(a, 0)); }},
    {"tovik::lan::network_update",
     [](M& m, H& h, W a) { return network_update(m, h, w(a, 0)); }},
    {"tovik::lan::on_player_left",
     [](M& m, H& h, W a) {
         on_player_left(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::announce_joined_clients",
     [](M& m, H& h, W a) {
         announce_joined_clients(m, h, w(a, 0));
         return 0u;
     }},
    {"tovik::lan::drop_client", [](M& m, H& h, W a) { return drop_client(m, h, w(a, 0)); }},
    {"tovik::lan::headset_semaphore_update",
     [](M& m, H& h, W a) { return headset_semaphore_update(m, h, w(a, 0)); }},
    {"tovik::lan::check_headset_voice_stream",
     [](M& m, H& h, W) {
         check_headset_voice_stream(m, h);
         return 0u;
     }},
    {"tovik::lan::team_data_created",
     [](M& m, H& h, W a) {
         team_data_created(m, h, w(a, 0), w(a, 1));
         return 0u;
     }},
    {"tovik::lan::team_data_deleted",
     [](M& m, H& h, W) {
         // Ignores the words entirely, whereas team_data_created reads two.
         team_data_deleted(m, h);
         return 0u;
     }},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and its length
// follows the number of rows.
std::span<const TranslatedRoutine> translated_routines() {
    return kRoutines;
}

// Scans the rows from the top and compares names exactly, including case and prefix. Row order
// does not matter as long as names are unique; with a duplicate, the earlier row would win.
TranslatedRoutineRun find_translated_routine(std::string_view name) {
    const auto* found = std::find_if(std::begin(kRoutines), std::end(kRoutines),
                                     [&](const TranslatedRoutine& r) { return r.name == name; });
    // The end pointer is one past the last row and must not be read, so the miss is turned into
    // null first. Callers have to test for null before calling the result.
    return found == std::end(kRoutines) ? nullptr : found->run;
}

}  // namespace tovik::lan
