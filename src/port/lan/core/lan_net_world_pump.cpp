// The once-a-frame world pump: what the receive side queued for the play
// world (received net paths, console messages to world objects, generator
// notices, the world message queue) merged by order number into one
// snapshot and delivered in that order, so that every item reaches the
// world after all items the network delivered before it.

#include "lan_net_core.h"

#include "lan_net_received.h"
#include "lan_net_system_messages.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovik::lan {

// Runs the full pump, with net paths and console messages both taken. The generator receiver is
// mandatory here because the call below treats an empty one as a request to leave generator
// notices and world messages in their queues, which would break the single order across all four
// sources.
void LanSystemMessages::pump_world_messages(const NetPathReceiver& net_paths, const NativeFilter& filter,
                                     const GeneratorReceiver& generators,
                                     const WorldPump& world_pump) {
    if (!generators) throw std::runtime_error("World message pump without generator receiver");
    pump_actor_messages(net_paths, true, true, filter, generators, world_pump);
}

// Merges the chosen queues into a local snapshot, then delivers it. The two flags select net paths
// and console messages, and a set generator receiver selects notices and world messages. All
// refusals come before the first queue is touched, so a refused call loses nothing.
void LanSystemMessages::pump_actor_messages(const NetPathReceiver& net_paths, bool take_net_paths,
                                     bool take_console_messages, const NativeFilter& filter,
                                     const GeneratorReceiver& generators,
                                     const WorldPump& world_pump) {
    if (core_.load_pump_running())
        throw std::runtime_error(
            "LAN message access during background load pump; defer until stop_load_pump");
    if (actor_pump_running) throw std::runtime_error("Recursive LAN actor message pump");
    // A missing path receiver is tolerated while no path is waiting, since it would then never be
    // called.
    if (take_net_paths && !received_net_paths.empty() && !net_paths)
        throw std::runtime_error("LAN actor message pump without its path receiver");
    actor_pump_running = true;
    // Clears the mark on every exit, exceptions included; otherwise one failed pump would make
    // each later one look recursive.
    struct Running {
        bool& mark;
        ~Running() { mark = false; }
    } running{actor_pump_running};

    // Items queued while the pump delivers wait for the next pump.
    std::size_t paths_left = take_net_paths ? received_net_paths.size() : 0;
    std::size_t messages_left = take_console_messages ? queued_console_messages.size() : 0;
    std::vector<GeneratorNotice> notices;
    std::vector<QueuedWorldMessage> world;
    if (generators) {
        notices = take_generator_notices();
        world = std::move(world_messages);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
        // items can be queued.
        world_messages.clear();
        // The merge below looks only at the head of each source, so this one must be ascending.
        // The stable sort keeps items of equal order in their queued sequence.
        std::stable_sort(world.begin(), world.end(),
                         [](const QueuedWorldMessage& a, const QueuedWorldMessage& b) {
                             return a.order < b.order;
                         });
    }

    MessageSnapshot snapshot;
    // The snapshot's intercept takes (target, message), the filter (clone, target).
    if (filter)
        snapshot.intercept = [&filter](std::uint32_t target, std::uint32_t message) {
            return filter(message, target);
        };
    // Stands for an exhausted source and compares after any smaller order. The branches and the
    // loop's end test the remaining counts as well, so an item that really carried this value
    // would still be taken.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::size_t next_world = 0;
    std::size_t next_notice = 0;
    // A console message's clone through its class routine at +0x0c.
    const auto clone_of = [this](std::uint32_t message) {
        const std::uint32_t words[] = {message};
        const std::uint32_t clone = core_.call(core_.memory, core_.memory.read(core_.memory.read(message, 4) + 0x0C, 4), words);
        if (clone == 0) throw std::runtime_error("LAN actor message clone allocation failed");
        return clone;
    };
    // Each round takes the head with the least order; ties go to world messages, then notices,
    // paths and console messages. With world 3 and 8, notice 5, path 4 and console 8, the snapshot
    // becomes 3, 4, 5, world 8, console 8.
    for (;;) {
        const std::uint64_t world_order = next_world < world.size() ? world[next_world].order : kNone;
        const std::uint64_t notice_order = next_notice < notices.size() ? notices[next_notice].order : kNone;
        const std::uint64_t path_order = paths_left > 0 ? received_net_paths.front().order : kNone;
        const std::uint64_t message_order = messages_left > 0 ? queued_console_messages.front().order : kNone;
        const std::uint64_t least = std::min({world_order, notice_order, path_order, message_order});
        if (next_world >= world.size() && next_notice >= notices.size() && paths_left == 0 &&
            messages_left == 0)
            break;
        SnapshotEntry entry;
        if (next_world < world.size() && world_order == least) {
            entry.action = std::move(world[next_world].action);
            entry.order = world_order;
            ++next_world;
        } else if (next_notice < notices.size() && notice_order == least) {
            entry.action = [&generators, notice = notices[next_notice]] { generators(notice); };
            entry.order = notice_order;
            ++next_notice;
        } else if (paths_left > 0 && path_order == least) {
            const RemoteNetPath path = received_net_paths.front();
            // Cloned before the pop and the release: the clone routine needs the original, and if
            // it fails the path is still queued.
            entry.message = clone_of(path.message);
            entry.target = path.target;
            entry.order = path.order;
            // The target key arrives only at delivery, so it is filled into a copy of the record
            // then.
            entry.net_path = [&net_paths, path](std::uint32_t target_key) {
                RemoteNetPath keyed = path;
                keyed.target_key = target_key;
                net_paths(keyed);
            };
            received_net_paths.pop_front();
            --paths_left;
            release_received_message(path.message);
        } else {
            const QueuedConsoleMessage queued = queued_console_messages.front();
            entry.message = clone_of(queued.message);
            entry.target = queued.target;
            entry.order = queued.order;
            queued_console_messages.pop_front();
            --messages_left;
            release_received_message(queued.message);
        }
        snapshot.entries.push_back(std::move(entry));
    }

    if (world_pump) {
        // The callback must have the whole snapshot delivered before it returns, because the
        // snapshot is a local that ends with this call; leftover entries raise an error.
        world_pump(world_message_pump(snapshot));
        if (!snapshot.entries.empty())
            throw std::runtime_error("LAN message dispatch returned with an undelivered snapshot");
    } else {
        deliver_snapshot_through(snapshot, kNone);
    }
}

}  // namespace tovik::lan
