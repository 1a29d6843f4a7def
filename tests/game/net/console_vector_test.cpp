/*
 * Checks vector and key-map routines whose state lives in a LevelLoadMemory at fixed addresses, by
 * making the same edits on a std::vector or std::map and comparing the contents. The local insert
 * passes its value by address and picks the routine for the element kind, while model_insert edits
 * the model and elements reads the result back as words. LibraryHost records calls and live heap
 * blocks, so allocation order and frees can be checked too. Vectors used without construction rely
 * on fresh memory reading as zero, which is an empty record.
 */
#include "console_vector.h"

#include "console_tree.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "net_library_host.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace console_vector_test {

using tovik::LevelLoadMemory;
using tovik::lan::test::LibraryHost;
using tovik::test::error_of;
using tovik::test::rc;
using tovik::test::RecordedCall;
namespace lan = tovik::lan;

// The record holds the capacity at +0, the element count at +4 and the address of the elements at
// +8. Capacity and count are in elements, not bytes.
constexpr std::uint32_t kVector = 0x10000;
constexpr std::uint32_t kValue = 0x11000;  // the inserted value, outside every block
constexpr std::uint32_t kFrame = LibraryHost::kFrame;

// Words and keys are both four bytes wide but go through different insert and reserve routines; a
// pair takes eight bytes.
enum class Kind { words, keys, pairs };
std::uint32_t width(Kind k) {
    return k == Kind::pairs ? 8 : 4;
}

// The vector's elements, as words (a pair is two words).
std::vector<std::uint32_t> elements(LevelLoadMemory& m, Kind k) {
    std::vector<std::uint32_t> out;
    const std::uint32_t data = m.read(kVector + 8, 4);
    for (std::uint32_t i = 0; i < m.read(kVector + 4, 4) * width(k) / 4; ++i)
        out.push_back(m.read(data + 4 * i, 4));
    return out;
}

// Turns the index into the element address that the routines expect, reading the data address
// afresh because growth may have moved the elements. The second word is the complement of the
// first, so a pair whose halves were mixed up or only half copied shows in the comparison.
void insert(LevelLoadMemory& m, LibraryHost& h, Kind k, std::uint32_t index, std::uint32_t count,
            std::uint32_t value) {
    m.write(kValue, 4, value);
    m.write(kValue + 4, 4, ~value);
    const std::uint32_t position = m.read(kVector + 8, 4) + index * width(k);
    switch (k) {
        case Kind::words:
            return lan::word_vector_insert(m, h, kVector, position, count, kValue);
        case Kind::keys:
            return lan::key_vector_insert(m, h, kVector, position, count, kValue, kFrame);
        case Kind::pairs:
            return lan::pair_vector_insert(m, h, kVector, position, count, kValue, kFrame);
    }
}

// Inserts the copies one at a time at the same offset; they are equal, so their order does not
// matter. For pairs, index 1 becomes word offset 2.
void model_insert(std::vector<std::uint32_t>& model, Kind k, std::uint32_t index,
                  std::uint32_t count, std::uint32_t value) {
    std::vector<std::uint32_t> element{value};
    if (k == Kind::pairs) element.push_back(~value);
    for (std::uint32_t i = 0; i < count; ++i)
        model.insert(model.begin() + index * element.size(), element.begin(), element.end());
}

// Growth doubles the capacity until the new size fits, starting at 1 for an empty vector: three
// elements into an empty one give 1, 2, 4.
TEST(ConsoleVector, GrowthStepsOfEveryInstance) {
    struct Case {
        Kind kind;
        std::vector<std::uint32_t> start;  // elements inserted one by one first
        std::uint32_t index, count;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {Kind::words, {}, 0, 1, 1},       {Kind::words, {}, 0, 3, 4},
        {Kind::words, {10, 11}, 0, 3, 8},  // 2 doubles to 4, then to 8 >= 5
        {Kind::keys, {10, 11}, 0, 3, 8},  {Kind::pairs, {10, 11}, 1, 3, 8},
        {Kind::pairs, {}, 0, 5, 8},
    };
    for (const Case& c : cases) {
        LevelLoadMemory m;
        LibraryHost h;
        std::vector<std::uint32_t> model;
        // Adding one at a time takes the capacity to 1 and then 2, so the vector is full and the
        // tested insertion has to grow it.
        for (const std::uint32_t v : c.start) {
            const std::uint32_t at = m.read(kVector + 4, 4);
            insert(m, h, c.kind, at, 1, v);
            model_insert(model, c.kind, at, 1, v);
        }
        // Capacity 2 before the insertion, as the case describes.
        if (!c.start.empty()) {
            ASSERT_EQ(m.read(kVector, 4), 2u);
        }
        insert(m, h, c.kind, c.index, c.count, 0x77);
        model_insert(model, c.kind, c.index, c.count, 0x77);
        EXPECT_EQ(m.read(kVector, 4), c.capacity);
        EXPECT_EQ(elements(m, c.kind), model);
        EXPECT_EQ(h.live.size(), 1u);  // every old block was freed
    }
}

// The second insertion exceeds a capacity of 1, so the expected calls are the first block, a block
// twice as large, then the free of the first. That order matters because the old elements are
// copied out of the old block.
TEST(ConsoleVector, HeapTagsOfEachInstance) {
    struct Case {
        Kind kind;
        std::uint32_t allocate_tag, free_tag;
    };
    for (const Case& c :
         {Case{Kind::words, 0x49AE50, 0x49AF00}, Case{Kind::keys, 0x49CAD8, 0x49CAC8},
          Case{Kind::pairs, 0x49C198, 0x49C1A8}}) {
        LevelLoadMemory m;
        LibraryHost h;
        insert(m, h, c.kind, 0, 1, 1);
        const std::uint32_t first = m.read(kVector + 8, 4);
        insert(m, h, c.kind, 1, 1, 2);
        std::vector<RecordedCall> heap;
        for (const auto& call : h.calls)
            if (call.address == 0x36B180 || call.address == 0x36B130) heap.push_back(call);
        EXPECT_EQ(heap, (std::vector<RecordedCall>{
                            rc(0x36B180, {0, width(c.kind), c.allocate_tag, 92}),
                            rc(0x36B180, {0, 2 * width(c.kind), c.allocate_tag, 92}),
                            rc(0x36B130, {0, first, c.free_tag, 100})}));
    }
}

// The value is given by an address inside the vector itself. Shifting the tail right puts 12 where
// 13 stood at index 3, so a routine that read the value after the move would insert 12.
TEST(ConsoleVector, AValueInsideTheMovingTailKeepsItsOldValue) {
    for (const Kind k : {Kind::words, Kind::keys}) {
        LevelLoadMemory m;
        LibraryHost h;
        // Room for 8 keeps the later insertion in the same block, where the source really is
        // overwritten. The word routines can set up the key case too, as both are four bytes wide.
        lan::word_vector_reserve(m, h, kVector, 8);
        for (std::uint32_t v : {10u, 11u, 12u, 13u})
            insert(m, h, Kind::words, m.read(kVector + 4, 4), 1, v);
        const std::uint32_t data = m.read(kVector + 8, 4);
        // Insert the element at index 3 (13) once before index 1.
        if (k == Kind::words)
            lan::word_vector_insert(m, h, kVector, data + 4, 1, data + 12);
        else
            lan::key_vector_insert(m, h, kVector, data + 4, 1, data + 12, kFrame);
        EXPECT_EQ(elements(m, k), (std::vector<std::uint32_t>{10, 13, 11, 12, 13}));
    }
}

// The limit applies to the resulting size, not to the count alone: inserting 0x1800000 keys fails
// because the element already there makes it 0x1800001. The refusal must come before the record or
// its elements are touched.
TEST(ConsoleVector, LengthErrorsChangeNothing) {
    struct Case {
        Kind kind;
        bool reserve;
        std::uint32_t count;
        std::uint32_t site;
        const char* message;
    };
    const char* vector = "Original vector length-error abort returned";
    const Case cases[] = {
        {Kind::words, true, 0x1800001, 0x49AB90, vector},
        {Kind::keys, true, 0x1800001, 0x49CAA0, vector},
        {Kind::words, false, 0x1800001, 0x49AB70, vector},
        {Kind::keys, false, 0x1800000, 0x49CA80, vector},  // one element already there
        {Kind::pairs, false, 0xC00001, 0x49C150, vector},
    };
    for (const Case& c : cases) {
        LevelLoadMemory m;
        LibraryHost h;
        // The abort path follows the pointer at 0x489738 and passes on the word 12 bytes past its
        // target, so 0xE5 must turn up as the first argument of the first call.
        m.write(0x489738, 4, 0x6000);
        m.write(0x6000 + 12, 4, 0xE5);
        insert(m, h, c.kind, 0, 1, 5);
        const auto before = elements(m, c.kind);
        h.calls.clear();
        const std::string error = error_of([&] {
            if (!c.reserve)
                insert(m, h, c.kind, 0, c.count, 9);
            else if (c.kind == Kind::words)
                lan::word_vector_reserve(m, h, kVector, c.count);
            else
                lan::key_vector_reserve(m, h, kVector, c.count, kFrame);
        });
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(h.calls,
                  (std::vector<RecordedCall>{rc(0x123BE8, {0xE5, c.site}), rc(0x121B60, {})}));
        EXPECT_EQ(elements(m, c.kind), before);
        EXPECT_EQ(m.read(kVector, 4), 1u);
    }
    LevelLoadMemory m;
    LibraryHost h;
    // The loop compares message text through error_of; the exception type is checked here.
    EXPECT_THROW(lan::word_vector_reserve(m, h, kVector, 0x1800001), std::length_error);
}

TEST(ConsoleVector, ReserveResizeEraseAndDestroy) {
    LevelLoadMemory m;
    LibraryHost h;
    lan::word_vector_reserve(m, h, kVector, 4);
    EXPECT_EQ(m.read(kVector, 4), 4u);
    h.calls.clear();
    lan::word_vector_reserve(m, h, kVector, 2);  // below the capacity: nothing
    EXPECT_TRUE(h.calls.empty());
    m.write(kValue, 4, 3);
    lan::word_vector_resize(m, h, kVector, 3, kValue);
    EXPECT_EQ(elements(m, Kind::words), (std::vector<std::uint32_t>{3, 3, 3}));
    h.calls.clear();
    lan::word_vector_resize(m, h, kVector, 3, kValue);  // the same size: nothing
    EXPECT_TRUE(h.calls.empty());
    const std::uint32_t data = m.read(kVector + 8, 4);
    m.write(data + 4, 4, 4);
    m.write(data + 8, 4, 5);
    // The range is half-open, so data to data + 4 removes the first element of 3, 4, 5. The result
    // is the address of the element after the gap, which is data again because the tail moved
    // down.
    EXPECT_EQ(lan::word_vector_erase(m, kVector, data, data + 4), data);
    EXPECT_EQ(elements(m, Kind::words), (std::vector<std::uint32_t>{4, 5}));
    lan::word_vector_resize(m, h, kVector, 0, kValue);
    EXPECT_EQ(m.read(kVector + 4, 4), 0u);
    EXPECT_EQ(m.read(kVector + 8, 4), data);  // the block stays
    h.calls.clear();
    // Flag 1 makes destroy free the record as well, so the host must know it as a live block. The
    // element block is freed first, then the record.
    h.live[kVector] = 12;  // the record itself as a heap block
    EXPECT_EQ(lan::word_vector_destroy(m, h, kVector, 1), kVector);
    EXPECT_EQ(h.calls, (std::vector<RecordedCall>{rc(0x36B130, {0, data, 0x49AF00, 100}),
                                                  rc(0x100740, {kVector})}));
    EXPECT_EQ(lan::word_vector_destroy(m, h, 0, 1), 0u);
    h.calls.clear();
    // With no element block and a flag whose low 16 bits are 0 there is nothing to free, so no
    // call may be recorded.
    m.write(kVector + 8, 4, 0);
    EXPECT_EQ(lan::key_vector_destroy(m, h, kVector, 0x10000), kVector);  // low half 0: kept
    EXPECT_TRUE(h.calls.empty());
}

// An iterator is a word in memory that holds an element address. The find writes one to the
// address it is given, and a miss yields the end address, data + 12 for three words.
TEST(ConsoleVector, IteratorsAndFind) {
    LevelLoadMemory m;
    LibraryHost h;
    for (std::uint32_t v : {7u, 8u, 9u}) insert(m, h, Kind::words, m.read(kVector + 4, 4), 1, v);
    const std::uint32_t data = m.read(kVector + 8, 4);
    EXPECT_EQ(lan::vector_end(m, kVector), data + 12);
    m.write(kValue, 4, 8);
    lan::word_vector_find(m, 0x5000, kVector, kValue);
    EXPECT_EQ(m.read(0x5000, 4), data + 4);
    m.write(kValue, 4, 1);
    lan::word_vector_find(m, 0x5000, kVector, kValue);
    EXPECT_EQ(m.read(0x5000, 4), data + 12);
    // iterator_prior leaves the stored iterator alone; if it changed it, the decrement below would
    // end at data + 4 and not data + 8.
    EXPECT_EQ(lan::iterator_prior(m, 0x5000), data + 8);
    EXPECT_EQ(lan::iterator_decrement(m, 0x5000), 0x5000u);
    EXPECT_EQ(m.read(0x5000, 4), data + 8);
    m.write(0x5004, 4, data + 8);
    EXPECT_EQ(lan::iterators_differ(m, 0x5000, 0x5004), 0u);
    const std::uint32_t other = 0x12000;
    lan::vector_construct(m, other);
    // The swap exchanges the record fields and leaves the elements in place, so the same block
    // address appears in the other record.
    lan::vector_swap(m, kVector, other);
    EXPECT_EQ(m.read(other + 8, 4), data);
    EXPECT_EQ(m.read(kVector + 4, 4), 0u);
}

// About two steps in three insert and the rest erase. Counts of 0 and empty erase ranges can occur
// and must change nothing. The seed is fixed per kind, so a failing step can be repeated.
TEST(ConsoleVector, RandomOperationsMatchAStdVector) {
    for (const Kind k : {Kind::words, Kind::keys, Kind::pairs}) {
        LevelLoadMemory m;
        LibraryHost h;
        std::vector<std::uint32_t> model;
        std::mt19937 rng(34161 + static_cast<int>(k));
        for (int step = 0; step < 800; ++step) {
            const std::uint32_t size = m.read(kVector + 4, 4);
            const std::uint32_t op = rng() % 3;
            if (op < 2 || size == 0) {
                const std::uint32_t index = size == 0 ? 0 : rng() % (size + 1);
                const std::uint32_t count = rng() % 5;
                insert(m, h, k, index, count, static_cast<std::uint32_t>(step));
                model_insert(model, k, index, count, static_cast<std::uint32_t>(step));
            } else {
                const std::uint32_t first = rng() % size;
                // The remainder can reach size - first, so last runs from first, which erases
                // nothing, to size, which erases the whole tail.
                const std::uint32_t last = first + rng() % (size - first + 1);
                const std::uint32_t data = m.read(kVector + 8, 4);
                const std::uint32_t w = width(k);
                if (k == Kind::pairs)
                    lan::pair_vector_erase(m, kVector, data + first * w, data + last * w);
                else
                    lan::word_vector_erase(m, kVector, data + first * w, data + last * w);
                model.erase(model.begin() + first * w / 4, model.begin() + last * w / 4);
            }
            ASSERT_EQ(elements(m, k), model) << "step " << step;
            ASSERT_GE(m.read(kVector, 4) * width(k) / 4, model.size());
            // No block at all is allowed, since an insertion of 0 elements may come first; two
            // blocks would mean that an old one was not freed.
            ASSERT_LE(h.live.size(), 1u);
        }
    }
}

// The map keeps its count at +0, its end node at +4 and the address of its first node at +12; in
// an empty map that address is the end node. A node holds its key at +12 and its value at +16.
TEST(KeyMap, InsertUniqueFindEraseAndClearMatchAStdMap) {
    LevelLoadMemory m;
    LibraryHost h;
    constexpr std::uint32_t kMap = 0x20000;
    m.write(kMap + 12, 4, kMap + 4);
    m.write(0x493C28, 1, 1);
    m.write(0x493C30, 1, 0);
    std::map<std::uint32_t, std::uint32_t> model;
    std::mt19937 rng(4161);
    for (int step = 0; step < 1500; ++step) {
        // The small range forces duplicates and successful finds. Adding 0xFFFFFF00 to about a
        // quarter of the keys gives values that a signed comparison would wrongly sort before the
        // small ones.
        const std::uint32_t key = rng() % 100 + (rng() % 4 == 0 ? 0xFFFFFF00u : 0u);
        m.write(0x3000, 4, key);
        m.write(0x3004, 4, static_cast<std::uint32_t>(step));
        if (rng() % 3 != 0) {
            // The result at 0x4000 is the node's address, followed at +4 by a byte that says
            // whether it is new. For a duplicate the node is the existing one and keeps its old
            // value, as with emplace.
            lan::key_map_insert_unique(m, h, 0x4000, kMap, 0x3000);
            const bool inserted = model.emplace(key, static_cast<std::uint32_t>(step)).second;
            ASSERT_EQ(m.read(0x4004, 1), inserted ? 1u : 0u);
            ASSERT_EQ(m.read(m.read(0x4000, 4) + 12, 4), key);
        } else {
            lan::key_map_find(m, 0x4000, kMap, 0x3000);
            const auto it = model.find(key);
            ASSERT_EQ(m.read(0x4000, 4) == kMap + 4, it == model.end());
            if (it != model.end()) {
                // The erase takes the address of an iterator, here the one that the find has just
                // written to 0x4000.
                lan::key_map_erase(m, h, kMap, 0x4000, kFrame);
                model.erase(it);
            }
        }
        ASSERT_EQ(m.read(kMap, 4), model.size());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
        for (std::uint32_t n = m.read(kMap + 12, 4); n != kMap + 4; n = tovik::tree_successor(m, n))
            seen.emplace_back(m.read(n + 12, 4), m.read(n + 16, 4));
        ASSERT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>(model.begin(),
                                                                              model.end())));
        // Clearing midway lets the remaining steps show that a cleared map can be filled again.
        if (step == 700) {
            lan::key_map_clear(m, h, kMap, kFrame);
            model.clear();
            EXPECT_TRUE(h.live.empty());
            EXPECT_EQ(m.read(kMap + 12, 4), kMap + 4);
        }
    }
    // A full count refuses before anything is allocated.
    m.write(kMap, 4, 0xFFFFFFFF);
    // The word at 0x6000 + 12 is not set in this test, so the first argument expected below is 0.
    m.write(0x489738, 4, 0x6000);
    h.calls.clear();
    EXPECT_EQ(
        error_of([&] { lan::key_map_insert_node(m, h, kMap, kMap + 4, 1, 1, 0x3000, kFrame); }),
        "Original registry length-error abort returned");
    EXPECT_EQ(h.calls, (std::vector<RecordedCall>{rc(0x123BE8, {0, 0x4BECC0}), rc(0x121B60, {})}));
}

}  // namespace console_vector_test
