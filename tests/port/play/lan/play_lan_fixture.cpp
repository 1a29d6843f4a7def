/*
 * Runs two LAN cores in one process and carries messages between them by hand. A send bound to the
 * recorder is copied out of the core's memory into a list and goes nowhere by itself; a test picks
 * a recorded message and delivers it, which writes the bytes into the receiving core's memory and
 * calls the receive routine it names. The recorder finds its list through one file-wide pointer
 * that the constructor sets, so the PeerCores built last collects the sends. The script level at
 * the end is independent of the cores and gives the received records texts and actors to refer to.
 */
#include "play_lan_fixture.h"

#include "lan_net_generic_records.h"
#include "lan_net_received_kinds.h"

#include <algorithm>
#include <utility>

#include "localization.h"
#include "ni_fixtures.h"

namespace tovik::play_lan_test {
namespace {

// Every delivery starts at this same address, so a short message leaves the tail of a longer
// earlier one behind it in memory.
constexpr std::uint32_t kInbox = 0x01E30000;
constexpr std::uint32_t kGenericReceive = 0x002822F0;

std::vector<SentMessage>* sent_sink = nullptr;

// Argument 0 is the registration, 1 the size, 2 the address of the bytes and 3 the target. The
// bytes are copied at once, so a later send from the same buffer does not change what was
// recorded.
std::uint32_t record_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    SentMessage s;
    s.registration = lan::arg(w, 0);
    s.target = lan::arg(w, 3);
    for (std::uint32_t i = 0; i < lan::arg(w, 1); ++i)
        s.bytes.push_back(static_cast<std::uint8_t>(m.read(lan::arg(w, 2) + i, 1)));
    if (sent_sink != nullptr) sent_sink->push_back(std::move(s));
    return 1;
}

// A constant, so whatever the cores derive from the clock is the same on each run.
std::uint32_t fixture_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x40;
}

void start_game(lan::LanNetCore& core, std::uint8_t client) {
    auto& m = core.memory;
    core.bind_routine("tovik::lan::network_clock", fixture_clock);
    m.write(0x005721C8, 1, 1);
    m.write(0x005721D0, 1, 1);
    m.write(0x00494178, 1, client);
    // The registrations of the generic message and of the HUD classes.
    for (const std::uint32_t word : {0x005061C8u, 0x0051EE40u, 0x0051F090u, 0x0052ACF0u})
        m.write(word, 4, 0x21);
}

// The key is copied without a length check, so it has to fit the entry's fixed key field.
StringPoolEntry pool_entry(const std::string& key, const std::string& value) {
    StringPoolEntry e;
    std::copy(key.begin(), key.end(), e.key.begin());
    e.text = value;
    return e;
}

}  // namespace

// Both cores are built before start_game, which dereferences them. Only the client's send routine
// is bound here; the host's joins the same list through record_host_sends.
PeerCores::PeerCores() {
    sender.library.local_index = 1;
    sender.build(false);
    receiver.build(true);
    start_game(*sender.core, 1);
    start_game(*receiver.core, 0);
    sent_sink = &sent;
    sender.core->bind_routine("tovik::lan::send_packet", record_send);
}

void PeerCores::record_host_sends() { receiver.core->bind_routine("tovik::lan::send_packet", record_send); }

std::uint32_t PeerCores::deliver(const std::vector<std::uint8_t>& bytes, std::uint32_t routine) {
    lan::LanNetCore& core = *receiver.core;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        core.memory.write(kInbox + static_cast<std::uint32_t>(i), 1, bytes[i]);
    // A kind only the session host sends comes from client 0, as the
    // engine delivers it; everything else from client 1.
    bool host_only = false;
    if (const lan::ReceivedKind* kind = lan::find_received_kind(routine))
        host_only = kind->sender == lan::ReceivedSender::host;
    // The generic message's 12-byte header keeps its inner ID in bytes 10 and 11, low byte first:
    // 05 01 reads as 0x0105, or 261. That ID replaces the answer found by routine, and the range
    // check keeps a negative or too large one from indexing the table.
    if (routine == kGenericReceive && bytes.size() >= 12) {
        const auto id = static_cast<std::int16_t>(bytes[10] | bytes[11] << 8);
        host_only = id >= 0 && static_cast<std::uint32_t>(id) < lan::kGenericMessageKindCount &&
                    lan::kGenericMessageKinds[id].sender == lan::ReceivedSender::host;
    }
    const std::uint32_t args[] = {0, 0, host_only ? 0u : 1u, kInbox};
    return core.call(core.memory, routine, args);
}

// The size field counts the body alone, without the 12 header bytes, and holds 16 bits: a body of
// 300 bytes (0x12C) is written as 2C 01.
std::uint32_t PeerCores::deliver_generic(std::int16_t id, std::uint32_t target,
                                         const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes = le_words({0x107, target});
    bytes.push_back(static_cast<std::uint8_t>(body.size()));
    bytes.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(id));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(id) >> 8));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return deliver(bytes, kGenericReceive);
}

// Lowest byte first: 0x107 becomes 07 01 00 00.
std::vector<std::uint8_t> le_words(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

ScriptLevel::ScriptLevel(bool localized) {
    population.npcs.resize(3);
    for (std::uint32_t i = 0; i < 3; ++i) population.npcs[i].id = i + 1;
    population.objects.resize(2);
    population.objects[0].id = 4;
    population.objects[1].id = 5;
    population.event_objects = {test::ni_object(40, 0)};
    MissionObjectiveInputs inputs;
    if (localized) {
        // Records name a text by its number in this pool, so a new text belongs at the end, where
        // the earlier numbers stay as they are.
        StringPool pool;
        pool.entries.push_back(pool_entry("gate", "the gate"));
        pool.entries.push_back(pool_entry("docks", "the docks"));
        pool.entries.push_back(pool_entry("30_2_1", "cover me at"));
        pool.entries.push_back(pool_entry("pdamsg", "new message"));
        inputs.localization = Localization(std::move(pool));
    }
    host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population, world,
                                               std::move(inputs));
    // The host keeps the address of this object's own HUD, so a ScriptLevel has to stay where it
    // was constructed.
    host->hud = &hud;
}

}  // namespace tovik::play_lan_test
