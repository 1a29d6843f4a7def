/*
 * Turns items tagged with bucket codes into one index list grouped by draw step. The code
 * functions derive a bucket from a model's type and flags, and draw_step_sequence fixes the order
 * in which a vision mode visits the buckets. build_draw_order walks those steps, gathers the
 * matching items and passes sortable buckets through float_key_order. Step i owns the indices from
 * step_starts[i] up to, but not including, step_starts[i + 1].
 */
#include "draw_order.h"

#include <algorithm>
#include <numeric>

namespace tovik {

std::int16_t light_mode_code(std::uint8_t draw_flags) {
    // The order of the tests is the priority: flags 0x03 hold both 1 and 2 and give 0x5120.
    if (draw_flags & 0x08) return 0x4110;
    if (draw_flags & 0x01) return 0x5120;
    if (draw_flags & 0x02) return 0x6130;
    return static_cast<std::int16_t>(0x8150);
}

std::int16_t figure_bucket_code(std::uint32_t model_type, std::uint8_t draw_flags) {
    if (model_type == 4) return 0x20F0;
    if (model_type == 6) return 0x3100;
    return light_mode_code(draw_flags);
}

std::vector<DrawStep> draw_step_sequence(int m) {
    auto routine = [](std::uint32_t address) { return DrawStep{4, 0, 0, address}; };
    auto bucket = [](std::uint8_t kind, int code, std::int32_t value = 0) {
        // The cast wraps 0x8150 to the same negative 16-bit value that light_mode_code returns, so
        // the two compare equal.
        return DrawStep{kind, static_cast<std::int16_t>(code), value, 0};
    };
    std::vector<DrawStep> s = {routine(0x003D37E0), routine(0x002792F0), bucket(0, 0x9160),
                               bucket(2, 0x8150)};
    // Mode 2 leaves 0x7140 and 0x10E0 out of their usual places and draws them last instead.
    if (m != 2) s.push_back(bucket(1, 0x7140));
    s.push_back(bucket(2, 0x6130));
    s.push_back(routine(0x0037BD40));
    s.push_back(bucket(0, 0x4110));
    s.push_back(bucket(1, 0x5120));
    for (std::uint32_t r : {0x002B1CB0u, 0x00278650u, 0x003EC300u}) s.push_back(routine(r));
    s.push_back(bucket(0, 0x3100));
    if (m == 1 || m == 2) s.push_back(bucket(3, 0x3100, 1));
    s.push_back(bucket(3, 0x20F0, 0));
    if (m != 2) s.push_back(bucket(0, 0x10E0));
    for (int i = 0; i < 6; ++i) s.push_back(routine(0x003BAFC0));
    s.push_back(routine(0x0025F4C0));
    s.push_back(routine(0x0025F930));
    if (m == 2) {
        s.push_back(routine(0x0037A1E0));
        s.push_back(bucket(1, 0x7140));
        s.push_back(bucket(0, 0x10E0));
    }
    return s;
}

std::vector<std::uint64_t> float_key_order(std::span<const std::uint32_t> values, bool sort) {
    std::vector<std::uint64_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    if (!sort) return order;
    std::vector<std::int64_t> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t v = values[i];
        // Sign and magnitude become a signed integer, so 0xBF800000 (-1.0) sorts below 0. Integer
        // keys also give NaN patterns a consistent place, which a float comparison would not.
        const std::int64_t magnitude =
            (v & 0x7F800000u) == 0 ? 0 : static_cast<std::int64_t>(v & 0x7FFFFFFFu);
        keys[i] = (v & 0x80000000u) ? -magnitude : magnitude;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
    return order;
}

DrawOrder build_draw_order(int vision_mode, std::span<const DrawItem> items) {
    DrawOrder order;
    std::vector<std::pair<std::int16_t, std::size_t>> counts;
    for (const DrawItem& item : items) {
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == item.bucket; });
        if (it == counts.end())
            counts.push_back({item.bucket, 1});
        else
            ++it->second;
    }
    // Counts every item, whether or not a step visits its bucket: 1030 items of one code add 6.
    for (const auto& [code, count] : counts)
        if (count > kBucketCapacity)
            order.overflow += static_cast<std::int64_t>(count - kBucketCapacity);
    order.steps = draw_step_sequence(vision_mode);
    std::vector<std::uint64_t> collected;
    std::vector<std::uint32_t> values;
    for (const DrawStep& step : order.steps) {
        order.step_starts.push_back(order.indices.size());
        // Kinds 3 and 4 add no indices, but their start is already recorded, so their range is
        // empty.
        if (step.kind > 2) continue;
        collected.clear();
        for (std::uint64_t i = 0; i < items.size() && collected.size() < kBucketCapacity; ++i)
            if (items[i].bucket == step.bucket) collected.push_back(i);
        if (step.kind == 1 && !collected.empty()) {
            // One item that is not sortable keeps the whole bucket in item order and gets the
            // bucket listed as unsorted.
            const bool sortable =
                std::all_of(collected.begin(), collected.end(),
                            [&](std::uint64_t i) { return items[i].sortable != 0; });
            if (sortable) {
                values.clear();
                for (std::uint64_t i : collected) values.push_back(items[i].sort_value);
                // The sorted positions count within `collected`, so they are mapped back to item
                // positions here.
                for (std::uint64_t k : float_key_order(values, true))
                    order.indices.push_back(collected[k]);
                continue;
            }
            order.unsorted_buckets.push_back(step.bucket);
        }
        order.indices.insert(order.indices.end(), collected.begin(), collected.end());
    }
    order.step_starts.push_back(order.indices.size());
    return order;
}

}  // namespace tovik
