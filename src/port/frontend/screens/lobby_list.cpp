/*
 * Puts lobby rows into display order without moving the entries they point to: a row holds an
 * index, and each comparison looks its entry up again. sort_lobby_rows passes the rows to a
 * quicksort whose comparisons go through compare_lobby_rows, which settles on rank first, then
 * player counts, then name. Nothing is kept between calls. The LAN id and the join failure popup
 * stand apart from the sorting.
 */
#include "lobby_list.h"

#include <algorithm>
#include <utility>

namespace tovik::frontend_screens {

namespace {

// Differences wrap as the console's 32-bit subtraction does.
std::int32_t difference(std::int32_t a, std::int32_t b) {
    // Signed overflow is undefined in C++, so the subtraction is done unsigned. Ordinary values
    // give the plain difference: 4 and -1 give 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Types 1 and 2 come first; 0, 3, 4 and 5 share rank 5, so they tie here and the later keys
// separate them.
std::int32_t type_rank(const LobbyListEntry& entry) {
    return entry.filter_type == 1 ? 1 : entry.filter_type == 2 ? 2 : 5;
}

// Only asked once the type ranks agree. For types 1 and 2 an entry of status 2 or 3 ranks 1 or 2
// and precedes the games (3 and 4); for other types it ranks 5 and follows them.
std::int32_t game_status_rank(const LobbyListEntry& entry) {
    return entry.status == 0 ? 3 : entry.status == 1 ? 4 : type_rank(entry);
}

std::int32_t status_rank(const LobbyListEntry& entry) {
    return entry.status == 0 ? 1 : entry.status == 1 ? 2 : 3;
}

// Smaller limits and counts come first. Entries that hold -1 in both fields tie here and are
// ordered by name.
std::int32_t compare_counts_then_names(const LobbyListEntry& a, const LobbyListEntry& b) {
    if (a.max_players != b.max_players) return difference(a.max_players, b.max_players);
    if (a.players != b.players) return difference(a.players, b.players);
    return compare_lobby_names(a.name, b.name);
}

// The pointer leads into the vector, so it holds only while the vector is unchanged.
const LobbyListEntry* entry_of(const LobbyListRow& row,
                               const std::vector<LobbyListEntry>& entries) {
    if (row.entry < 0 || static_cast<std::size_t>(row.entry) >= entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(row.entry)];
}

// The 4.4BSD qsort (Bentley and McIlroy) over the rows: insertion sort for
// fewer than 7, the median of three (of nine above 40) as the pivot, the
// pivot's equals gathered at both ends and swapped to the middle, and an
// insertion sort when a partition pass swapped nothing.
class RowSort {
public:
    RowSort(const std::vector<LobbyListEntry>& entries, LobbySortOrder order)
        : entries_(entries), order_(order) {}

    void sort(LobbyListRow* a, std::size_t n) {
        for (;;) {
            if (n < 7) {
                insertion(a, n);
                return;
            }
            LobbyListRow* pm = a + n / 2;
            if (n > 7) {
                LobbyListRow* pl = a;
                LobbyListRow* pn = a + (n - 1);
                if (n > 40) {
                    // With n = 41, d is 5 and the medians are taken over offsets 0, 5, 10, then
                    // 15, 20, 25, then 30, 35, 40.
                    const std::size_t d = n / 8;
                    pl = median(pl, pl + d, pl + 2 * d);
                    pm = median(pm - d, pm, pm + d);
                    pn = median(pn - 2 * d, pn - d, pn);
                }
                pm = median(pl, pm, pn);
            }
            // The pivot waits in a[0], which the partition pass leaves alone, so every comparison
            // below sees the same row.
            std::swap(*a, *pm);
            // While the pass runs, [a, pa) equals the pivot, [pa, pb) is less, (pc, pd] is greater
            // and (pd, end) equals it again; rows from pb to pc are still unread.
            LobbyListRow* pa = a + 1;
            LobbyListRow* pb = a + 1;
            LobbyListRow* pc = a + (n - 1);
            LobbyListRow* pd = a + (n - 1);
            bool swapped = false;
            for (;;) {
                std::int32_t result = 0;
                while (pb <= pc && (result = compare(*pb, *a)) <= 0) {
                    if (result == 0) {
                        swapped = true;
                        std::swap(*pa, *pb);
                        ++pa;
                    }
                    ++pb;
                }
                while (pb <= pc && (result = compare(*pc, *a)) >= 0) {
                    if (result == 0) {
                        swapped = true;
                        std::swap(*pc, *pd);
                        --pd;
                    }
                    --pc;
                }
                if (pb > pc) break;
                std::swap(*pb, *pc);
                swapped = true;
                ++pb;
                --pc;
            }
            if (!swapped) {
                insertion(a, n);
                return;
            }
            LobbyListRow* const end = a + n;
            // Swapping the shorter of the two runs is enough. With 2 equal and 5 lesser rows, r is
            // 2: the first two rows trade places with the last two lesser ones, leaving 5 lesser
            // rows and then 2 equal.
            std::ptrdiff_t r = std::min(pa - a, pb - pa);
            swap_runs(a, pb - r, r);
            r = std::min(pd - pc, end - pd - 1);
            swap_runs(pb, end - r, r);
            // The lesser part is sorted by recursion and the greater part by another turn of the
            // loop. The equal rows between them are already in place.
            if ((r = pb - pa) > 1) sort(a, static_cast<std::size_t>(r));
            if ((r = pd - pc) <= 1) return;
            a = end - r;
            n = static_cast<std::size_t>(r);
        }
    }

private:
    std::int32_t compare(const LobbyListRow& x, const LobbyListRow& y) const {
        return compare_lobby_rows(x, y, entries_, order_);
    }

    // Ties matter, because the chosen pivot affects where equal rows end: three equal rows give c.
    LobbyListRow* median(LobbyListRow* a, LobbyListRow* b, LobbyListRow* c) const {
        return compare(*a, *b) < 0 ? (compare(*b, *c) < 0 ? b : (compare(*a, *c) < 0 ? c : a))
                                   : (compare(*b, *c) > 0 ? b : (compare(*a, *c) < 0 ? a : c));
    }

    // Only a strictly greater neighbour is swapped, so equal rows keep their order within this
    // step.
    void insertion(LobbyListRow* a, std::size_t n) const {
        for (std::size_t m = 1; m < n; ++m)
            for (std::size_t l = m; l > 0 && compare(a[l - 1], a[l]) > 0; --l)
                std::swap(a[l - 1], a[l]);
    }

    static void swap_runs(LobbyListRow* a, LobbyListRow* b, std::ptrdiff_t count) {
        for (std::ptrdiff_t k = 0; k < count; ++k) std::swap(a[k], b[k]);
    }

    const std::vector<LobbyListEntry>& entries_;
    LobbySortOrder order_;
};

}  // namespace

std::int32_t lobby_lan_game_id(std::uint64_t key) {
    const auto low = static_cast<std::uint32_t>(key);
    if (low != 0) return static_cast<std::int32_t>(low);
    // A key of 0x0000000200000000 gives 2 | 1 = 3.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) | 1u);
}

std::int32_t compare_lobby_names(const std::string& a, const std::string& b) {
    const std::size_t a_end = std::min(a.find('\0'), a.size());
    const std::size_t b_end = std::min(b.find('\0'), b.size());
    for (std::size_t k = 0; k < a_end && k < b_end; ++k) {
        // Unsigned bytes put 0x80 and above after ASCII whether or not char is signed. Case
        // counts: "Zed" comes before "abc".
        const auto x = static_cast<unsigned char>(a[k]);
        const auto y = static_cast<unsigned char>(b[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a_end == b_end ? 0 : a_end < b_end ? -1 : 1;
}

std::int32_t compare_lobby_rows(const LobbyListRow& a, const LobbyListRow& b,
                                const std::vector<LobbyListEntry>& entries, LobbySortOrder order) {
    const LobbyListEntry* x = entry_of(a, entries);
    const LobbyListEntry* y = entry_of(b, entries);
    // Such a row ties with every other. RowSort ends its scans by pointer bounds and not by
    // comparison results, so these ties cannot carry it out of the array; std::sort would require
    // a consistent order.
    if (!x || !y) return 0;
    switch (order) {
        case LobbySortOrder::name:
            return compare_lobby_names(x->name, y->name);
        case LobbySortOrder::status:
            if (status_rank(*x) != status_rank(*y))
                return difference(status_rank(*x), status_rank(*y));
            return compare_counts_then_names(*x, *y);
        case LobbySortOrder::game:
            if (type_rank(*x) != type_rank(*y)) return difference(type_rank(*x), type_rank(*y));
            if (game_status_rank(*x) != game_status_rank(*y))
                return difference(game_status_rank(*x), game_status_rank(*y));
            return compare_counts_then_names(*x, *y);
    }
    return 0;
}

void sort_lobby_rows(LobbyListRow* rows, std::size_t count,
                     const std::vector<LobbyListEntry>& entries, LobbySortOrder order) {
    if (count < 2) return;
    RowSort(entries, order).sort(rows, count);
}

void show_join_failure(gui::GuiRuntime& runtime, const LobbyListEntry& entry, std::int32_t id) {
    const std::string title = runtime.lobby_string(102);
    // Without a NUL, find returns npos and substr takes the whole name.
    const std::string text = runtime.format_lobby_string(
        id, entry.name.substr(0, entry.name.find('\0')), std::nullopt);
    runtime.open_popup(2, title, text, nullptr, 0);
}

}  // namespace tovik::frontend_screens
