#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_game_object.h"
#include "net_object_routines.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace lan_net_game_object_test {

using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kObject = 0x00670000;
constexpr std::uint32_t kObjectClass = 0x00671000;
constexpr std::uint32_t kComponent = 0x00672000;
constexpr std::uint32_t kComponentClass = 0x00673000;
constexpr std::uint32_t kController = 0x00674000;
constexpr std::uint32_t kMatrix = 0x00675000;
constexpr std::uint32_t kBuffer = 0x00650000;
constexpr std::uint32_t kWords = 0x00676000;
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kKey = 0x00050001;
constexpr std::uint32_t kPostAndSend = 0x003C9420;
// Stand-ins for the virtual entries the routines call.
constexpr std::uint32_t kTakesTransforms = 0x00700010;   // component entry 68
constexpr std::uint32_t kTake = 0x00700020;              // component entry 12
constexpr std::uint32_t kComponentDestroy = 0x00700030;  // component entry 8
constexpr std::uint32_t kObjectTake = 0x00700040;        // object entry 144
constexpr std::uint32_t kQuery = 0x00700050;             // controller entry 104
constexpr std::uint32_t kRelease = 0x00700060;           // controller entry 140

class NetGameObject : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        for (const std::uint32_t a : {kTake, kComponentDestroy, kObjectTake, kRelease})
            host->handlers[a] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[kTakesTransforms] = [this](const std::vector<std::uint32_t>&) {
            return takes;
        };
        host->handlers[kQuery] = [](const std::vector<std::uint32_t>&) { return 0x42u; };
        host->handlers[0x0040C540] = [this](const std::vector<std::uint32_t>& a) {
            return rd(a.at(0)) == kKey ? kObject : 0u;
        };
        // A post-and-send packs the message as the sending would.
        host->handlers[kPostAndSend] = [this](const std::vector<std::uint32_t>& a) {
            sent_flags = rd(a.at(0) + 32, 1);
            sent_size = call(rd(rd(a.at(0)) + 16), {a.at(0), kKey, 0x00660000, 0, 0, 64, kBuffer});
            return 1u;
        };
        word(kObjectClass + 144, kObjectTake);
        word(kComponentClass + 8, kComponentDestroy);
        word(kComponentClass + 12, kTake);
        word(kComponentClass + 68, kTakesTransforms);
        word(kController, kObjectClass);
        word(kObjectClass + 104, kQuery);
        word(kObjectClass + 140, kRelease);
        word(kWords, kKey);
        word(kWords + 4, 0x99);
        lan::construct_net_game_object(core->memory, kObject, kWords, 2, kWords + 4);
        word(kObject, kObjectClass);
        for (std::uint32_t i = 0; i < 16; ++i)
            word(kMatrix + 4 * i, std::bit_cast<std::uint32_t>(static_cast<float>(i)));
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void word(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::size_t count(std::uint32_t address) {
        std::size_t n = 0;
        for (const auto& c : host->calls) n += c.first == address ? 1 : 0;
        return n;
    }
    std::unique_ptr<ForwardingHost> host;
    std::uint32_t takes = 1;
    std::uint32_t sent_flags = 0;
    std::uint32_t sent_size = 0;
};

TEST_F(NetGameObject, ConstructionFillsTheNetworkPart) {
    const std::uint32_t fresh = 0x00680000;
    EXPECT_EQ(call(0x003CF0E0, {fresh, kWords, 2, kWords + 4}), fresh);
    struct Case {
        std::uint32_t offset, size, value;
    };
    const Case cases[] = {
        {0, 4, 0x004DFF50},  {4, 4, 0xBEBAAFDE},  {8, 4, 0x00543650}, {12, 4, kKey},
        {16, 4, kKey},       {20, 1, 1},          {24, 4, 0},         {32, 4, 0},
        {36, 4, fresh + 36}, {40, 4, fresh + 36}, {44, 4, 1},         {48, 4, 0xFFFFFFFF},
        {56, 4, 128},        {64, 4, 0},          {72, 1, 0},         {73, 1, 2},
        {76, 4, 0x99},       {80, 4, 0},          {88, 4, 0},         {92, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(rd(fresh + c.offset, c.size), c.value) << c.offset;
    EXPECT_EQ(lan::controller_query(core->memory, *host, fresh), 0xFFFFFFFFu);
    word(fresh + 88, kController);
    EXPECT_EQ(lan::controller_query(core->memory, *host, fresh), 0x42u);
}

TEST_F(NetGameObject, AHealthChangeTravelsAsOneTwentyByteMessage) {
    auto& m = core->memory;
    // Outside a network game, or quietly: only the float changes.
    word(0x005721C8, 0, 1);
    lan::set_object_health(m, *host, kObject, 0xFFFFFFF9, 0, kFrame);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), -7.0f);
    word(0x005721C8, 1, 1);
    lan::set_object_health(m, *host, kObject, 30, 1, kFrame);
    EXPECT_EQ(count(kPostAndSend), 0u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), 30.0f);

    word(0x00582748, 0x0123);
    lan::set_object_health(m, *host, kObject, 55, 0, kFrame);
    ASSERT_EQ(count(kPostAndSend), 1u);
    EXPECT_EQ(sent_flags, 4u);  // every peer
    EXPECT_EQ(sent_size, 20u);
    EXPECT_EQ(rd(kBuffer + 4), kKey);
    EXPECT_EQ(rd(kBuffer + 8, 1), 0u);
    EXPECT_EQ(rd(kBuffer + 12), kKey);
    EXPECT_EQ(rd(kBuffer + 16), 55u);
    EXPECT_EQ(rd(0x00660000), 0x0123u);
    EXPECT_EQ(rd(kFrame - 48), 0x004DFD80u);  // the temporary was destroyed
    EXPECT_EQ(call(0x00431BC0, {kFrame - 48, kKey, 0x00660000, 0, 0, 19, kBuffer}), 0xFFFFFFFFu);

    // The receiving side applies it quietly; a nonzero byte 8 changes nothing.
    word(0x005721D0, 1, 1);
    word(kBuffer + 16, 70);
    word(kBuffer + 8, 1, 1);
    EXPECT_EQ(call(0x00431A70, {0, 0, 0, kBuffer}), 20u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), 55.0f);
    word(kBuffer + 8, 0, 1);
    host->calls.clear();
    EXPECT_EQ(lan::receive_health_msg(m, *host, kBuffer, kFrame), 20u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), 70.0f);
    EXPECT_EQ(count(kPostAndSend), 0u);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
    // Only the core's receive, which applied it, leaves a record for the
    // play; the quiet change outside a receive leaves none.
    EXPECT_TRUE(core->humans().take_received_health_messages().empty());
    word(kBuffer + 16, 65);
    EXPECT_EQ(call(0x00431A70, {0, 0, 0, kBuffer}), 20u);  // an object the core does not know
    core->object_manager().npc_blocks[kKey] = kObject;
    EXPECT_EQ(call(0x00431A70, {0, 0, 0, kBuffer}), 20u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), 65.0f);
    EXPECT_FALSE(core->health_receive_running);
    call(0x003CC990, {kObject, 64, 1});
    EXPECT_EQ(core->humans().take_received_health_messages(),
              (std::vector<lan::ReceivedHealth>{{kKey, kObject, 65}}));
    EXPECT_TRUE(core->humans().take_received_health_messages().empty());
    // A health no actor's health record holds is the peer's fault too:
    // below 0 (a kill leaves 0) or past the whole numbers a float holds
    // exactly, which the damage routines refuse at the actor's next hit.
    // The object keeps its health; the edges themselves are taken.
    struct HealthCase {
        std::uint32_t health;
        bool taken;
    };
    for (const HealthCase& c : {HealthCase{0xFFFFFFFFu, false}, HealthCase{0x80000000u, false},
                                HealthCase{16777217u, false}, HealthCase{0x7F800000u, false},
                                HealthCase{0u, true}, HealthCase{16777216u, true}, HealthCase{65u, true}}) {
        word(kObject + 64, std::bit_cast<std::uint32_t>(12.0f));
        word(kBuffer + 16, c.health);
        if (c.taken) {
            EXPECT_EQ(call(0x00431A70, {0, 0, 0, kBuffer}), 20u) << c.health;
            EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)),
                      static_cast<float>(static_cast<std::int32_t>(c.health)));
        } else {
            EXPECT_EQ(error_of([&] { call(0x00431A70, {0, 0, 0, kBuffer}); }),
                      "unhosted(0x00431a70): a health message with its health out of range (" +
                          std::to_string(static_cast<std::int32_t>(c.health)) + ")");
            EXPECT_EQ(std::bit_cast<float>(rd(kObject + 64)), 12.0f) << c.health;
        }
    }
    EXPECT_EQ(core->humans().take_received_health_messages().size(), 3u);
    word(kBuffer + 16, 65);
    // A short body is the peer's fault.
    library.payload_length = 19;
    EXPECT_EQ(error_of([&] {
                  call(0x00431A70, {0, 0, 0, kBuffer});
              }),
              "unhosted(0x00431a70): a truncated health message");

    // The clone copies the fields; the destructor frees only when asked.
    const std::uint32_t copy = call(0x00431960, {kFrame - 48});
    EXPECT_EQ(rd(copy), lan::kHealthMsgClass);
    EXPECT_EQ(rd(copy + 40), kKey);
    EXPECT_EQ(rd(copy + 44), 55u);
    call(0x003CC670, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));
}

TEST_F(NetGameObject, TransformComponentsAreMadeFedAndDropped) {
    auto& m = core->memory;
    // No component, mode 0: a plain component holding the matrix.
    lan::set_object_transform(m, *host, kObject, kMatrix, 0);
    const std::uint32_t made = rd(kObject + 80);
    ASSERT_NE(made, 0u);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(made));
    EXPECT_EQ(rd(made), lan::kTransformComponentClass);
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rd(made + 16 + 4 * i), rd(kMatrix + 4 * i));
    EXPECT_EQ(rd(made + 80, 1), 1u);
    EXPECT_EQ(rd(kObject + 72, 1), 1u);
    core->memory.write(kObject + 72, 1, 0);
    word(kObject + 80, kComponent);
    word(kComponent, kComponentClass);

    // A component that takes transforms gets the matrix.
    lan::set_object_transform(m, *host, kObject, kMatrix, 1);
    EXPECT_EQ(count(kTake), 1u);
    // One that refuses in mode 1 is dropped (not released: the object does
    // not own it) and the object's entry 144 takes the matrix.
    takes = 0;
    lan::set_object_transform(m, *host, kObject, kMatrix, 1);
    EXPECT_EQ(rd(kObject + 80), 0u);
    EXPECT_EQ(count(kComponentDestroy), 0u);
    EXPECT_EQ(host->calls.back(), (std::pair<std::uint32_t, std::vector<std::uint32_t>>{
                                      kObjectTake, {kObject, kMatrix, 1}}));

    // Destruction: an owned component is destroyed and released, the
    // controller told, the owned block freed.
    const std::uint32_t owned = call(0x0036B180, {0, 96, 0, 0});
    word(owned, kComponentClass);
    word(kObject + 80, owned);
    core->memory.write(kObject + 72, 1, 1);
    word(kObject + 88, kController);
    EXPECT_EQ(lan::destroy_net_game_object(m, *host, kObject, 0), kObject);
    EXPECT_EQ(count(kComponentDestroy), 1u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(owned));
    EXPECT_EQ(rd(kObject + 80), 0u);
    EXPECT_EQ(rd(kObject + 88), 0u);
    EXPECT_EQ(count(kRelease), 1u);
    EXPECT_EQ(rd(kObject, 4), 0x004DFDE0u);  // down to the base class
    // Not owned: left alive, only unlinked.
    word(kObject + 80, kComponent);
    host->calls.clear();
    lan::destroy_net_game_object(m, *host, kObject, 0);
    EXPECT_EQ(rd(kObject + 80), 0u);
    EXPECT_EQ(count(kComponentDestroy), 0u);
}

}  // namespace lan_net_game_object_test
