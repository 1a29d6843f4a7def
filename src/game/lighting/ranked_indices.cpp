/*
 * Sorts index and score pairs by score and hands back the indices, lowest score first. The ranking
 * fills a pair array, runs the quicksort over it and copies the indices out in their new order.
 * Equal scores land wherever the partition swaps leave them, so a change to pivot choice, swap
 * order or size cut-offs can change the result even though the scores still come out sorted.
 */
#include "ranked_indices.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tovik {

namespace {

// Neither less nor greater counts as equal (NaN keys included).
int compare(const KeyedPair& a, const KeyedPair& b) {
    if (a.key < b.key) return -1;
    if (b.key < a.key) return 1;
    return 0;
}

// Answers a position, not a key: keys 5, 9, 7 at a, b, c give c.
std::size_t median_of_three(const KeyedPair* p, std::size_t a, std::size_t b, std::size_t c) {
    return compare(p[a], p[b]) < 0
               ? (compare(p[b], p[c]) < 0 ? b : (compare(p[a], p[c]) < 0 ? c : a))
               : (compare(p[b], p[c]) > 0 ? b : (compare(p[a], p[c]) < 0 ? a : c));
}

void insertion_sort(KeyedPair* a, std::size_t n) {
    for (std::size_t m = 1; m < n; ++m)
        for (std::size_t l = m; l > 0 && compare(a[l - 1], a[l]) > 0; --l)
            std::swap(a[l], a[l - 1]);
}

void swap_runs(KeyedPair* a, KeyedPair* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::swap(a[i], b[i]);
}

void quicksort(KeyedPair* a, std::size_t n) {
    for (;;) {
        if (n < 7) {
            insertion_sort(a, n);
            return;
        }
        // Seven pairs use the middle one as pivot, 8 to 40 a median of three, and larger runs a
        // median of three medians. For n = 48, d is 6 and the samples are 0, 6, 12, then 18, 24,
        // 30, then 35, 41, 47.
        std::size_t m = n / 2;
        if (n > 7) {
            std::size_t l = 0, h = n - 1;
            if (n > 40) {
                const std::size_t d = n / 8;
                l = median_of_three(a, l, l + d, l + 2 * d);
                m = median_of_three(a, m - d, m, m + d);
                h = median_of_three(a, h - 2 * d, h - d, h);
            }
            m = median_of_three(a, l, m, h);
        }
        std::swap(a[0], a[m]);
        // pa, pb, pc, pd as element positions; pc and pd may pass below 1.
        std::ptrdiff_t pa = 1, pb = 1, pc = static_cast<std::ptrdiff_t>(n) - 1, pd = pc;
        bool swapped = false;
        for (;;) {
            int r = 0;
            while (pb <= pc && (r = compare(a[pb], a[0])) <= 0) {
                if (r == 0) {
                    swapped = true;
                    std::swap(a[pa], a[pb]);
                    ++pa;
                }
                ++pb;
            }
            while (pb <= pc && (r = compare(a[pc], a[0])) >= 0) {
                if (r == 0) {
                    swapped = true;
                    std::swap(a[pc], a[pd]);
                    --pd;
                }
                --pc;
            }
            if (pb > pc) break;
            std::swap(a[pb], a[pc]);
            swapped = true;
            ++pb;
            --pc;
        }
        // No swap means the run already lay split around the pivot, so it is probably near sorted
        // and insertion sort finishes it.
        if (!swapped) {
            insertion_sort(a, n);
            return;
        }
        const std::ptrdiff_t pn = static_cast<std::ptrdiff_t>(n);
        // Keys equal to the pivot were parked at both ends and now move to the middle. Swapping
        // the shorter of the two neighbouring runs is enough: with pa = 2 and pb = 5, two swaps
        // leave the three smaller keys at 0 to 2 and the equal ones at 3 and 4.
        std::ptrdiff_t r = std::min(pa, pb - pa);
        swap_runs(a, a + (pb - r), static_cast<std::size_t>(r));
        r = std::min(pd - pc, pn - pd - 1);
        swap_runs(a + pb, a + (pn - r), static_cast<std::size_t>(r));
        if ((r = pb - pa) > 1) quicksort(a, static_cast<std::size_t>(r));
        // The larger keys are sorted by looping, which saves a recursion level.
        if ((r = pd - pc) > 1) {
            a = a + (pn - r);
            n = static_cast<std::size_t>(r);
            continue;
        }
        return;
    }
}

}  // namespace

void sort_keyed_pairs(std::span<KeyedPair> pairs) {
    quicksort(pairs.data(), pairs.size());
}

void ranked_indices(std::span<const float> values, std::vector<std::uint64_t>& out) {
    thread_local std::vector<KeyedPair> scratch;
    scratch.clear();
    for (std::size_t i = 0; i < values.size(); ++i) scratch.push_back({i, values[i]});
    sort_keyed_pairs(scratch);
    out.clear();
    for (const KeyedPair& p : scratch) out.push_back(p.index);
}

std::vector<std::uint64_t> ranked_indices(std::span<const float> values) {
    std::vector<std::uint64_t> out;
    ranked_indices(values, out);
    return out;
}

}  // namespace tovik
