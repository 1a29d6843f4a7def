/*
 * Keeps the game's objects in a tree of scopes and in one global map from key to object, all held
 * in console memory. Adding an object enters it in its scope and every parent up to the root,
 * which also puts it in the map. Removing only queues the key in those same scopes; flush_scopes
 * later drops the members and erases the map node. Deletion is separate: schedule_deferred_delete
 * queues a record whose firing leads to delete_now, which declines while the object is still
 * registered with no removal queued. create_object_scopes must run before objects are registered,
 * and remove_all tears everything down.
 */
#include "object_scopes.h"

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "npc_conversions.h"
#include "runtime_addresses.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kBaseObjectClass = 0x4DFDE0;
// The key a destroyed object is left with, in place of its own.
constexpr std::uint32_t kDeadKey = 0xF0FFFFF0;
constexpr std::uint32_t kHolders[] = {0x571750, 0x571758, 0x571760};
// Byte that is 1 while delete_now or remove_all runs destructors.
constexpr std::uint32_t kDeleting = 0x571768;
// One 32-bit serial counter for each of the 256 object classes, advanced by new_object_id.
constexpr std::uint32_t kSerials = 0x571780;
// The position a failed map search yields, so finds are compared with this and not with 0.
constexpr std::uint32_t kMapEnd = kGlobalObjectMap + 4;
constexpr std::uint32_t kListBuilt = 0x571C20;
constexpr std::uint32_t kListExitHandle = 0x571C28;
constexpr std::uint32_t kListFlag = 0x571C4C;

constexpr std::uint32_t kScopeTag = 0x4BECA8;
constexpr std::uint32_t kObjectBlockTag = 0x4BD1A8;
constexpr std::uint32_t kOwnedBlockTag = 0x4BD1E8;
constexpr std::uint32_t kDeferredBaseClass = 0x4D9DE0;
constexpr std::uint32_t kDeferredClass = 0x4DFE20;

// Console routines reached by address.
constexpr std::uint32_t kObjectScopesExitCall = 0x100B30;
constexpr std::uint32_t kGuardEnter = 0x136DA0;
constexpr std::uint32_t kGuardLeave = 0x12F530;
constexpr std::uint32_t kWordVectorConstruct = 0x40BCA0;
constexpr std::uint32_t kWordVectorReserve = 0x40BC90;
constexpr std::uint32_t kKeyVectorConstruct = 0x1C29F0;
constexpr std::uint32_t kListPushBack = 0x40BC70;
constexpr std::uint32_t kListResize = 0x40BC50;
constexpr std::uint32_t kMemberPushBack = 0x40B810;
constexpr std::uint32_t kKeyVectorInsert = 0x174B60;
constexpr std::uint32_t kWordVectorResize = 0x1BAC40;
constexpr std::uint32_t kKeyVectorDestroy = 0x175240;
constexpr std::uint32_t kMemberVectorDestroy = 0x40B920;
constexpr std::uint32_t kVectorClear = 0x175230;
constexpr std::uint32_t kListConstruct = 0x40BEB0;
constexpr std::uint32_t kListReserve = 0x40BEA0;
constexpr std::uint32_t kListVectorDestroy = 0x40BDB0;
constexpr std::uint32_t kHolderDestroy = 0x134E80;
constexpr std::uint32_t kKeyMapFind = 0x40CA40;
constexpr std::uint32_t kKeyMapInsertUnique = 0x40CC40;
constexpr std::uint32_t kKeyMapClear = 0x40CAC0;
constexpr std::uint32_t kKeyMapErase = 0x40CB00;
constexpr std::uint32_t kWordVectorFind = 0x40C120;
constexpr std::uint32_t kVectorEnd = 0x40C100;
constexpr std::uint32_t kIteratorsDiffer = 0x40C0E0;
constexpr std::uint32_t kQueueDeferredRelease = 0x3EA1D0;
constexpr std::uint32_t kDeleteNow = 0x40BF50;
constexpr std::uint32_t kScopeConstruct = 0x40BA10;
constexpr std::uint32_t kScopeDestroy = 0x40B830;
constexpr std::uint32_t kScopeDelete = 0x40C8E0;
constexpr std::uint32_t kScopeListRoutine = 0x40BCC0;
constexpr std::uint32_t kScopeListDestroy = 0x40BD50;
constexpr std::uint32_t kObjectScopesScopeAdd = 0x40B790;
constexpr std::uint32_t kObjectScopesScopeRemove = 0x40B720;
constexpr std::uint32_t kScopeFlush = 0x40B510;
constexpr std::uint32_t kFlushScopes = 0x40B4B0;
constexpr std::uint32_t kObjectScopesFindObject = 0x40B6D0;
constexpr std::uint32_t kFindInScope = 0x40C080;
constexpr std::uint32_t kFindByParts = 0x40C480;

// Vector record {capacity, size, element block}.
std::uint32_t size_of(LevelLoadMemory& m, std::uint32_t vector) {
    return rd(m, vector + 4);
}
// Gives the address of element i, not its value, and does no range check; i equal to the size
// gives the end position.
std::uint32_t element(LevelLoadMemory& m, std::uint32_t vector, std::uint32_t i) {
    return rd(m, vector + 8) + 4 * i;
}
std::uint32_t end_of(LevelLoadMemory& m, std::uint32_t vector) {
    return element(m, vector, size_of(m, vector));
}

std::uint32_t object_scopes_locked_allocate(LevelLoadMemory& m, LevelLoadHost& h,
                                            std::uint32_t size, std::uint32_t tag,
                                            std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    return host_call(h, m, console::kAllocate, 0, size, tag, line);
}

// Overwrites every element equal to `value` with the current last one and
// shrinks; the index advances regardless, so an element moved in is not
// tested again. Returns the new count.
std::uint32_t drop_occurrences(LevelLoadMemory& m, std::uint32_t vector, std::uint32_t value) {
    // Signed, so that an empty vector gives -1, the loop does not run and the result is 0.
    std::int32_t last = sgn(size_of(m, vector)) - 1;
    // Order is not kept. Dropping 7 from {7, 3, 5} moves 5 to the front and returns 2, leaving {5,
    // 3}. The size word itself is untouched here, so the caller has to resize the vector to the
    // returned count.
    for (std::int32_t j = 0; j <= last; ++j) {
        if (rd(m, element(m, vector, j)) != value) continue;
        wr(m, element(m, vector, j), rd(m, element(m, vector, last)));
        --last;
    }
    return static_cast<std::uint32_t>(last + 1);
}

// The object's destructor (class table + 8) with -1, then the block freed,
// both under the interrupt lock.
void destroy_and_free(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                      std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    // The first word of an object is the address of its class table, hence the double read to
    // reach the destructor.
    host_call(h, m, rd(m, rd(m, object) + 8), object, 0xFFFFFFFFu);
    host_call(h, m, console::kFree, 0, object, kScopeTag, line);
}

}  // namespace

// Leaves a new object with the live tag at +4, no key yet (0xFFFFFFFF at +12) and no owned block
// at +24. The scope word at +28 is not written here; set_object_scope has to fill it before
// object_scope or a scope lookup reads it.
std::uint32_t net_object_construct(LevelLoadMemory& m, std::uint32_t object, std::uint32_t value) {
    wr(m, object, kBaseObjectClass);
    wr(m, object + 4, kLiveObjectTag);
    wr(m, object + 8, value);
    wr(m, object + 12, 0xFFFFFFFFu);
    wr(m, object + 16, 0xFFFFFFFFu);
    wr(m, object + 20, 1, 1);
    wr(m, object + 24, 0);
    return object;
}

std::uint32_t net_object_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                 std::uint32_t flags) {
    if (object == 0) return 0;
    wr(m, object, kBaseObjectClass);
    // Clearing the tag is what tells deferred_delete_fire and remove_all that this object has
    // already been destroyed. The key goes as well, so a removal from the scopes has to be queued
    // before this point.
    wr(m, object + 4, 0);
    wr(m, object + 12, kDeadKey);
    if (const std::uint32_t owned = rd(m, object + 24); owned != 0) {
        const NetInterruptLock lock(m, h);
        // The inner block goes first because its address is stored in the owned block that is
        // freed next.
        if (const std::uint32_t inner = rd(m, owned); inner != 0)
            host_call(h, m, console::kFree, 0, inner, kOwnedBlockTag, 52);
        host_call(h, m, console::kFree, 0, owned, kObjectBlockTag, 84);
    }
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, object, 0);
    return object;
}

// The delay arrives as the raw bits of a float, in the form create_network_human passes its 0.1f.
// The 16-byte record holds the converted delay at +0, two bytes set to 1 at +4 and +5, its class
// at +8 and the object at +12.
void schedule_deferred_delete(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                              std::uint32_t delay, std::uint32_t frame) {
    // Converted first: a delay the console could not hold allocates nothing.
    const std::uint32_t ms = zh_delay_ms(std::bit_cast<float>(delay));
    const std::uint32_t record = object_scopes_locked_allocate(m, h, 16, kObjectBlockTag, 108);
    if (record != 0) {
        wr(m, record + 8, kDeferredBaseClass);
        wr(m, record + 4, 1, 1);
        wr(m, record + 5, 1, 1);
        wr(m, record, ms);
        // The class word is written twice, base and then derived, the order in which C++
        // constructors run.
        wr(m, record + 8, kDeferredClass);
        wr(m, record + 12, object);
    }
    wr(m, frame - 4, record);
    host_call(h, m, kQueueDeferredRelease, record);
}

// The tag test skips an object whose destructor has run since the record was queued. The delete
// routine may itself decline, and nothing here queues a second attempt.
void deferred_delete_fire(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record) {
    const std::uint32_t object = rd(m, record + 12);
    if (rd(m, object + 4) == kLiveObjectTag) host_call(h, m, kDeleteNow, object);
}

std::uint32_t deferred_delete_record_destroy(LevelLoadMemory& m, LevelLoadHost& h,
                                             std::uint32_t record, std::uint32_t flags) {
    if (record == 0) return 0;
    // The reverse of construction: derived class first, then base. The object named at +12 is not
    // touched, so destroying a record deletes nothing else.
    wr(m, record + 8, kDeferredClass);
    wr(m, record + 8, kDeferredBaseClass);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, record, 0);
    return record;
}

std::uint32_t deferred_delete_record_matches(LevelLoadMemory& m, std::uint32_t record,
                                             std::uint32_t object) {
    return rd(m, record + 12) == object ? 1 : 0;
}

// Nothing is stored in the guard; its address is passed through so that interrupt_guard_leave can
// be called on it. Each enter needs its own leave.
std::uint32_t interrupt_guard_enter(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t guard) {
    net_interrupt_lock(m, h);
    return guard;
}

std::uint32_t interrupt_guard_leave(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t guard,
                                    std::uint32_t flags) {
    // A zero guard returns without unlocking, so a caller that entered must pass a real address
    // here.
    if (guard == 0) return 0;
    net_interrupt_unlock(m, h);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, guard, 0);
    return guard;
}

// The root has to exist first because the world scope is constructed with the root as its parent.
// The counters start at 0, so the first serial tried for each class is 1.
void create_object_scopes(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t) {
    std::uint32_t root = object_scopes_locked_allocate(m, h, 36, kScopeTag, 207);
    if (root != 0) root = host_call(h, m, kScopeConstruct, root, 4500, 0);
    wr(m, kRootScopeWord, root);
    std::uint32_t world = object_scopes_locked_allocate(m, h, 36, kScopeTag, 208);
    if (world != 0) world = host_call(h, m, kScopeConstruct, world, 2500, rd(m, kRootScopeWord));
    wr(m, kWorldScopeWord, world);
    for (std::uint32_t c = 0; c < 256; ++c) wr(m, kSerials + 4 * c, 0);
}

// Scope layout: parent at +0 (0 for a root), member vector at +4, a byte at +16, vector of keys
// waiting for removal at +20, a byte at +32. The capacity applies to the member vector.
std::uint32_t scope_construct(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope,
                              std::uint32_t capacity, std::uint32_t parent, std::uint32_t frame) {
    host_call(h, m, kWordVectorConstruct, scope + 4);
    host_call(h, m, kWordVectorReserve, scope + 4, capacity);
    wr(m, scope + 16, 0, 1);
    host_call(h, m, kKeyVectorConstruct, scope + 20);
    wr(m, scope + 32, 1, 1);
    wr(m, scope, parent);
    const std::uint32_t list = host_call(h, m, kScopeListRoutine);
    if (parent != 0) {
        // The push takes the address of the value, so the scope is staged in the frame. Children
        // go to the end, which puts them after their parent and lets flush_scopes reach them first
        // by walking backwards.
        wr(m, frame - 4, scope);
        host_call(h, m, kListPushBack, list, frame - 4);
        return scope;
    }
    // A root goes first: every element moves one place towards the end.
    const std::uint32_t size = size_of(m, list);
    // With scopes {A, B} and new root R, the list grows to {A, B, 0}, shifts from the back to {A,
    // A, B} and ends as {R, A, B}. Shifting from the front would overwrite B before it was moved.
    wr(m, frame - 8, 0);
    host_call(h, m, kListResize, list, size + 1, frame - 8);
    for (std::uint32_t i = size; i > 0; --i)
        wr(m, element(m, list, i), rd(m, element(m, list, i - 1)));
    wr(m, element(m, list, 0), scope);
    return scope;
}

// Builds the list on first use and registers its destruction for exit once. The built byte is set
// last, after construction and registration are done; later calls return at the first test.
std::uint32_t scope_list(LevelLoadMemory& m, LevelLoadHost& h) {
    if (rd(m, kListBuilt, 1) != 0) return kScopeList;
    host_call(h, m, kListConstruct, kScopeList);
    host_call(h, m, kListReserve, kScopeList, 32);
    wr(m, kListFlag, 1, 1);
    host_call(h, m, kObjectScopesExitCall, kScopeList, kScopeListDestroy, kListExitHandle);
    wr(m, kListBuilt, 1, 1);
    return kScopeList;
}

std::uint32_t scope_list_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                                 std::uint32_t flags) {
    if (list == 0) return 0;
    host_call(h, m, kListVectorDestroy, list, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, list, 0);
    return list;
}

// Takes the scope out of the list before its vectors are destroyed, so that flush_scopes no longer
// finds it there.
std::uint32_t scope_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope,
                            std::uint32_t flags, std::uint32_t frame) {
    if (scope == 0) return 0;
    const std::uint32_t list = host_call(h, m, kScopeListRoutine);
    const std::uint32_t count = drop_occurrences(m, list, scope);
    wr(m, frame - 4, 0);
    host_call(h, m, kWordVectorResize, list, count, frame - 4);
    if (scope + 20 != 0) host_call(h, m, kKeyVectorDestroy, scope + 20, 0);
    if (scope + 4 != 0) host_call(h, m, kMemberVectorDestroy, scope + 4, 0xFFFFFFFFu);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, scope, 0);
    return scope;
}

std::uint32_t scope_delete(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope,
                           std::uint32_t flags) {
    if (scope == 0) return 0;
    // Passes 0 so that the decision to release the scope's memory is left to the flags tested
    // below.
    host_call(h, m, kScopeDestroy, scope, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, scope, 0);
    return scope;
}

// Pushes the object on this scope's members and hands it on to the parent, so an object added to
// the world scope is a member of both world and root. The result comes from the root: the byte the
// map insert leaves at frame - 20, after the position at frame - 24. The member vectors take the
// object whatever that result is, and nothing here checks for an object added twice.
std::uint32_t scope_add(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope,
                        std::uint32_t object, std::uint32_t frame) {
    wr(m, frame - 4, object);
    host_call(h, m, kMemberPushBack, scope + 4, frame - 4);
    if (const std::uint32_t parent = rd(m, scope); parent != 0)
        return host_call(h, m, kObjectScopesScopeAdd, parent, object);
    // The root: the pair {key, object} into the global map; an existing key
    // keeps its object.
    wr(m, frame - 16, rd(m, object + 12));
    wr(m, frame - 12, object);
    host_call(h, m, kKeyMapInsertUnique, frame - 24, kGlobalObjectMap, frame - 16);
    return rd(m, frame - 20, 1);
}

// Appends the key to the removal vector of this scope and of each parent up to the root. Members
// and map stay as they are until the next flush, so the object can still be found in the meantime.
// The key is taken from the object at +12, so it must still be intact.
void scope_remove(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope, std::uint32_t object) {
    if (object == 0) return;
    for (std::uint32_t s = scope; s != 0; s = rd(m, s))
        host_call(h, m, kKeyVectorInsert, s + 20, end_of(m, s + 20), 1, object + 12);
}

// Turns each queued key into an object through the global map and drops that object's address from
// the members. The queue is cleared once, after all keys have been handled.
void scope_flush(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope, std::uint32_t frame) {
    const std::uint32_t removals = scope + 20;
    const std::uint32_t members = scope + 4;
    for (std::uint32_t j = 0; j < size_of(m, removals); ++j) {
        host_call(h, m, kKeyMapFind, frame - 8, kGlobalObjectMap, element(m, removals, j));
        const std::uint32_t node = rd(m, frame - 8);
        // A key no longer in the map is passed over. If the root has the same key queued twice,
        // the first pass erases the node and the second ends up here.
        if (node == kMapEnd) continue;
        const std::uint32_t count = drop_occurrences(m, members, rd(m, node + 16));
        wr(m, frame - 12, 0);
        host_call(h, m, kWordVectorResize, members, count, frame - 12);
        // A scope with parent 0 is a root, and the root alone erases the node; its children need
        // it for their own flush.
        if (rd(m, scope) == 0) host_call(h, m, kKeyMapErase, kGlobalObjectMap, frame - 8);
    }
    host_call(h, m, kVectorClear, removals);
}

void flush_scopes(LevelLoadMemory& m, LevelLoadHost& h) {
    // For a list of {root, world} the world scope is flushed first. In the other order its keys
    // would no longer be in the map, scope_flush would skip them, and the world scope would keep
    // the removed objects as members.
    const std::uint32_t list = host_call(h, m, kScopeListRoutine);
    // Children before the root: the root erases the map nodes the children
    // still look their keys up in.
    for (std::uint32_t i = size_of(m, list); i > 0; --i)
        host_call(h, m, kScopeFlush, rd(m, element(m, list, i - 1)));
}

void flush_scopes_now(LevelLoadMemory& m, LevelLoadHost& h) {
    host_call(h, m, kFlushScopes);
}

void register_root_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    // The scope word and the membership are separate records of the same fact: lookups check the
    // first, flushing works on the second. Both have to be set.
    set_object_scope(m, object, rd(m, kRootScopeWord));
    host_call(h, m, kObjectScopesScopeAdd, rd(m, kRootScopeWord), object);
}

// Returns the map insert's result handed up from the root.
std::uint32_t register_world_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    set_object_scope(m, object, rd(m, kWorldScopeWord));
    return host_call(h, m, kObjectScopesScopeAdd, rd(m, kWorldScopeWord), object);
}

// Queues the removal only. The object's scope word still names the world scope afterwards.
void unregister_world_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object) {
    if (object == 0) return;
    host_call(h, m, kObjectScopesScopeRemove, rd(m, kWorldScopeWord), object);
}

void set_object_scope(LevelLoadMemory& m, std::uint32_t object, std::uint32_t scope) {
    wr(m, object + 28, scope);
}
std::uint32_t object_scope(LevelLoadMemory& m, std::uint32_t object) {
    return rd(m, object + 28);
}
std::uint32_t root_scope(LevelLoadMemory& m) {
    return rd(m, kRootScopeWord);
}
std::uint32_t world_scope(LevelLoadMemory& m) {
    return rd(m, kWorldScopeWord);
}

// Counts the class's serial upward, wrapping from 0xFFFF to 0, until no registered object has that
// class and serial. It relies on at least one of the 65536 serials being free, since the loop has
// no other end. Only the low byte of the class is used: class 5 with serial 1 gives 0x00050001.
void new_object_id(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t out,
                   std::uint32_t object_class) {
    const std::uint32_t c = object_class & 0xFF;
    const std::uint32_t counter = kSerials + 4 * c;
    std::uint32_t serial = 0;
    do {
        serial = rd(m, counter) + 1;
        if (serial > 0xFFFF) serial = 0;
        wr(m, counter, serial);
    } while (host_call(h, m, kFindByParts, c, serial) != 0);
    wr(m, out, c << 16 | serial);
}

std::uint32_t make_object_key(LevelLoadMemory& m, std::uint32_t out, std::uint32_t object_class,
                              std::uint32_t serial, std::uint32_t owner) {
    // The top byte is owner + 1, and owner 0xFFFFFFFF wraps to 0. Class 5, serial 7 gives
    // 0x03050007 for owner 2 and 0x00050007 for no owner, the same form new_object_id writes.
    // Class and serial are not masked, so values out of range would spill into the neighbouring
    // fields.
    wr(m, out, object_class << 16 | ((owner << 24) + 0x1000000u) | serial);
    return out;
}

std::uint32_t is_object_class(std::uint32_t value) {
    return value < 256 ? 1 : 0;
}
std::uint32_t is_object_serial(std::uint32_t value) {
    return value < 0x10000 ? 1 : 0;
}

std::uint32_t find_object_by_parts(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object_class,
                                   std::uint32_t serial, std::uint32_t frame) {
    // make_object_key does not mask its parts, so anything out of range is answered with 0 before
    // a key is built.
    if (is_object_class(object_class) == 0 || is_object_serial(serial) == 0) return 0;
    const std::uint32_t root = rd(m, kRootScopeWord);
    // Owner 0xFFFFFFFF makes the top byte 0, so keys that carry an owner are not matched.
    make_object_key(m, frame - 4, object_class, serial, 0xFFFFFFFFu);
    return host_call(h, m, kFindInScope, root, frame - 4);
}

// Looks in the global map alone and does not ask which scope the object belongs to;
// find_object_in_scope adds that check.
std::uint32_t find_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key_address,
                          std::uint32_t frame) {
    host_call(h, m, kKeyMapFind, frame - 4, kGlobalObjectMap, key_address);
    const std::uint32_t node = rd(m, frame - 4);
    return node == kMapEnd ? 0 : rd(m, node + 16);
}

std::uint32_t find_object_in_scope(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t scope,
                                   std::uint32_t key_address) {
    const std::uint32_t object = host_call(h, m, kObjectScopesFindObject, scope, key_address);
    if (object == 0) return 0;
    // The map covers all scopes, so a hit counts only if the object's scope or one of its parents
    // is the one asked for. An object registered directly in the root is found when searching the
    // root but not when searching the world scope; a world object is found in both.
    for (std::uint32_t s = object_scope(m, object); s != 0; s = rd(m, s))
        if (s == scope) return object;
    return 0;
}

// The same check with the root fixed as the scope, so an object whose scope chain does not lead to
// the current root gives 0.
std::uint32_t object_lookup_by_id(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key_address) {
    const std::uint32_t root = rd(m, kRootScopeWord);
    const std::uint32_t object = host_call(h, m, kObjectScopesFindObject, root, key_address);
    if (object == 0) return 0;
    for (std::uint32_t s = object_scope(m, object); s != 0; s = rd(m, s))
        if (s == root) return object;
    return 0;
}

// Compares the position of the object's key in the root's removal vector with that vector's end,
// to learn whether a removal is waiting.
void delete_now(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object, std::uint32_t frame) {
    const std::uint32_t root = rd(m, kRootScopeWord);
    host_call(h, m, kWordVectorFind, frame - 8, root + 20, object + 12);
    host_call(h, m, kVectorEnd, frame - 12, root + 20);
    const bool pending = host_call(h, m, kIteratorsDiffer, frame - 8, frame - 12) != 0;
    // An object still registered with no removal queued is in use, so it is left alone. A queued
    // removal is enough to go ahead, since scope_flush needs just the key and the object's
    // address, not its contents.
    if (!pending && host_call(h, m, kFindInScope, root, object + 12) != 0) return;
    wr(m, kDeleting, 1, 1);
    try {
        if (object != 0) destroy_and_free(m, h, object, 284);
    } catch (...) {
        // The byte is cleared on the failing path too, so an exception from a destructor does not
        // leave it at 1.
        wr(m, kDeleting, 0, 1);
        throw;
    }
    wr(m, kDeleting, 0, 1);
}

void remove_all(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t frame) {
    // Queued removals are applied first, so objects already on their way out have left the root's
    // members and are not destroyed by the loop below.
    flush_scopes_now(m, h);
    // Saved and put back, not simply cleared, so a value of 1 set by an outer caller survives.
    const std::uint32_t saved = rd(m, kDeleting, 1);
    wr(m, kDeleting, 1, 1);
    const std::uint32_t members = rd(m, kRootScopeWord) + 4;
    // The range is read once, so the loop depends on the destructors not growing or moving the
    // root's member vector. Queuing a removal is no problem, as that touches the vector at +20.
    const std::uint32_t first = element(m, members, 0);
    const std::uint32_t last = end_of(m, members);
    for (std::uint32_t it = first; it != last; it += 4) {
        const std::uint32_t object = rd(m, it);
        // An object that another object's destructor has already destroyed has lost its tag and is
        // skipped.
        if (rd(m, object + 4) == kLiveObjectTag) destroy_and_free(m, h, object, 155);
    }
    wr(m, kDeleting, saved, 1);
    host_call(h, m, kKeyMapClear, kGlobalObjectMap);
    // Destroys the scope and frees its block under one guard, reading the scope's address after
    // the guard is taken.
    const auto delete_scope = [&](std::uint32_t word, std::uint32_t line) {
        host_call(h, m, kGuardEnter, frame - 4);
        const std::uint32_t scope = rd(m, word);
        host_call(h, m, kScopeDelete, scope, 0xFFFFFFFFu);
        host_call(h, m, console::kFree, 0, scope, kScopeTag, line);
        host_call(h, m, kGuardLeave, frame - 4, 0);
    };
    // Child before parent, the reverse of create_object_scopes. Both words are zeroed only after
    // both scopes are gone.
    delete_scope(kWorldScopeWord, 160);
    delete_scope(kRootScopeWord, 161);
    wr(m, kWorldScopeWord, 0);
    wr(m, kRootScopeWord, 0);
    // The first holder stands for all three: if it is 0 the others are not looked at.
    if (rd(m, kHolders[0]) == 0) return;
    // The +4 word of all three is zeroed before the first one is destroyed.
    for (const std::uint32_t holder : kHolders) wr(m, rd(m, holder) + 4, 0);
    std::uint32_t line = 172;
    for (const std::uint32_t holder : kHolders) {
        host_call(h, m, kGuardEnter, frame - 4);
        host_call(h, m, kHolderDestroy, rd(m, holder), 0);
        host_call(h, m, console::kFree, 0, rd(m, holder), kScopeTag, line++);
        host_call(h, m, kGuardLeave, frame - 4, 0);
        wr(m, holder, 0);
    }
}

}  // namespace tovik::lan
