/*
 * Drives the routines that create, bind, request and release a player's networked state record,
 * working on plain words in the core's memory. Calls the routines make by address go to a
 * forwarding host, whose handlers answer in place of the engine and whose call list the tests
 * inspect. SetUp links an engine object to its record and a character to its controller, so the
 * routines can follow the pointers from one to the next. Each test sets a few words or the
 * fixture's switches, calls a routine and reads back what it changed.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "netmap.h"
#include "player_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace lan_player_state_test {

using tovik::lan::test::ForwardingHost;
namespace lan = tovik::lan;

// The blocks are spaced so that no field of one falls in another. The largest offset used, 13700
// (0x3584) from the character, ends up at 0x00653584.
constexpr std::uint32_t kEngineObject = 0x00640000;
constexpr std::uint32_t kRecord = 0x00641000;
constexpr std::uint32_t kCharacter = 0x00650000;
constexpr std::uint32_t kController = 0x00648000;
constexpr std::uint32_t kControllerClass = 0x00649000;
constexpr std::uint32_t kMode = 0x00700010;  // the controller's entry 136
// The stack position handed to the routines. They use the space below it, which is why a test
// reads at kFrame - 136.
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kKey = 0x00050001;
constexpr std::uint32_t kHandle = 0x1234;
constexpr std::uint32_t kFind = 0x002EB650;
constexpr std::uint32_t kRequest = 0x002EC3C8;
constexpr std::uint32_t kRelease = 0x002EC460;
constexpr std::uint32_t kCreate = 0x002EAF28;

class PlayerState : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        // Answers 0 and writes the object's address through the first argument when found, or 1
        // and writes nothing.
        host->handlers[kFind] = [this](const std::vector<std::uint32_t>& a) {
            if (!found) return 1u;
            word(a.at(0), kEngineObject);
            return 0u;
        };
        host->handlers[kRequest] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[kRelease] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // The eighth argument points at the new record. Its 88 bytes are copied during the call,
        // as 22 words, because the caller may reuse that memory afterwards. The words are
        // appended, so a second creation would make 44.
        host->handlers[kCreate] = [this](const std::vector<std::uint32_t>& a) {
            for (std::uint32_t i = 0; i < 88; i += 4) created.push_back(rd(a.at(7) + i));
            word(a.at(0), kHandle);
            return 0u;
        };
        host->handlers[kMode] = [this](const std::vector<std::uint32_t>&) { return mode; };
        // The first argument points at the key rather than holding it. An unknown character is
        // answered with 0.
        host->handlers[0x0040C540] = [this](const std::vector<std::uint32_t>& a) {
            return character_known && rd(a.at(0)) == kKey ? kCharacter : 0u;
        };
        word(kEngineObject + 4, 0);  // owned by client 0, this console
        word(kEngineObject + 28, kRecord);
        word(kRecord + 44, kKey);
        // The mode is reached through three pointers: character + 88 gives the controller, its
        // first word the class, and entry 136 of that the address kMode, which the handler above
        // answers.
        word(kControllerClass + 136, kMode);
        word(kController, kControllerClass);
        word(kCharacter + 88, kController);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005721C8, 1, 1);
        word(0x00494178, 0);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void word(std::uint32_t a, std::uint32_t v) { core->memory.write(a, 4, v); }
    std::size_t count(std::uint32_t address) {
        std::size_t n = 0;
        for (const auto& c : host->calls) n += c.first == address ? 1 : 0;
        return n;
    }
    std::unique_ptr<ForwardingHost> host;
    bool found = true;
    bool character_known = true;
    std::uint32_t mode = 4;
    std::vector<std::uint32_t> created;
};

TEST_F(PlayerState, ALocalPlayersObjectIsCreatedAndAskedFor) {
    core->memory.write(0x005721D0, 1, 0);
    lan::create_net_human(core->memory, *host, kKey, kFrame);
    EXPECT_TRUE(host->calls.empty());  // not while the session is not live
    core->memory.write(0x005721D0, 1, 1);
    // The top bit is set on purpose: the id is widened to 64 bits, so its upper word at kFrame -
    // 132 must come out as 0xFFFFFFFF and not 0.
    word(0x0051F078, 0x80000005);
    lan::create_net_human(core->memory, *host, kKey, kFrame);
    ASSERT_EQ(created.size(), 22u);
    // The record as the engine received it.
    EXPECT_EQ(created[0], 0u);
    EXPECT_EQ(created[1], 0xFFFFFFFFu);
    EXPECT_EQ(created[2], 0xFFFFFFFFu);
    EXPECT_EQ(created[3], 255u);
    EXPECT_EQ(created[10], 0x00000100u);  // +40 0, +41 1
    // Word 11 is byte offset 44, the same place where SetUp puts the key in the engine's record.
    EXPECT_EQ(created[11], kKey);
    EXPECT_EQ(created[12], 4u);
    EXPECT_EQ(created[14], std::bit_cast<std::uint32_t>(1000.0f));
    EXPECT_EQ(rd(kFrame - 136), 0x80000005u);
    EXPECT_EQ(rd(kFrame - 132), 0xFFFFFFFFu);  // the class id's sign
    EXPECT_EQ(rd(0x0051F080, 1), 1u);
    EXPECT_EQ(rd(0x0051F088), 1u);
    EXPECT_EQ(host->calls.back(),
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{kRequest, {kHandle}}));

    // Ownership arrives: the record binds to its character and controller.
    core->memory.write(kRecord + 41, 1, 1);
    lan::net_human_changed(core->memory, *host, kHandle, 5, kFrame);  // not an ownership change
    EXPECT_EQ(rd(kRecord + 40, 1), 0u);
    lan::net_human_changed(core->memory, *host, kHandle, 0xFFFFFFFE, kFrame);
    EXPECT_EQ(rd(kRecord + 36), kHandle);
    EXPECT_EQ(rd(kRecord + 40, 1), 1u);
    EXPECT_EQ(rd(kRecord + 41, 1), 0u);
    // In mode 4 the controller gets the record at +68 and the address 28 bytes into it,
    // 0x0064101C, at +72. Mode 2 uses +480 and +484 instead, as the next test shows.
    EXPECT_EQ(rd(kCharacter + 13700), kRecord);
    EXPECT_EQ(rd(kController + 68), kRecord);
    EXPECT_EQ(rd(kController + 72), kRecord + 28);
    EXPECT_EQ(rd(0x0051F080, 1), 0u);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
}

TEST_F(PlayerState, ARecordBeforeItsCharacterWaitsInTheNetMap) {
    character_known = false;
    // Sets the bytes at +40 and +41 together, so the two-byte read below proves that both were
    // cleared.
    word(kRecord + 40, 0x0101);
    lan::net_human_created(core->memory, *host, 2, kHandle, kFrame);
    EXPECT_EQ(rd(kRecord + 36), kHandle);
    EXPECT_EQ(rd(kRecord + 40, 2), 0u);
    const std::uint32_t slot = lan::netmap_object_word(core->memory, kKey);
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(rd(slot), 0u);      // no object yet
    EXPECT_EQ(rd(slot + 4), 2u);  // the callback's client
    EXPECT_EQ(rd(slot + 16), kRecord);

    // The character's creation takes it from there, in control mode 2.
    mode = 2;
    lan::bind_state_record(core->memory, *host, kCharacter, slot);
    EXPECT_EQ(rd(kCharacter + 13700), kRecord);
    EXPECT_EQ(rd(kController + 480), kRecord);
    EXPECT_EQ(rd(kController + 484), kRecord + 28);
    // A found character links at once; mode 3 leaves the controller alone.
    character_known = true;
    mode = 3;
    // Zeroed first, so that any write to the controller in mode 3 would show.
    word(kController + 68, 0);
    lan::net_human_created(core->memory, *host, 2, kHandle, kFrame);
    EXPECT_EQ(rd(kController + 68), 0u);
    EXPECT_EQ(rd(kCharacter + 13700), kRecord);
}

TEST_F(PlayerState, OwnershipIsAskedOnceAndGivenBackOnlyFromHere) {
    word(kRecord + 36, kHandle);
    lan::net_human_request_ownership(core->memory, *host, kRecord);
    // The second request finds the byte at +40 already set by the first and makes no call.
    lan::net_human_request_ownership(core->memory, *host, kRecord);
    EXPECT_EQ(count(kRequest), 1u);
    EXPECT_EQ(rd(kRecord + 40, 1), 1u);
    struct Case {
        std::uint32_t owner;
        std::uint32_t hosting;
        bool released;
    };
    // Owner 0 is this console and may release without hosting. Owner 1 is another client, and
    // hosting does not help. With owner 0xFFFFFFFF the hosting byte decides: 1 releases, 0 does
    // not.
    const Case cases[] = {
        {0, 0, true}, {1, 1, false}, {0xFFFFFFFF, 1, true}, {0xFFFFFFFF, 0, false}};
    for (const Case& c : cases) {
        word(kEngineObject + 4, c.owner);
        core->memory.write(0x005721C0, 1, c.hosting);
        core->memory.write(kRecord + 40, 1, 1);
        // Emptied for each case, so the count covers one release attempt.
        host->calls.clear();
        lan::net_human_release_ownership(core->memory, *host, kRecord, kFrame);
        EXPECT_EQ(count(kRelease), c.released ? 1u : 0u) << c.owner;
        EXPECT_EQ(rd(kRecord + 40, 1), c.released ? 0u : 1u) << c.owner;
    }
    // Keys: 0xFFFFFFFF copies the object's own.
    word(kEngineObject + 12, 0x00070007);
    lan::set_network_key(core->memory, kEngineObject, 0xFFFFFFFF);
    EXPECT_EQ(rd(kEngineObject + 16), 0x00070007u);
    lan::set_network_key(core->memory, kEngineObject, 9);
    EXPECT_EQ(rd(kEngineObject + 16), 9u);
}

TEST_F(PlayerState, TheHeadsetSemaphoreIsKeptOnlyWhenAskedFor) {
    lan::headset_semaphore_created(core->memory, *host, kHandle, kFrame);
    EXPECT_EQ(rd(0x00583870), kHandle);
    EXPECT_EQ(rd(0x00582CF0), kRecord);
    // Unasked: given back.
    host->calls.clear();
    // The byte at 0x00583860 says whether the semaphore was asked for. Here it is not set, so the
    // ownership that arrives is released at once.
    lan::headset_semaphore_changed(core->memory, *host, kHandle, 0xFFFFFFFE, kFrame);
    EXPECT_EQ(count(kRelease), 1u);
    EXPECT_EQ(rd(0x00582D28, 1), 1u);
    // Asked for: kept, and the voice service (not started here) untouched.
    core->memory.write(0x00583860, 1, 1);
    host->calls.clear();
    lan::headset_semaphore_changed(core->memory, *host, kHandle, 0xFFFFFFFE, kFrame);
    EXPECT_EQ(count(kRelease), 0u);
    // The request is used up when ownership arrives, so a later arrival would need a new one.
    EXPECT_EQ(rd(0x00583860, 1), 0u);
    EXPECT_EQ(rd(0x00582D20, 1), 1u);
    lan::headset_semaphore_deleted(core->memory);
    EXPECT_EQ(rd(0x00582CF0), 0u);
}

}  // namespace lan_player_state_test
