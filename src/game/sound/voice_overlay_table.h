#pragma once
// The voice model's overlays (mod samples played in place of the sound RAM
// at an address), kept in one vector sorted by address. A bank's overlays
// arrive in body order, each past the one before, so a bank loaded again
// appends them without allocating once the vector has grown; removing a
// bank's range erases one run. It reads like the ordered map it replaces:
// find, at, size and iteration in address order.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovik::audio {

class VoiceOverlayTable {
public:
    using Blocks = std::shared_ptr<const std::vector<std::uint8_t>>;
    using Entry = std::pair<std::uint32_t, Blocks>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // Puts `blocks` at `address`, in place of whatever was there.
    void assign(std::uint32_t address, Blocks blocks) {
        if (entries_.empty() || entries_.back().first < address) {
            entries_.emplace_back(address, std::move(blocks));
            return;
        }
        // The last entry is at or past `address`, so the search ends on one.
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), address, before);
        if (at->first == address)
            at->second = std::move(blocks);
        else
            entries_.emplace(at, address, std::move(blocks));
    }

    // Removes the overlays at addresses in [first, last) and says how many.
    std::size_t erase(std::uint32_t first, std::uint32_t last) {
        if (first >= last) return 0;
        const auto from = std::lower_bound(entries_.begin(), entries_.end(), first, before);
        const auto to = std::lower_bound(from, entries_.end(), last, before);
        const auto count = static_cast<std::size_t>(to - from);
        entries_.erase(from, to);
        return count;
    }

    const_iterator find(std::uint32_t address) const {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), address, before);
        return at != entries_.end() && at->first == address ? at : entries_.end();
    }
    // A copy: the entries move as others are added, and the blocks must stay
    // with whoever asked.
    Blocks at(std::uint32_t address) const {
        const auto found = find(address);
        if (found == end()) throw std::out_of_range("no overlay at that address");
        return found->second;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    static bool before(const Entry& entry, std::uint32_t address) { return entry.first < address; }

    std::vector<Entry> entries_;
};

}  // namespace tovik::audio
