/*
 * Implements growable arrays and a tree map whose records, blocks and nodes live in console
 * memory, so fields are reached through LevelLoadMemory reads and writes at fixed offsets. One set
 * of internal routines does the work for the word, key and pair vectors; an Instance constant
 * gives them the width, limits and tags, and decides whether a reallocation goes through a
 * temporary record. Elements, positions and values are passed as console addresses, not contents.
 * Some steps go back through the host by routine address instead of calling the matching function
 * here. Heap allocation runs under a NetInterruptLock. For the map, key_map_insert_unique picks
 * the spot, and a separate step links the node and rebalances.
 */
#include "console_vector.h"

#include "console_map.h"
#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "runtime_addresses.h"

#include <stdexcept>

namespace tovik::lan {

using console::kAllocate;
using console::kOperatorDelete;

namespace {

constexpr char kVectorLengthError[] = "Original vector length-error abort returned";
constexpr char kRegistryLengthError[] = "Original registry length-error abort returned";

// Everything in which the three vector kinds differ. A zero swap_routine also means that the frame
// argument is never touched.
struct Instance {
    std::uint32_t width;
    std::uint32_t max;
    // Half of max in each instance below, so doubling from any smaller capacity stays below max.
    std::uint32_t step_from;  // capacities from here step straight to max
    std::uint32_t allocate_tag;
    std::uint32_t free_tag;
    std::uint32_t insert_site;
    std::uint32_t reserve_site;
    std::uint32_t swap_routine;  // 0: reallocates in place
};
// Each limit comes to the same block size: 4 * 0x1800000 and 8 * 0xC00000 are both 0x6000000
// bytes.
constexpr Instance kWords{4, 0x1800000, 0xC00000, 0x49AE50, 0x49AF00, 0x49AB70, 0x49AB90, 0};
constexpr Instance kKeys{4, 0x1800000, 0xC00000, 0x49CAD8, 0x49CAC8, 0x49CA80, 0x49CAA0, 0x174FF0};
// reserve runs with kWords and kKeys in this code, so the zero reserve_site of the pairs is not
// read.
constexpr Instance kPairs{8, 0xC00000, 0x600000, 0x49C198, 0x49C1A8, 0x49C150, 0, 0x15D130};

// These two are addresses of flag bytes, not the flags themselves; key_map_insert_unique reads the
// byte at the time of the insert.
constexpr std::uint32_t kInsertedFlag = 0x493C28;
constexpr std::uint32_t kPresentFlag = 0x493C30;
constexpr std::uint32_t kKeyNodeAllocateTag = 0x4BECE0;
constexpr std::uint32_t kKeyNodeFreeTag = 0x4BECF0;
constexpr std::uint32_t kKeyMapLengthSite = 0x4BECC0;
constexpr std::uint32_t kInsertRebalance = 0x13CD40;
constexpr std::uint32_t kEraseRebalance = 0x13C800;
constexpr std::uint32_t kEraseSubtree = 0x40CD10;

std::uint32_t capacity_of(LevelLoadMemory& m, std::uint32_t v) {
    return m.read(v + 0, 4);
}
std::uint32_t size_of(LevelLoadMemory& m, std::uint32_t v) {
    return m.read(v + 4, 4);
}
std::uint32_t data_of(LevelLoadMemory& m, std::uint32_t v) {
    return m.read(v + 8, 4);
}

// Doubles from at least 1 until `needed` fits: capacity 3 with 10 needed goes 3, 6, 12. From
// step_from on it jumps to max, so a word vector at 0xD00000 gets 0x1800000, not 0x1A00000.
// `needed` must not exceed max, or the loop would stay at max forever; insert calls check_insert
// first for this reason.
std::uint32_t grown(std::uint32_t capacity, std::uint32_t needed, const Instance& inst) {
    std::uint32_t m = capacity == 0 ? 1 : capacity;
    while (m < needed) m = m >= inst.step_from ? inst.max : m * 2;
    return m;
}

std::uint32_t allocate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t bytes,
                       std::uint32_t tag) {
    // The named object keeps the lock for the whole call; an unnamed temporary would be destroyed
    // before the allocation starts.
    const NetInterruptLock lock(m, h);
    return host_call(h, m, kAllocate, 0, bytes, tag, 92);
}

// Copies whole words, lowest address first, so width must be a multiple of 4. `from` is read anew
// on each call, so a source inside the vector must still hold its element at that moment.
void copy_element(LevelLoadMemory& m, std::uint32_t to, std::uint32_t from, std::uint32_t width) {
    for (std::uint32_t i = 0; i < width; i += 4) m.write(to + i, 4, m.read(from + i, 4));
}

void check_insert(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t v, std::uint32_t count,
                  const Instance& inst) {
    // Testing count first keeps max - count from wrapping. With max 0x1800000 and count 0x10, a
    // size of 0x17FFFF0 still passes and 0x17FFFF1 raises the error.
    if (count > inst.max ||
        static_cast<std::int32_t>(size_of(m, v)) > static_cast<std::int32_t>(inst.max - count))
        raise_length_error(m, h, inst.insert_site, kVectorLengthError);
}

// Instances B and C: appends one element to the temporary record at `t`,
// skipping the write to a zero block.
void append_to(LevelLoadMemory& m, std::uint32_t t, std::uint32_t from, std::uint32_t width) {
    const std::uint32_t size = size_of(m, t);
    const std::uint32_t data = data_of(m, t);
    if (data != 0) copy_element(m, data + size * width, from, width);
    // The size advances even when the write was skipped. Capacity is not checked here, so the
    // caller must have sized the block beforehand.
    m.write(t + 4, 4, size + 1);
}

// Inserts `count` copies of the element at address `value` before address `position`. Position
// must lie a whole number of elements from the start of the data, since the copy loops stop on
// equality. There are two main paths, a new block when capacity is short and shifting within the
// block otherwise, and each has a variant with and without swap_routine.
void insert(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t v, std::uint32_t position,
            std::uint32_t count, std::uint32_t value, std::uint32_t frame, const Instance& inst) {
    if (count == 0) return;
    check_insert(m, h, v, count, inst);
    const std::uint32_t w = inst.width;
    const std::uint32_t size = size_of(m, v);
    const std::uint32_t data = data_of(m, v);
    const std::uint32_t old_end = data + size * w;
    const std::uint32_t needed = size + count;
    if (capacity_of(m, v) < needed) {
        const std::uint32_t capacity = grown(capacity_of(m, v), needed, inst);
        if (inst.swap_routine == 0) {
            // The record is pointed at the new block straight away; `data` still holds the old
            // address for the copies and the free below.
            const std::uint32_t block = allocate(m, h, capacity * w, inst.allocate_tag);
            m.write(v + 8, 4, block);
            // Carries the byte offset over to the new block: data 0x1000, position 0x1008 and
            // block 0x2000 give 0x2008.
            const std::uint32_t at = block + (position - data);
            // The new copies are written before the old block is freed, because `value` may point
            // into that block.
            for (std::uint32_t i = 0; i < count; ++i) copy_element(m, at + i * w, value, w);
            if (data != 0) {
                for (std::uint32_t from = data, to = block; from != position; from += w, to += w)
                    copy_element(m, to, from, w);
                // The tail lands behind the gap of `count` elements. Both moves and the free are
                // skipped for a vector that had no block.
                for (std::uint32_t from = position, to = at + count * w; from != old_end;
                     from += w, to += w)
                    copy_element(m, to, from, w);
                locked_free(m, h, data, inst.free_tag, 100);
            }
            m.write(v + 4, 4, needed);
            m.write(v + 0, 4, capacity);
            return;
        }
        // The temporary record takes the 16 bytes just below the caller's frame. Its size starts
        // at 0 and append_to counts it up while head, new copies and tail are added in order.
        const std::uint32_t t = frame - 16;
        m.write(t + 0, 4, capacity);
        m.write(t + 4, 4, 0);
        m.write(t + 8, 4, allocate(m, h, capacity * w, inst.allocate_tag));
        for (std::uint32_t from = data; from != position; from += w) append_to(m, t, from, w);
        for (std::uint32_t i = 0; i < count; ++i) append_to(m, t, value, w);
        for (std::uint32_t from = position; from != old_end; from += w) append_to(m, t, from, w);
        // From here on t is taken to hold the old block: its size is zeroed and the block found at
        // t+8 is freed. `value` has been read for the last time by now.
        host_call(h, m, inst.swap_routine, t, v);
        m.write(t + 4, 4, 0);
        if (const std::uint32_t old = data_of(m, t); old != 0)
            locked_free(m, h, old, inst.free_tag, 100);
        return;
    }
    // Room left: a value inside the moving tail moves along with it.
    if (value >= position + count * w && value < old_end) value += count * w;
    // Number of elements behind the position. A value in the first `count` slots from position
    // needs no adjustment, because the tail's destinations start beyond them and it stays intact
    // until the fill. With position at index 2 and count 1, a value at index 4 is read from index
    // 5, one at index 2 from index 2.
    const std::uint32_t after = (old_end - position) / w;
    if (inst.swap_routine == 0) {
        // Runs from the last element down because source and destination overlap upwards; going up
        // would overwrite elements not yet moved.
        for (std::uint32_t i = after; i-- > 0;)
            copy_element(m, position + (i + count) * w, position + i * w, w);
        for (std::uint32_t i = 0; i < count; ++i) copy_element(m, position + i * w, value, w);
        m.write(v + 4, 4, needed);
        return;
    }
    // Raises the stored size once per element placed past the old end, so it reaches `needed` step
    // by step. The local `size` keeps the old value.
    auto grow_size = [&] { m.write(v + 4, 4, size_of(m, v) + 1); };
    // The tail is shorter than the gap, so some new copies land past the old end. With size 5,
    // position at index 4 and count 3, copies go to indexes 5 and 6, the old element 4 moves to 7,
    // and the last copy fills index 4.
    if (after < count) {
        for (std::uint32_t i = 0; i < count - after; ++i) {
            copy_element(m, old_end + i * w, value, w);
            grow_size();
        }
        for (std::uint32_t i = 0; i < after; ++i) {
            copy_element(m, position + (count + i) * w, position + i * w, w);
            grow_size();
        }
        for (std::uint32_t i = 0; i < after; ++i) copy_element(m, position + i * w, value, w);
        return;
    }
    // The last `count` elements go past the old end first, which frees their slots for the rest of
    // the tail. With size 6, position at index 1 and count 2, indexes 4 and 5 move to 6 and 7,
    // then 3, 2, 1 move to 5, 4, 3, and the copies fill 1 and 2.
    for (std::uint32_t i = 0; i < count; ++i) {
        copy_element(m, old_end + i * w, old_end - (count - i) * w, w);
        grow_size();
    }
    for (std::uint32_t i = after - count; i-- > 0;)
        copy_element(m, position + (i + count) * w, position + i * w, w);
    for (std::uint32_t i = 0; i < count; ++i) copy_element(m, position + i * w, value, w);
}

// Grows the capacity to exactly `count`, without the doubling of insert, and never shrinks it. The
// size stays as it was, but element addresses held by callers go stale when the block changes.
void reserve(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t v, std::uint32_t count,
             std::uint32_t frame, const Instance& inst) {
    if (capacity_of(m, v) >= count) return;
    if (count > inst.max) raise_length_error(m, h, inst.reserve_site, kVectorLengthError);
    const std::uint32_t size = size_of(m, v);
    const std::uint32_t data = data_of(m, v);
    const std::uint32_t block = allocate(m, h, count * inst.width, inst.allocate_tag);
    for (std::uint32_t i = 0; i < size; ++i)
        copy_element(m, block + i * inst.width, data + i * inst.width, inst.width);
    if (inst.swap_routine == 0) {
        if (data != 0) locked_free(m, h, data, inst.free_tag, 100);
        m.write(v + 8, 4, block);
        m.write(v + 0, 4, count);
        return;
    }
    const std::uint32_t t = frame - 16;
    m.write(t + 0, 4, count);
    // The elements were already copied above, so the temporary record gets its full size at once.
    m.write(t + 4, 4, size);
    m.write(t + 8, 4, block);
    host_call(h, m, inst.swap_routine, t, v);
    m.write(t + 4, 4, 0);
    if (data != 0) locked_free(m, h, data, inst.free_tag, 100);
}

// Closes the gap by moving the tail down; capacity and block stay. The returned address now names
// the element that followed the removed range, or the new end. With width 8, first 0x1008, last
// 0x1018 and size 5, two elements go and the size becomes 3.
std::uint32_t erase(LevelLoadMemory& m, std::uint32_t v, std::uint32_t first, std::uint32_t last,
                    std::uint32_t width) {
    if (first == last) return first;
    const std::uint32_t end = data_of(m, v) + size_of(m, v) * width;
    // Ascending order is needed because the destination lies below the source and the two may
    // overlap.
    for (std::uint32_t from = last, to = first; from < end; from += 4, to += 4)
        m.write(to, 4, m.read(from, 4));
    m.write(v + 4, 4, size_of(m, v) - (last - first) / width);
    return first;
}

// Frees the block (when set) with `tag`, optionally emptying the record, and
// deletes the record when the flags ask for it.
std::uint32_t destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t v, std::uint32_t flags,
                      std::uint32_t tag, bool clear_size) {
    // A null record is accepted and gives 0. Otherwise the record's address is returned even if
    // the record was just deleted, so the result must not be used to reach its fields then.
    if (v == 0) return 0;
    if (clear_size) m.write(v + 4, 4, 0);
    if (const std::uint32_t data = data_of(m, v); data != 0) locked_free(m, h, data, tag, 100);
    if (delete_flags_release(flags)) host_call(h, m, kOperatorDelete, v);
    return v;
}

}  // namespace

// The stream word is found through two reads: the word at 0x489738 is itself an address, and the
// word 12 bytes past it is passed on. The throw ensures that callers never run on past a failed
// limit check, even when both console calls return.
void raise_length_error(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t site,
                        const char* message) {
    host_call(host, memory, 0x123BE8, memory.read(memory.read(0x489738, 4) + 12, 4), site);
    host_call(host, memory, 0x121B60);
    throw std::length_error(message);
}

// Frame 0 works here because kWords has no swap_routine, so no temporary record is built.
void word_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t position, std::uint32_t count, std::uint32_t value) {
    insert(memory, host, vector, position, count, value, 0, kWords);
}

void word_vector_reserve(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                         std::uint32_t count) {
    reserve(memory, host, vector, count, 0, kWords);
}

// Appends by inserting one element at the end; `value` is the element's address, as in
// word_vector_insert.
std::uint32_t word_vector_push_back(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t vector, std::uint32_t value) {
    return host_call(host, memory, 0x139200, vector, vector_end(memory, vector), 1, value);
}

void word_vector_reserve_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                               std::uint32_t count) {
    host_call(host, memory, 0x1396D0, vector, count);
}

void word_vector_resize_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                              std::uint32_t count, std::uint32_t value) {
    host_call(host, memory, 0x1BAC40, vector, count, value);
}

// Growing inserts the missing copies at the end; shrinking passes on the surplus range. With data
// 0x1000, size 5 and count 3 that range is 0x100C to 0x1014. An equal count does nothing.
void word_vector_resize(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t value) {
    const std::uint32_t size = size_of(memory, vector);
    if (size < count)
        host_call(host, memory, 0x139200, vector, vector_end(memory, vector), count - size, value);
    else if (size > count)
        host_call(host, memory, 0x1BD860, vector, data_of(memory, vector) + 4 * count,
                  vector_end(memory, vector));
}

std::uint32_t word_vector_erase(LevelLoadMemory& memory, std::uint32_t vector, std::uint32_t first,
                                std::uint32_t last) {
    return erase(memory, vector, first, last, 4);
}

std::uint32_t word_vector_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t vector, std::uint32_t flags) {
    return destroy(memory, host, vector, flags, kWords.free_tag, false);
}

// The inner call gets 0, not the caller's flags; those are tested here afterwards, so the record
// is still in place while that call runs.
std::uint32_t word_vector_holder_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t vector, std::uint32_t flags) {
    if (vector == 0) return 0;
    host_call(host, memory, 0x134EE0, vector, 0);
    if (delete_flags_release(flags)) host_call(host, memory, kOperatorDelete, vector);
    return vector;
}

// `frame` must be a real console stack pointer: a growing insert writes its record at frame - 16,
// and 0 would wrap to 0xFFFFFFF0.
void key_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                       std::uint32_t position, std::uint32_t count, std::uint32_t value,
                       std::uint32_t frame) {
    insert(memory, host, vector, position, count, value, frame, kKeys);
}

void key_vector_reserve(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t frame) {
    reserve(memory, host, vector, count, frame, kKeys);
}

std::uint32_t key_vector_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                                 std::uint32_t flags) {
    return destroy(memory, host, vector, flags, kKeys.free_tag, true);
}

void pair_vector_insert(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t position, std::uint32_t count, std::uint32_t value,
                        std::uint32_t frame) {
    insert(memory, host, vector, position, count, value, frame, kPairs);
}

void pair_vector_resize(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t vector,
                        std::uint32_t count, std::uint32_t value) {
    const std::uint32_t size = size_of(memory, vector);
    // Computed here with 8 bytes per element, because vector_end counts 4.
    const std::uint32_t end = data_of(memory, vector) + 8 * size;
    if (size < count)
        host_call(host, memory, 0x15CC70, vector, end, count - size, value);
    else if (size > count)
        host_call(host, memory, 0x15CB10, vector, data_of(memory, vector) + 8 * count, end);
}

std::uint32_t pair_vector_erase(LevelLoadMemory& memory, std::uint32_t vector, std::uint32_t first,
                                std::uint32_t last) {
    return erase(memory, vector, first, last, 8);
}

std::uint32_t pair_vector_holder_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t vector, std::uint32_t flags) {
    return destroy(memory, host, vector, flags, kPairs.free_tag, true);
}

// Overwrites the block address without freeing it, so it suits a record that owns no block yet.
std::uint32_t vector_construct(LevelLoadMemory& memory, std::uint32_t vector) {
    for (std::uint32_t i = 0; i < 12; i += 4) memory.write(vector + i, 4, 0);
    return vector;
}

std::uint32_t vector_begin(LevelLoadMemory& memory, std::uint32_t vector) {
    return data_of(memory, vector);
}

std::uint32_t vector_size(LevelLoadMemory& memory, std::uint32_t vector) {
    return size_of(memory, vector);
}

// Valid for 4-byte elements; on a pair vector it would point to the middle of the data.
std::uint32_t vector_end(LevelLoadMemory& memory, std::uint32_t vector) {
    return data_of(memory, vector) + 4 * size_of(memory, vector);
}

void vector_end_into(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t vector) {
    memory.write(out, 4, vector_end(memory, vector));
}

// Gives the address of the record's block field, not the block address stored there; vector_begin
// reads the latter.
std::uint32_t vector_data_field(std::uint32_t vector) {
    return vector + 8;
}

std::uint32_t address_plus_4(std::uint32_t address) {
    return address + 4;
}

std::uint32_t address_plus_12(std::uint32_t address) {
    return address + 12;
}

// Keeps capacity and block, so later inserts can fill the same memory again.
void vector_clear(LevelLoadMemory& memory, std::uint32_t vector) {
    memory.write(vector + 4, 4, 0);
}

// Exchanges the records' fields and copies no elements. Element addresses stay usable, but belong
// to the other vector afterwards.
void vector_swap(LevelLoadMemory& memory, std::uint32_t a, std::uint32_t b) {
    if (a == b) return;
    for (const std::uint32_t offset : {0u, 8u, 4u}) {
        const std::uint32_t word = memory.read(a + offset, 4);
        memory.write(a + offset, 4, memory.read(b + offset, 4));
        memory.write(b + offset, 4, word);
    }
}

void iterator_assign(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t iterator) {
    memory.write(out, 4, memory.read(iterator, 4));
}

// Returns the previous element's address and leaves the stored iterator alone, whereas
// iterator_decrement writes it back and returns the address of the iterator itself.
std::uint32_t iterator_prior(LevelLoadMemory& memory, std::uint32_t iterator) {
    return memory.read(iterator, 4) - 4;
}

std::uint32_t iterator_decrement(LevelLoadMemory& memory, std::uint32_t iterator) {
    memory.write(iterator, 4, memory.read(iterator, 4) - 4);
    return iterator;
}

// Compares the stored element addresses, not the elements they point to.
std::uint32_t iterators_differ(LevelLoadMemory& memory, std::uint32_t a, std::uint32_t b) {
    return memory.read(a, 4) != memory.read(b, 4) ? 1u : 0u;
}

// A linear search for the first match. Without one, or in an empty vector, `out` receives the end
// address, so callers must compare with it before reading.
void word_vector_find(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t vector,
                      std::uint32_t value) {
    const std::uint32_t wanted = memory.read(value, 4);
    const std::uint32_t end = vector_end(memory, vector);
    std::uint32_t at = vector_begin(memory, vector);
    while (at != end && memory.read(at, 4) != wanted) at += 4;
    memory.write(out, 4, at);
}

void key_map_find(LevelLoadMemory& memory, std::uint32_t out, std::uint32_t map,
                  std::uint32_t key_address) {
    memory.write(out, 4, map_find_unsigned(memory, map, memory.read(key_address, 4)));
}

// Walks down once, going right on equal keys, and remembers the last node whose key is not above
// the new one. A duplicate can be that node alone, so one comparison after the walk settles it.
// With keys 10, 5 and 20, inserting 7 goes left at 10 and right at 5; 5 differs from 7, so 7
// becomes the right child of 5.
void key_map_insert_unique(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t out,
                           std::uint32_t map, std::uint32_t pair) {
    const std::uint32_t key = memory.read(pair, 4);
    // An empty tree leaves the parent at the header's root slot with both left flags true. The
    // node is then stored at parent + 0, which is the root word, and also becomes the leftmost.
    std::uint32_t parent = map + 4;
    bool last_left = true;
    bool all_left = true;
    std::uint32_t not_above = 0;
    for (std::uint32_t node = memory.read(map + 4, 4); node != 0;) {
        parent = node;
        last_left = key < memory.read(node + 12, 4);
        if (last_left) {
            node = memory.read(node + 0, 4);
        } else {
            all_left = false;
            not_above = node;
            node = memory.read(node + 4, 4);
        }
    }
    if (not_above != 0 && memory.read(not_above + 12, 4) == key) {
        memory.write(out + 0, 4, not_above);
        memory.write(out + 4, 1, memory.read(kPresentFlag, 1));
        return;
    }
    const std::uint32_t node =
        host_call(host, memory, 0x40CFF0, map, parent, last_left ? 1 : 0, all_left ? 1 : 0, pair);
    memory.write(out + 0, 4, node);
    memory.write(out + 4, 1, memory.read(kInsertedFlag, 1));
}

std::uint32_t key_map_insert_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                                  std::uint32_t parent, std::uint32_t insert_left,
                                  std::uint32_t becomes_leftmost, std::uint32_t pair,
                                  std::uint32_t frame) {
    // The count could not be raised without wrapping to 0. Testing before the allocation leaves
    // the map unchanged when the error is thrown.
    if (memory.read(map, 4) == 0xFFFFFFFFu)
        raise_length_error(memory, host, kKeyMapLengthSite, kRegistryLengthError);
    const std::uint32_t node = allocate(memory, host, 20, kKeyNodeAllocateTag);
    if (node != 0) {
        memory.write(node + 12, 4, memory.read(pair + 0, 4));
        memory.write(node + 16, 4, memory.read(pair + 4, 4));
    }
    memory.write(node + 0, 4, 0);
    memory.write(node + 4, 4, 0);
    // The lowest bit of this word is kept apart from the parent address, so parent 0x2000 with the
    // bit set is stored as 0x2001. Nodes must therefore have even addresses.
    memory.write(node + 8, 4, parent | (memory.read(node + 8, 4) & 1));
    memory.write(parent + (insert_left != 0 ? 0 : 4), 4, node);
    memory.write(map, 4, memory.read(map, 4) + 1);
    // The node is fully linked before the rebalance, which gets the address of the root word
    // rather than the root, so that a new root can be stored.
    host_call_sp(host, memory, kInsertRebalance, frame, node, map + 4);
    // Rebalancing keeps the key order, so a node that was leftmost on insertion still is.
    if (becomes_leftmost != 0) memory.write(map + 12, 4, node);
    return node;
}

void key_map_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                   std::uint32_t iterator, std::uint32_t frame) {
    const std::uint32_t node = memory.read(iterator, 4);
    // The successor is looked up while the node is still linked, and becomes the new leftmost. In
    // this case the caller's iterator moves on too; otherwise it keeps the address of the freed
    // node and must not be followed.
    if (node == memory.read(map + 12, 4)) {
        tree_iterator_next(memory, iterator);
        memory.write(map + 12, 4, memory.read(iterator, 4));
    }
    host_call_sp(host, memory, kEraseRebalance, frame, node, map + 4);
    heap_free_entry(memory, host, node, 0, kKeyNodeFreeTag, 100);
    memory.write(map, 4, memory.read(map, 4) - 1);
}

void key_map_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                   std::uint32_t frame) {
    const std::uint32_t root = memory.read(map + 4, 4);
    if (root == 0) return;
    // The subtree routine frees nodes without updating the header, so the count, root and leftmost
    // words are reset below. Leftmost then points to the root slot, the mark of an empty map.
    host_call_sp(host, memory, kEraseSubtree, frame, map, root);
    memory.write(map + 0, 4, 0);
    memory.write(map + 4, 4, 0);
    memory.write(map + 12, 4, map + 4);
}

// Frees children before their parent, since the links are read from the node itself. `node` must
// not be 0, and recursion goes as deep as the tree is high. Nothing is unlinked or rebalanced, so
// this is for dropping whole subtrees.
void key_map_erase_subtree(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                           std::uint32_t node) {
    if (const std::uint32_t left = memory.read(node + 0, 4); left != 0)
        key_map_erase_subtree(memory, host, map, left);
    if (const std::uint32_t right = memory.read(node + 4, 4); right != 0)
        key_map_erase_subtree(memory, host, map, right);
    key_map_release_node(memory, host, node);
}

void key_map_release_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node) {
    if (node != 0) heap_free_entry(memory, host, node, 0, kKeyNodeFreeTag, 100);
}

void heap_free_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                     std::uint32_t zone, std::uint32_t tag, std::uint32_t line) {
    const NetInterruptLock lock(memory, host);
    // The zone goes first in the console call, while this function takes the block first.
    host_call(host, memory, console::kFree, zone, block, tag, line);
}

}  // namespace tovik::lan
