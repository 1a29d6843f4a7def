/*
 * Moves the agent's counters between the front end's byte record and the combat's word array, and
 * sends them to the other consoles in a LAN level. The two block functions are inverse conversions
 * that the rest builds on. Counts flow from combat to record through flush_play_flow and back
 * through seat_level_statistics, and anything that encodes the record here flushes first, so the
 * encoded bytes include what the combat has counted so far. Functions that take optional counters
 * leave both sides alone when there are none.
 */
#include "level_agent_statistics.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "combat_play.h"
#include "edge_requests.h"
#include "frontend_session.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "level_frame_loop.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

// Any kind but 0 carries statistic words 14 to 30 alone; kind 0 the whole
// record's network fields.
constexpr std::uint8_t kStatisticsKind = 1;
constexpr std::uint8_t kFullRecordKind = 0;

}  // namespace

// Assembles each word from four bytes, lowest first, so the result does not depend on the host's
// byte order: bytes 2C 01 00 00 give 0x12C, or 300. The 188 bytes hold 47 words, and the array
// must not be longer than that.
AgentStatistics agent_statistics_of_block(std::span<const std::uint8_t, kAgentStatisticsBytes> block) {
    AgentStatistics statistics;
    for (std::size_t w = 0; w < statistics.words.size(); ++w) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) word |= std::uint32_t{block[4 * w + b]} << (8 * b);
        statistics.words[w] = word;
    }
    return statistics;
}

AgentStatisticsBlock agent_statistics_block(const AgentStatistics& statistics) {
    AgentStatisticsBlock block{};
    for (std::size_t w = 0; w < statistics.words.size(); ++w)
        for (std::size_t b = 0; b < 4; ++b)
            block[4 * w + b] = static_cast<std::uint8_t>(statistics.words[w] >> (8 * b));
    return block;
}

AgentStatistics level_start_statistics(std::span<const std::uint8_t> agent_record, bool frontend_ran) {
    if (!frontend_ran) return AgentStatistics{};
    // The block ends at 8 + 188 = 196 bytes. The length has to be tested before subspan and first,
    // which do not check it themselves. A level without the front end returns earlier, so its
    // record may be any length.
    if (agent_record.size() < kAgentStatisticsOffset + kAgentStatisticsBytes)
        throw std::invalid_argument("Combat: the front end's agent record is too short for its statistics");
    return agent_statistics_of_block(
        agent_record.subspan(kAgentStatisticsOffset).first<kAgentStatisticsBytes>());
}

void flush_play_flow(FrontendSession& frontend, const std::optional<AgentStatistics>& statistics) {
    if (!statistics) return;
    const AgentStatisticsBlock block = agent_statistics_block(*statistics);
    frontend.merge_play_statistics(block);
}

void seat_level_statistics(std::optional<AgentStatistics>& counters, const FrontendSession& frontend) {
    if (!counters) return;
    const AgentStatisticsBlock block = frontend.agent_statistics();
    *counters = agent_statistics_of_block(block);
}

// The order matters: seating before the flush would overwrite the level's counts with the record's
// older ones, and seating before `record_level` would miss what it writes.
void hand_level_statistics(FrontendSession& frontend, std::optional<AgentStatistics>& counters,
                           const std::function<void()>& record_level) {
    flush_play_flow(frontend, counters);
    if (record_level) record_level();
    seat_level_statistics(counters, frontend);
}

std::function<std::vector<std::uint8_t>()> flushed_before(std::function<std::vector<std::uint8_t>()> encode,
                                                          FrontendSession& frontend,
                                                          CombatPlaySession& combat) {
    // Rejected while wrapping, so an empty function fails at set-up and not at the first encode.
    if (!encode) throw std::invalid_argument("flushed_before needs the record's encode");
    // Holds plain pointers, so the front end and the combat must outlive the returned function.
    // The statistics are fetched on each call, not when it is wrapped.
    return [encode = std::move(encode), frontend = &frontend, combat = &combat] {
        flush_play_flow(*frontend, combat->agent_statistics());
        return encode();
    };
}

// With nothing seen, local client 0 and one key 0x03000007, the top byte 3 means slot 2, so slots
// 0 and 2 are marked and the answer is true; the same call again answers false. A key whose top
// byte is 0 names no slot and is skipped before the subtraction could wrap.
bool mark_first_seen(std::array<bool, 4>& seen, std::uint32_t local_client,
                     std::span<const std::uint32_t> remote_human_keys) {
    bool marked = false;
    const auto mark = [&](std::uint32_t client) {
        if (client >= seen.size() || seen[client]) return;
        seen[client] = true;
        marked = true;
    };
    mark(local_client);
    // A human's key carries its client slot plus one in its top byte.
    for (const std::uint32_t key : remote_human_keys)
        if ((key >> 24) != 0) mark((key >> 24) - 1);
    return marked;
}

void install_lan_agent_stats(FrameLoop& loop, lan::LanNetCore& core, FrontendSession& frontend,
                             CombatPlaySession& combat, bool headless_loadout) {
    if (!loop.stages.has("lan_frame"))
        throw std::logic_error("install_lan_agent_stats needs the LAN level's lan_frame stage");
    // `seen` and `timer` live inside the stage's closure, so they last from frame to frame and
    // start afresh with each installation.
    loop.stages.add("lan_agent_stats", [core = &core, frontend = &frontend, combat = &combat, headless_loadout,
                                        seen = std::array<bool, 4>{},
                                        timer = 0.0f](FrameStageCall& call) mutable {
        FrameLoop& l = call.loop;
        if (headless_loadout) {
            std::vector<std::uint32_t> keys;
            keys.reserve(core->humans().remote_humans.size());
            for (const lan::RemoteHuman& human : core->humans().remote_humans) keys.push_back(human.key);
            const std::uint32_t client = core->object_manager().local_client_index();
            // Without the loadout screen's roster, which sends the whole
            // record as a player first shows in it, every console's scores
            // rows would lack the records of the players who joined.
            if (mark_first_seen(seen, client, keys)) {
                flush_play_flow(*frontend, combat->agent_statistics());
                tovik::lan::send_agent_update(*core, frontend->encode_agent_data(kFullRecordKind, 0));
                l.out << "LAN AgentData full sent for client " << client << " at frame " << l.frame
                      << " (0012eee0(G, 0, 0): a player first seen; headless --loadout, PORT-ONLY stand-in for "
                         "002a2f00)\n";
            }
        }
        // While the GUI holds the world the timer is not even advanced, so that time does not
        // count towards the next send. The full-record send above comes before this return and is
        // not held back by it.
        if (l.gui_holds_world || !accumulate_interval(timer, l.step_dt, true)) return;
        flush_play_flow(*frontend, combat->agent_statistics());
        const std::vector<std::uint8_t> stats = frontend->encode_agent_data(kStatisticsKind, 0);
        tovik::lan::send_agent_update(*core, stats);
        l.out << "LAN AgentData stats sent for client " << core->object_manager().local_client_index() << " at frame "
              << l.frame << "\n";
    });
}

}  // namespace tovik::play
