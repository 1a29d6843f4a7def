// Random operations on the console containers in emulated memory (an ordered
// map, a word vector, a pair vector, a key map and a list), each checked
// against its standard-library model after every step. The host serves the
// heap (trapping on a free of a block it did not hand out) and the console
// routines the containers reach by address.

#include "console_map.h"
#include "console_tree.h"
#include "console_vector.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "message_list.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace {

namespace lan = tovik::lan;
using tovik::LevelLoadMemory;

// Stack address lent to the routines that take a frame. The heap below hands out addresses upward
// from 0x00800000 and never goes back, so all blocks of one input have to fit under it.
constexpr std::uint32_t kFrame = 0x00F00000;

// Both entry points end in one switch on the console address. Routines that are handed the host
// can call back into it, so a rebalance or an insert may re-enter call() before the outer call
// returns.
class FuzzHost final : public tovik::LevelLoadHost {
public:
    // Start address of each block not yet freed, with the size that was asked for.
    std::map<std::uint32_t, std::uint32_t> live;
    std::uint32_t next = 0x00800000;

    std::uint32_t call(LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> a) override {
        // An argument the caller did not pass reads as zero.
        const auto w = [&](std::size_t i) { return i < a.size() ? a[i] : 0u; };
        switch (address) {
            case 0x36B180: {
                const std::uint32_t block = next;
                // Leaves 16 to 31 spare bytes after each block and keeps starts 16-aligned: a size
                // of 20 moves next by 48, a size of 0 by 16, so even empty blocks get distinct
                // addresses.
                next += (w(1) + 31) & ~15u;
                live[block] = w(1);
                return block;
            }
            // The two free routines differ in where the block stands: second argument here, first
            // argument in 0x100740.
            case 0x36B130:
                release(w(1));
                return 0;
            case 0x100740:
                release(w(0));
                return 0;
            case 0x13CF60:
                lan::tree_rotate_left(m, w(0), w(1));
                return 0;
            case 0x13CFF0:
                lan::tree_rotate_right(m, w(0), w(1));
                return 0;
            case 0x13A2A0:
                lan::tree_iterator_next(m, w(0));
                return 0;
            case 0x13CD40:
                lan::tree_insert_rebalance(m, *this, w(0), w(1));
                return 0;
            case 0x13C800:
                lan::tree_erase_rebalance(m, *this, w(0), w(1), w(1), kFrame - 4);
                return 0;
            case 0x174FF0:
            case 0x15D130:
                lan::vector_swap(m, w(0), w(1));
                return 0;
            case 0x40CFF0:
                return lan::key_map_insert_node(m, *this, w(0), w(1), w(2), w(3), w(4), kFrame);
            case 0x40CD10:
                lan::key_map_erase_subtree(m, *this, w(0), w(1));
                return 0;
            case 0x123BE8:
            case 0x121B60:
                return 0;
            // An address outside this list is itself a finding, so a container that starts calling
            // another routine needs a case here.
            default:
                __builtin_trap();
        }
    }
    std::uint32_t call_with_register_args(LevelLoadMemory& m, std::uint32_t address,
                                          std::span<const std::uint32_t> a,
                                          std::uint32_t) override {
        return call(m, address, a);
    }

private:
    // Freeing null is allowed. Since addresses are never handed out twice, a second free of the
    // same block misses in live and traps.
    void release(std::uint32_t block) {
        if (block != 0 && live.erase(block) == 0) __builtin_trap();
    }
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The containers sit 0x100 apart, and kValue has room for the two words of a pair. kSlot and
// kSlot2 hold list positions, and kOut receives results that the routines return through memory.
constexpr std::uint32_t kMap = 0x10000, kKeyMap = 0x10100, kWords = 0x10200, kPairs = 0x10300,
                        kList = 0x10400, kValue = 0x10500, kSlot = 0x10600, kSlot2 = 0x10604,
                        kOut = 0x10610;

// Reads a tree in key order as key and value pairs. The count is at +0, the end node is map + 4
// and the first node is at +12; in a node the key is at +12 and the value at +16.
std::vector<std::pair<std::uint32_t, std::uint32_t>> tree_items(LevelLoadMemory& m,
                                                                std::uint32_t map) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t n = m.read(map + 12, 4); n != map + 4; n = tovik::tree_successor(m, n)) {
        out.emplace_back(m.read(n + 12, 4), m.read(n + 16, 4));
        // One input adds at most 400 nodes, so passing 4096 means the links form a loop; the trap
        // ends a walk that would not finish.
        check(out.size() <= 4096);
    }
    check(m.read(map, 4) == out.size());
    return out;
}

// The element count is at +4 and the data pointer at +8. Width is the element size in bytes, so 3
// pairs of width 8 come out as 6 words.
std::vector<std::uint32_t> vector_words(LevelLoadMemory& m, std::uint32_t v, std::uint32_t width) {
    std::vector<std::uint32_t> out;
    const std::uint32_t data = m.read(v + 8, 4);
    for (std::uint32_t i = 0; i < m.read(v + 4, 4) * width / 4; ++i)
        out.push_back(m.read(data + 4 * i, 4));
    return out;
}

// Node at a position, counted from the first. An index equal to the list's length gives the end
// node kList + 4, which serves as the position for an append or as the end of a range.
std::uint32_t list_node(LevelLoadMemory& m, std::size_t index) {
    std::uint32_t n = m.read(kList + 8, 4);
    while (index-- > 0) n = m.read(n + 4, 4);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LevelLoadMemory m;
    FuzzHost host;
    // An empty tree's first-node link points at its own end node. Nothing else in the tree headers
    // is written here, so their counts must already read zero.
    m.write(kMap + 12, 4, kMap + 4);
    m.write(kKeyMap + 12, 4, kKeyMap + 4);
    m.write(0x493C28, 1, 1);
    lan::init_list_head(m, kList);
    // The first map keeps equal keys, hence a multimap; the key map refuses them, hence a plain
    // map.
    std::multimap<std::uint32_t, std::uint32_t> map_model;
    std::map<std::uint32_t, std::uint32_t> key_model;
    std::vector<std::uint32_t> words_model, pairs_model;
    std::list<std::uint32_t> list_model;

    // Three bytes make one operation, at most 400 per input; one or two bytes left at the end are
    // ignored.
    for (std::size_t i = 0; i + 3 <= size && i < 3 * 400; i += 3) {
        const std::uint32_t op = data[i] % 11;
        const std::uint32_t x = data[i + 1];
        const std::uint32_t y = data[i + 2];
        // High bytes become keys with the top bit set: 0xF5 gives 0xFFFFFFF5. The models order
        // keys unsigned, so a signed comparison in the trees would put such keys first and fail
        // the check.
        const std::uint32_t key = x >= 0xF0 ? 0xFFFFFF00u | x : x;
        // The input offset differs for every operation, which tells apart entries with equal keys.
        const std::uint32_t tag = static_cast<std::uint32_t>(i);
        switch (op) {
            case 0:
                lan::map_insert_equal(m, host, kMap, key, tag, 0x4A0000);
                map_model.emplace(key, tag);
                break;
            case 1: {
                const std::uint32_t node = lan::map_find_unsigned(m, kMap, key);
                const auto it = map_model.find(key);
                check((node == kMap + 4) == (it == map_model.end()));
                if (it != map_model.end()) {
                    // With equal keys present, both finds must pick the same entry, or the erase
                    // below would remove different ones.
                    check(m.read(node + 16, 4) == it->second);
                    lan::map_erase_node(m, host, kMap, node, 0x4A0010);
                    map_model.erase(it);
                }
                break;
            }
            case 2:
                // Only 8 of 256 values clear the map, so it has time to grow.
                if (y < 8) {
                    lan::map_clear(m, host, kMap, 0x4A0010);
                    map_model.clear();
                }
                break;
            case 3: {
                const std::uint32_t count = y % 5;
                // The index may equal the size, which appends: with 3 words x % 4 gives 0 to 3. A
                // count of zero must leave the vector unchanged.
                const std::uint32_t index = words_model.empty() ? 0 : x % (words_model.size() + 1);
                m.write(kValue, 4, tag);
                lan::word_vector_insert(m, host, kWords, m.read(kWords + 8, 4) + 4 * index, count,
                                        kValue);
                words_model.insert(words_model.begin() + index, count, tag);
                break;
            }
            case 4: {
                // Also keeps the modulo below from dividing by zero.
                if (words_model.empty()) break;
                const std::uint32_t first = x % words_model.size();
                // The range may be empty or reach the end: with 5 words and first 3, last is 3 to
                // 5.
                const std::uint32_t last = first + y % (words_model.size() - first + 1);
                // Read before the erase, so the check also demands that erasing leaves the storage
                // where it was.
                const std::uint32_t base = m.read(kWords + 8, 4);
                check(lan::word_vector_erase(m, kWords, base + 4 * first, base + 4 * last) ==
                      base + 4 * first);
                words_model.erase(words_model.begin() + first, words_model.begin() + last);
                break;
            }
            case 5: {
                const std::uint32_t pairs = static_cast<std::uint32_t>(pairs_model.size() / 2);
                const std::uint32_t count = y % 4;
                const std::uint32_t index = pairs == 0 ? 0 : x % (pairs + 1);
                m.write(kValue, 4, tag);
                // The second word is the complement of the first, so swapped or shifted halves
                // show up.
                m.write(kValue + 4, 4, ~tag);
                lan::pair_vector_insert(m, host, kPairs, m.read(kPairs + 8, 4) + 8 * index, count,
                                        kValue, kFrame);
                // The model is flat, two words per pair, so pair positions are doubled.
                for (std::uint32_t c = 0; c < count; ++c)
                    pairs_model.insert(pairs_model.begin() + 2 * index, {tag, ~tag});
                break;
            }
            case 6: {
                const std::uint32_t pairs = static_cast<std::uint32_t>(pairs_model.size() / 2);
                if (pairs == 0) break;
                const std::uint32_t first = x % pairs;
                const std::uint32_t last = first + y % (pairs - first + 1);
                const std::uint32_t base = m.read(kPairs + 8, 4);
                lan::pair_vector_erase(m, kPairs, base + 8 * first, base + 8 * last);
                pairs_model.erase(pairs_model.begin() + 2 * first, pairs_model.begin() + 2 * last);
                break;
            }
            case 7: {
                m.write(kValue, 4, key);
                m.write(kValue + 4, 4, tag);
                lan::key_map_insert_unique(m, host, kOut, kKeyMap, kValue);
                // For a key already present emplace keeps the old value, and the key map must do
                // the same; the flag byte at kOut + 4 says which happened.
                const bool inserted = key_model.emplace(key, tag).second;
                check(m.read(kOut + 4, 1) == (inserted ? 1u : 0u));
                break;
            }
            case 8: {
                m.write(kValue, 4, key);
                lan::key_map_find(m, kOut, kKeyMap, kValue);
                const auto it = key_model.find(key);
                check((m.read(kOut, 4) == kKeyMap + 4) == (it == key_model.end()));
                if (it != key_model.end()) {
                    // The find left its iterator in kOut, and the erase takes it from there, so
                    // nothing may write kOut in between.
                    lan::key_map_erase(m, host, kKeyMap, kOut, kFrame);
                    key_model.erase(it);
                }
                break;
            }
            case 9: {
                const std::size_t at = x % (list_model.size() + 1);
                m.write(kValue, 4, tag);
                m.write(kSlot, 4, list_node(m, at));
                lan::list_insert(m, host, kOut, kList, kSlot, kValue, kFrame);
                list_model.insert(std::next(list_model.begin(), static_cast<long>(at)), tag);
                break;
            }
            case 10: {
                const std::size_t first = x % (list_model.size() + 1);
                const std::size_t last = first + y % (list_model.size() - first + 1);
                m.write(kSlot, 4, list_node(m, first));
                // Both ends are resolved before the erase, while the links still match the model's
                // positions.
                m.write(kSlot2, 4, list_node(m, last));
                lan::list_erase_range(m, host, kOut, kList, kSlot, kSlot2);
                list_model.erase(std::next(list_model.begin(), static_cast<long>(first)),
                                 std::next(list_model.begin(), static_cast<long>(last)));
                break;
            }
        }
        // All five containers are compared after every step, not just the one touched, so a stray
        // write into a neighbour is caught at the operation that made it. Equal keys must also
        // keep insertion order, as multimap does.
        check(tree_items(m, kMap) ==
              std::vector<std::pair<std::uint32_t, std::uint32_t>>(map_model.begin(),
                                                                   map_model.end()));
        check(tree_items(m, kKeyMap) ==
              std::vector<std::pair<std::uint32_t, std::uint32_t>>(key_model.begin(),
                                                                   key_model.end()));
        check(vector_words(m, kWords, 4) == words_model);
        check(vector_words(m, kPairs, 8) == pairs_model);
        std::vector<std::uint32_t> listed;
        for (std::uint32_t n = m.read(kList + 8, 4); n != kList + 4; n = m.read(n + 4, 4))
            listed.push_back(m.read(n + 8, 4));
        check(listed == std::vector<std::uint32_t>(list_model.begin(), list_model.end()));
        check(m.read(kList, 4) == list_model.size());
    }
    return 0;
}
