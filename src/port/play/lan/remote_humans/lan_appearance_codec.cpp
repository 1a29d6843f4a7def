/*
 * Installs the two appearance conversions and the part cache on the LAN core, then publishes the
 * local player's block. Outgoing blocks are packed and incoming compact bytes expanded against the
 * same shared cache. The destructor clears what the constructor installed, apart from the
 * published block.
 */
#include "lan_appearance_codec.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "appearance_keys.h"
#include "compact_appearance.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"

namespace tovik::play::netbind {

namespace {

// The copy below writes into a fixed array, so the size must match exactly; a longer span would
// run past its end.
AppearanceBlock block_of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kAppearanceBlockSize)
        throw std::runtime_error("004073c0: an appearance block of " + std::to_string(bytes.size()) +
                                 " bytes instead of 1088");
    AppearanceBlock block;
    std::copy(bytes.begin(), bytes.end(), block.bytes.begin());
    return block;
}

}  // namespace

LanAppearanceCodec::LanAppearanceCodec(lan::LanNetCore& core,
                                       std::shared_ptr<const AgentPartCache> cache,
                                       const AppearancePacking& player, std::ostream& out)
    : core_(core) {
    if (!cache) throw std::logic_error("The LAN appearance codec needs the level's part cache");
    // The counter lives outside the closure so that copies of the service share it. It limits only
    // the line: the block is packed anew on each call.
    std::shared_ptr<std::size_t> sent = std::make_shared<std::size_t>(0);
    core.humans().appearance_file_list = [cache, sent, &out](std::span<const std::uint8_t> bytes) {
        CompactAppearance compact;
        make_compact_appearance(compact, *cache, block_of(bytes));
        // The look is the same each time it goes out: one line is enough.
        if ((*sent)++ == 0)
            out << "LAN (132ln5h6): 004073c0 with the level's part cache 0055dda0: the local "
                   "player's appearance in "
                << compact.size() << " compact bytes\n";
        return compact;
    };
    core.humans().compact_appearance_files = [cache, &out](std::span<const std::uint8_t> compact,
                                                  std::span<std::uint8_t> bytes) {
        // This starts from the human's present bytes and stays outside the try: a wrong size here
        // is this console's error and raises, while unreadable peer bytes only return false.
        AppearanceBlock block = block_of(bytes);
        // The bytes are a peer's: a look this console cannot read is that
        // message's fault, and the human keeps the look it has.
        try {
            expand_compact_appearance(*cache, compact.data(), compact.size(), block);
        } catch (const std::runtime_error& error) {
            out << "LAN (132ln5h6): 00406ec0: a peer's compact appearance is not readable here ("
                << error.what() << "): the human keeps its default look\n";
            return false;
        }
        // The expansion works on a local block, so a failure halfway through cannot leave the
        // caller's bytes partly changed.
        std::copy(block.bytes.begin(), block.bytes.end(), bytes.begin());
        out << "LAN (132ln5h6): 00406ec0 with the level's part cache 0055dda0: a peer's "
               "appearance rebuilt from its compact bytes ("
            << appearance_pair_count(block) << " pairs)\n";
        return true;
    };
    core.humans().appearance_cache = cache;
    core.run_load_transaction(
        [&core, &player] { core.humans().publish_local_appearance(player.block.bytes); });
}

// Clearing the services also ends the core's use of the output stream, which they hold by
// reference.
LanAppearanceCodec::~LanAppearanceCodec() {
    core_.humans().appearance_file_list = {};
    core_.humans().compact_appearance_files = {};
    core_.humans().appearance_cache = {};
}

}  // namespace tovik::play::netbind
