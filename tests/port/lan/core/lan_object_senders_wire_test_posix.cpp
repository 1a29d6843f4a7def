// The console message objects the LAN core's object senders build, and the
// messages its packed senders pack, byte for byte against a struct writer of
// their layouts (object_senders_wire.py): one row per sender.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_messages.h"

#include "error_text.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace lan_object_senders_wire_test {
namespace {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using Bytes = std::vector<std::uint8_t>;

// What reached a console routine: its name, its own arguments (the object's
// address as 0) and the object's first bytes, or the packed message.
struct Reached {
    std::string routine;
    std::vector<std::uint32_t> args;
    Bytes bytes;
};
// The recorders below are plain functions with no fixture to write to, so they share this list. It
// outlives a test, which is why SetUp and the row loop both clear it.
std::vector<Reached> reached;

// An object's class does not tell the recorders its size, so they take a fixed 0x64 (100) bytes
// from its start. A model row for an object therefore needs 200 hex digits; a packed message is
// recorded at its own length instead.
constexpr std::uint32_t kObjectBytes = 0x64;

Bytes bytes_at(LevelLoadMemory& m, std::uint32_t address, std::uint32_t size) {
    Bytes bytes;
    for (std::uint32_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(m.read(address + i, 1)));
    return bytes;
}

// One function per kind, so that each can be bound as a plain routine. Kind is the index into both
// tables below and also picks where the object's address sits in the argument words.
template <int Kind>
std::uint32_t record_object(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    // pack (key, object, A, B), enable (object, key), disable (object, key, target), block
    // (object).
    static constexpr const char* kNames[] = {"pack", "enable", "disable", "block"};
    // How many leading argument words are recorded. The block entry is 0, so a copy request leaves
    // an empty list, which listed() prints as "-".
    static constexpr std::size_t kCounts[] = {4, 2, 3, 0};
    const std::uint32_t object = Kind == 0 ? w[1] : w[0];
    Reached r{kNames[Kind], {}, bytes_at(m, object, kObjectBytes)};
    // The object's address is replaced by 0 because it depends on where the object was built,
    // which the model cannot know. A pack call with words {key, object, 7, 8} is recorded as {key,
    // 0, 7, 8}.
    for (std::size_t i = 0; i < kCounts[Kind]; ++i) r.args.push_back(w[i] == object ? 0 : w[i]);
    reached.push_back(std::move(r));
    // A block's copy request is answered with 0, the other three kinds with 1. The row test wants
    // exactly one record per send, so whatever follows this answer must not reach a second
    // recorder.
    return Kind == 3 ? 0 : 1;
}

// The spawn packer (object, key word, out cell, capacity, buffer): the
// object, the key word and the capacity; it cannot pack, so nothing is sent.
std::uint32_t record_spawn(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    // The out cell and the buffer, words 2 and 4, are addresses and are left out of the record, so
    // the row compares just the key word and the capacity.
    reached.push_back({"pack_spawn", {w[1], w[3]}, bytes_at(m, w[0], kObjectBytes)});
    return 0xFFFFFFFF;
}

std::uint32_t record_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    // The message is at word 2 and its length in word 1, so the bytes recorded end where the
    // message does. Words 0, 3 and 4 go in as the arguments; the address is dropped and the length
    // shows in the byte count.
    reached.push_back({"send", {w[0], w[3], w[4]}, bytes_at(m, w[2], w[1])});
    return 1;
}

std::uint32_t clock_of_wire(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    // A fixed time, the same on each run. The comparison is byte for byte, so a message that
    // carries the clock could not match the model if it moved.
    return 0x10;
}

// The NPC message's line names the NPC's owner client.
std::uint32_t owner_of_wire(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 2;
}

// The translated play-game notice, which builds its message on the stack
// it is handed.
std::uint32_t send_wire_play_game(LevelLoadMemory& m, LevelLoadHost& h,
                                  std::span<const std::uint32_t> w) {
    tovik::lan::send_play_game(m, h, w[0]);
    return 0;
}

// The net path's own destructor (its class's; nothing to free here).
std::uint32_t destroy_wire_path(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0;
}

// The NPC key that SetUp registers with 7, the id of the generator registered just before it. The
// senders that take an NPC are given this key.
constexpr std::uint32_t kNpc = 0x01000007;

class ObjectSendersWire : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        // The core has to exist before a routine can be bound on it or its memory written, so the
        // build comes first.
        build(true);
        reached.clear();
        // From here on a sender's call to one of these names ends in a recorder. A sender that
        // went out by another routine would leave the list empty and fail its row.
        core->bind_routine("tovik::lan::send_message", record_object<0>);
        core->bind_routine("tovik::lan::send_enable_message", record_object<1>);
        core->bind_routine("tovik::lan::send_disable_message", record_object<2>);
        // A delivery to a block first asks the message for its copy.
        for (const char* name :
             {"tovik::lan::clone_npc_msgs", "tovik::lan::clone_generator_data_message",
              "tovik::lan::clone_object_flag_msg_3", "tovik::lan::clone_object_flag_msg_2",
              "tovik::lan::clone_object_flag_msg", "tovik::lan::clone_despawn_message",
              "tovik::lan::clone_char_action_message", "tovik::lan::clone_spawn_msg"})
            core->bind_routine(name, record_object<3>);
        core->bind_routine("tovik::lan::pack_spawn_msg", record_spawn);
        core->bind_routine("tovik::lan::send_packet", record_send);
        core->bind_routine("tovik::lan::network_clock", clock_of_wire);
        core->bind_routine("tovik::lan::object_owner", owner_of_wire);
        core->bind_routine("tovik::lan::destroy_path_msg", destroy_wire_path);
        core->bind_routine("cHNE_SendPlayGame", send_wire_play_game);
        auto& m = core->memory;
        // The three registrations differ from one another, so a message built with the wrong one
        // cannot match its row by chance.
        m.write(0x004F53A0, 4, 0x22);  // the ENDLEVEL registration
        m.write(0x0052ACB8, 4, 0x23);  // the cNetShatterMsg registration
        m.write(0x005061C8, 4, 0x21);  // the generic class's registration
        m.write(0x005721C8, 1, 1);
        // The net-ready byte. With it at 0, senders that need a live session may do nothing, and
        // their rows would find no record.
        m.write(0x005721D0, 1, 1);
        core->object_manager().register_generator(7, 0, 0, 0);
        core->object_manager().register_objective(40);
        core->object_manager().register_npc(kNpc, 7);
        // The lookup throws if the registration above made no block, so the two writes below
        // cannot land at a stray address.
        const std::uint32_t npc = core->object_manager().npc_blocks.at(kNpc);
        // Two easily recognised words, at 0x0C and 0x10 of the block, so that a message copying
        // either holds a known value and a swap of the two would show.
        m.write(npc + 0x0C, 4, 0x1111);
        m.write(npc + 0x10, 4, 0x2222);
    }
};

// Each name must equal the first column of a model row. The calls take the core as a parameter, so
// the table holds no reference to a fixture and both tests can build their own.
std::map<std::string, std::function<void(LanNetCore&)>> senders() {
    using C = LanNetCore;
    std::map<std::string, std::function<void(C&)>> s;
    s["death_action"] = [](C& c) { c.level_network().send_death_action(kNpc, 9); };
    s["generator_data"] = [](C& c) { c.level_network().send_generator_data(7, 2, -1); };
    s["generator_data_to"] = [](C& c) { c.level_network().send_generator_data_to(7, 3, -9, 2); };
    s["generator_enable"] = [](C& c) { c.level_network().send_generator_switch(7, 5, true); };
    s["generator_disable"] = [](C& c) { c.level_network().send_generator_switch(7, 5, false); };
    s["particle_on"] = [](C& c) { c.level_network().send_particle_switch(0x0A000001, true); };
    s["particle_off"] = [](C& c) { c.level_network().send_particle_switch(0x0A000001, false); };
    s["generator_message"] = [](C& c) { c.level_network().send_generator_message(kNpc, 7); };
    s["spawned_notice"] = [](C& c) { c.level_network().send_spawned_npc_notice(7, kNpc); };
    s["despawned_notice"] = [](C& c) { c.level_network().send_despawned_npc_notice(7, kNpc); };
    s["npc_despawn"] = [](C& c) { c.level_network().send_npc_despawn(kNpc); };
    s["npc_message"] = [](C& c) { c.level_network().send_npc_message(kNpc, 5, 8, 1, 2, 3); };
    s["net_path"] = [](C& c) {
        // The coordinates, like the other floats in this table, are exact in binary, so the core
        // and the model cannot differ by rounding.
        const float position[3] = {1.0f, -2.0f, 3.5f};
        c.level_network().send_net_path(0x0A000002, 11, 12, 1, position);
    };
    s["objective_active"] = [](C& c) { c.level_network().send_objective_activation(40, true); };
    s["objective_inactive"] = [](C& c) { c.level_network().send_objective_activation(40, false); };
    s["objective_outcome"] = [](C& c) { c.level_network().send_objective_outcome(40, true); };
    const auto spawn = [] {
        tovik::lan::NpcSpawnRecord record;
        record.words = {7, kNpc, 0x51, 0x52, 0x53};
        // Sets words 5, 10 and 15 to 1.0. Read as rows of four words starting at word 5, these are
        // the diagonal, so the record holds an unrotated frame, and words 17 to 19 below are its
        // position. The words are integers, hence the bit casts.
        for (std::uint32_t r = 0; r < 3; ++r)
            record.words[5 + 5 * r] = std::bit_cast<std::uint32_t>(1.0f);
        record.words[17] = std::bit_cast<std::uint32_t>(1.5f);
        record.words[18] = std::bit_cast<std::uint32_t>(-2.25f);
        record.words[19] = std::bit_cast<std::uint32_t>(3.0f);
        return record;
    };
    // The builder is captured by copy, because the table outlives this function and a reference to
    // the local would dangle.
    s["npc_spawn"] = [spawn](C& c) { c.level_network().send_npc_spawn(spawn()); };
    s["npc_spawn_to"] = [spawn](C& c) { c.level_network().send_npc_spawn_to(spawn(), 2); };
    // The byte is not part of the recorded message, so the shared loop could not see it; this row
    // checks it itself, right after the send.
    s["play_game"] = [](C& c) {
        c.humans().send_play_game();
        EXPECT_EQ(c.memory.read(0x00572400, 1), 1u) << "the play-game byte";
    };
    s["end_level"] = [](C& c) { c.level_network().send_end_level(3, true); };
    s["shatter"] = [](C& c) { c.level_network().send_shatter(17, 0x0A00002B); };
    s["personal_timer"] = [](C& c) { c.level_network().send_personal_timer(2, 0x02000001, 12.5f, -1); };
    return s;
}

// One line of the model's output, as four columns parted by blanks. No column may be empty: the
// stream skips blanks, so an empty argument list would pull the hex into args. That is why "-"
// stands for no arguments.
struct Row {
    std::string name;
    std::string routine;
    std::string args;
    std::string hex;
};

// Lowercase and without leading zeros, so 0x10 gives "10" and 0xFFFFFFFF gives "ffffffff". Nine
// characters hold the longest result, eight digits and the terminator.
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Runs the Python model and reads back its rows. The block's address and the objective's key are
// settled by the core at run time, so they are handed to the script as hex arguments. The file
// must be read before the function returns, while the scratch directory still exists.
std::vector<Row> model_rows(std::uint32_t npc_block, std::uint32_t objective_key) {
    const tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "objects.txt").string();
    // A function that returns a value cannot use ASSERT, so a failed run goes on. If it left no
    // file, the rows stay empty and the caller's size check stops the test.
    EXPECT_EQ(tovik::test::run_python_reference(
                  TOVIK_OBJECT_SENDERS_SCRIPT,
                  "\"" + out + "\" " + hex8(npc_block) + " " + hex8(objective_key)),
              "");
    std::vector<Row> rows;
    std::ifstream model(out);
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        Row row;
        in >> row.name >> row.routine >> row.args >> row.hex;
        rows.push_back(row);
    }
    return rows;
}

// The bytes in hex, a byte the model leaves unwritten shown as "xx" too.
std::string masked_hex(const Bytes& bytes, const std::string& model) {
    // Call this only when the model has two digits for each byte: compare() throws once 2 * i
    // passes the end of the string. A byte 0x3f becomes "3f", or "xx" where the model has "xx", so
    // unwritten bytes compare equal whatever they hold.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool unwritten = model.compare(2 * i, 2, "xx") == 0;
        text += unwritten ? 'x' : kDigits[bytes[i] >> 4];
        text += unwritten ? 'x' : kDigits[bytes[i] & 15];
    }
    return text;
}

// Gives the model's spelling of an argument list: {0x10, 0} becomes "10,0" and an empty list "-".
std::string listed(const std::vector<std::uint32_t>& args) {
    if (args.empty()) return "-";
    std::string text;
    for (const std::uint32_t a : args) text += (text.empty() ? "" : ",") + hex8(a);
    return text;
}

TEST_F(ObjectSendersWire, EverySendersObjectOrMessageEqualsTheStructWriter) {
    const auto send = senders();
    // Both values come from this fixture's core, so the model describes the very block and
    // objective that the senders use.
    const auto rows = model_rows(core->object_manager().npc_blocks.at(kNpc), core->object_manager().objective_blocks.at(40).key);
    ASSERT_EQ(rows.size(), send.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(send.contains(row.name));
        reached.clear();
        // Senders build their objects on the core's own stack. One that did not give its space
        // back would move this pointer, and the rows after it would run from a shifted stack.
        const std::uint32_t before = core->stack_pointer;
        send.at(row.name)(*core);
        EXPECT_EQ(core->stack_pointer, before);
        // An assertion, since the lines below index the first record. It also catches a sender
        // that delivers twice.
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].routine, row.routine);
        EXPECT_EQ(listed(reached[0].args), row.args);
        // The lengths must agree before masked_hex walks the model's string.
        ASSERT_EQ(reached[0].bytes.size() * 2, row.hex.size());
        EXPECT_EQ(masked_hex(reached[0].bytes, row.hex), row.hex);
    }
}

// Every guarded sender of the table refuses while the load pump owns the
// core, with its own text, building nothing and leaving the stack pointer.
TEST_F(ObjectSendersWire, SendsDuringTheLoadPumpRaiseTheirTextsAndLeaveTheStack) {
    const auto send = senders();
    // Sender name and the whole text expected. The texts differ in wording from sender to sender,
    // so each is spelled out and compared in full.
    const std::pair<const char*, const char*> cases[] = {
        {"generator_data",
         "LAN GeneratorData send during background load pump; defer until stop_load_pump"},
        {"particle_on", "LAN particle message during the background load pump"},
        {"particle_off", "LAN particle message during the background load pump"},
        {"spawned_notice", "Generator script notice during background load pump"},
        {"despawned_notice", "Generator script notice during background load pump"},
        {"npc_message", "LAN cNetNPCMsgs send during the background load pump"},
        {"net_path", "LAN net path send during background load pump; defer until stop_load_pump"},
        {"objective_active",
         "LAN objective access during background load pump; defer until stop_load_pump"},
        {"objective_inactive",
         "LAN objective access during background load pump; defer until stop_load_pump"},
        {"objective_outcome",
         "LAN objective access during background load pump; defer until stop_load_pump"},
        {"end_level", "LAN ENDLEVEL send during background load pump; defer until stop_load_pump"},
        {"shatter", "LAN cNetShatterMsg send during the background load pump"},
        {"personal_timer",
         "LAN personal timer send during background load pump; defer until stop_load_pump"},
    };
    const std::uint32_t before = core->stack_pointer;
    // The count is taken before the pump starts, so a line logged by the pump itself would also
    // show in the last check.
    const std::size_t lines = core->log_lines.size();
    core->start_load_pump();
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(tovik::test::error_of([&] { send.at(name)(*core); }), text) << name;
        // Checked after each refusal, so that lost stack space is reported under the sender that
        // lost it.
        EXPECT_EQ(core->stack_pointer, before) << name;
    }
    // The play-game send goes through humans() and is called directly, without the table entry's
    // check that its byte was set.
    EXPECT_EQ(tovik::test::error_of([&] { core->humans().send_play_game(); }),
              "LAN NetPlayGameMsg send during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    EXPECT_EQ(core->stack_pointer, before);
    // SetUp emptied the list and no send has succeeded since, so a record here means a sender
    // delivered something before it refused.
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(core->log_lines.size(), lines) << "no shatter or NPC message line for a refused send";
}

}  // namespace
}  // namespace lan_object_senders_wire_test
