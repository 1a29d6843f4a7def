#pragma once
// The merge that delivers the message snapshots of every actor in one global
// order: one pending entry per snapshot (its next message), kept in a
// min-heap on the sequence number alone. Sequence numbers come from the one
// process-wide counter, so no two entries share one, and a step costs
// O(m log a) for m messages over a snapshots.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace tovik {

struct ActorMessageMergeEntry {
    // 24 bytes, so that a sift through 256 entries stays within few lines.
    std::uint64_t sequence = 0;
    std::uint32_t entry = 0;     // the snapshot's position in the step
    std::uint32_t position = 0;  // the message's position within the snapshot
    std::uint8_t kind = 0;       // 0 an actor message, 1 an AI controller's window
};

class ActorMessageHeap {
public:
    void reserve(std::size_t count) { entries_.reserve(count); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const ActorMessageMergeEntry& top() const { return entries_.front(); }
    void push(const ActorMessageMergeEntry& entry) {
        entries_.push_back(entry);
        std::push_heap(entries_.begin(), entries_.end(), later);
    }
    ActorMessageMergeEntry pop() {
        std::pop_heap(entries_.begin(), entries_.end(), later);
        const ActorMessageMergeEntry entry = entries_.back();
        entries_.pop_back();
        return entry;
    }
    // Pops the smallest entry and pushes `entry` in one sift: the common step
    // of the merge, where the delivered message's successor takes its place.
    void replace_top(const ActorMessageMergeEntry& entry) {
        const std::size_t count = entries_.size();
        std::size_t hole = 0;
        for (;;) {
            std::size_t child = 2 * hole + 1;
            if (child >= count) break;
            // Branch-free choice of the smaller child: which one wins is
            // unpredictable, while the walk down mostly continues.
            if (child + 1 < count)
                child += static_cast<std::size_t>(entries_[child + 1].sequence <
                                                  entries_[child].sequence);
            if (!(entries_[child].sequence < entry.sequence)) break;
            entries_[hole] = entries_[child];
            hole = child;
        }
        entries_[hole] = entry;
    }
    void clear() { entries_.clear(); }

private:
    // std::push_heap keeps the largest on top; ordering by "later" keeps the
    // smallest sequence there instead.
    static bool later(const ActorMessageMergeEntry& a, const ActorMessageMergeEntry& b) {
        return a.sequence > b.sequence;
    }
    std::vector<ActorMessageMergeEntry> entries_;
};

// The sequence numbers of a snapshot, in order, read once: the merge then
// walks this compact list instead of the large message records, which are
// touched only when delivered.
template <class Message>
void snapshot_sequences(const std::vector<Message>& messages, std::vector<std::uint64_t>& out) {
    out.clear();
    out.reserve(messages.size());
    for (const Message& message : messages) out.push_back(message.sequence);
}

}  // namespace tovik
