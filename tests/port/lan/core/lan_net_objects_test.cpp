#include "deferred_releases.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lan_net_objects_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;

constexpr std::uint32_t kRoot = 0x00571740;
constexpr std::uint32_t kWorld = 0x00571748;
constexpr std::uint32_t kMap = 0x00571C10;
constexpr std::uint32_t kScopeList = 0x00571C40;
constexpr std::uint32_t kLive = 0xBEBAAFDE;
constexpr std::uint32_t kKeyWord = 0x00600000;

// A core whose library carries the object routines, with the object
// manager's scopes created.
class NetObjects : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(tovik::lan::net_object_routines());
        call(0x0040C2D0, {});
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v) { core->memory.write(a, 4, v); }
    // A constructed network object of 64 bytes with the key given.
    std::uint32_t object(std::uint32_t key) {
        const std::uint32_t block = call(0x0036B180, {0, 64, 0, 0});
        call(0x003CB4B0, {block, 0});
        wr(block + 12, key);
        return block;
    }
    std::uint32_t lookup(std::uint32_t key) {
        wr(kKeyWord, key);
        return call(0x0040C540, {kKeyWord});
    }
    std::vector<std::uint32_t> members(std::uint32_t scope) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < rd(scope + 8); ++i) out.push_back(rd(rd(scope + 12) + 4 * i));
        return out;
    }
    std::vector<std::uint32_t> scope_list() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < rd(kScopeList + 4); ++i)
            out.push_back(rd(rd(kScopeList + 8) + 4 * i));
        return out;
    }
};

TEST_F(NetObjects, KeysTakeTheNextFreeSerialAndWrap) {
    const std::uint32_t out = 0x00600010;
    call(0x0040C240, {out, 7});
    EXPECT_EQ(rd(out), 0x00070001u);
    // Serial 3 is registered: 2 is taken, 3 skipped, 4 next.
    call(0x0040C940, {object(0x00070003)});
    call(0x0040C240, {out, 7});
    EXPECT_EQ(rd(out), 0x00070002u);
    call(0x0040C240, {out, 7});
    EXPECT_EQ(rd(out), 0x00070004u);
    // After 0xffff the serial wraps to 0.
    wr(0x00571780 + 4 * 9, 0xFFFF);
    call(0x0040C240, {out, 0x109});
    EXPECT_EQ(rd(out), 0x00090000u);

    struct Case {
        std::uint32_t owner;
        std::uint32_t key;
    };
    for (const Case c : {Case{0xFFFFFFFF, 0x00050012}, Case{2, 0x03050012}}) {
        EXPECT_EQ(call(0x0040C500, {out, 5, 0x12, c.owner}), out);
        EXPECT_EQ(rd(out), c.key) << c.owner;
    }
    EXPECT_EQ(call(0x0040C480, {256, 1}), 0u);
    EXPECT_EQ(call(0x0040C480, {7, 0x10000}), 0u);
}

TEST_F(NetObjects, WorldMembersReachTheRootAndLeaveOnlyAtTheFlush) {
    const std::uint32_t root = rd(kRoot);
    const std::uint32_t world = rd(kWorld);
    EXPECT_EQ(scope_list(), (std::vector<std::uint32_t>{root, world}));
    const std::uint32_t a = object(0x00040001);
    EXPECT_EQ(call(0x0040C9D0, {a}), 1u);
    EXPECT_EQ(members(world), std::vector<std::uint32_t>{a});
    EXPECT_EQ(members(root), std::vector<std::uint32_t>{a});
    EXPECT_EQ(rd(kMap), 1u);
    // A second object under the same key: listed, but the map keeps the first.
    const std::uint32_t twin = object(0x00040001);
    EXPECT_EQ(call(0x0040C9D0, {twin}), 0u);
    EXPECT_EQ(rd(kMap), 1u);
    EXPECT_EQ(lookup(0x00040001), a);
    EXPECT_EQ(call(0x0040C480, {4, 1}), a);

    call(0x0040C9A0, {a});
    EXPECT_EQ(lookup(0x00040001), a);  // queued, not yet flushed
    call(0x0040B4B0, {});
    EXPECT_EQ(lookup(0x00040001), 0u);
    EXPECT_EQ(rd(kMap), 0u);
    // The object the map held leaves both member vectors; its twin, which
    // the map never held, stays listed.
    EXPECT_EQ(members(world), std::vector<std::uint32_t>{twin});
    EXPECT_EQ(members(root), std::vector<std::uint32_t>{twin});
    EXPECT_EQ(call(0x0040C9A0, {0}), 0u);
}

TEST_F(NetObjects, DeleteNowSparesRegisteredObjectsUntilTheirRemovalIsQueued) {
    const std::uint32_t a = object(0x00020005);
    call(0x0040C940, {a});
    call(0x0040BF50, {a});
    EXPECT_EQ(rd(a + 4), kLive);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(a));
    call(0x0040B720, {rd(kRoot), a});
    call(0x0040BF50, {a});
    EXPECT_EQ(rd(a + 4), 0u);
    EXPECT_EQ(rd(a + 12), 0xF0FFFFF0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(a));
    EXPECT_EQ(rd(0x00571768, 1), 0u);
}

TEST_F(NetObjects, LookupNeedsTheChainToMeetTheCurrentRoot) {
    const std::uint32_t a = object(0x00030001);
    call(0x0040C940, {a});
    // A second root constructed after the children goes first in the list.
    const std::uint32_t second = call(0x0036B180, {0, 36, 0, 0});
    EXPECT_EQ(call(0x0040BA10, {second, 8, 0}), second);
    EXPECT_EQ(scope_list().front(), second);
    EXPECT_EQ(scope_list().size(), 3u);
    core->memory.write(a + 28, 4, second);
    EXPECT_EQ(lookup(0x00030001), 0u);
    core->memory.write(a + 28, 4, rd(kWorld));  // the world's parent is the root
    EXPECT_EQ(lookup(0x00030001), a);
    // Destroyed, the second root is no longer a published scope.
    EXPECT_EQ(call(0x0040B830, {second, 0}), second);
    EXPECT_EQ(scope_list().size(), 2u);
    wr(kKeyWord, 1);
    EXPECT_EQ(error_of([&] {
                  call(0x0040B6D0, {second, kKeyWord});
              }),
              "unhosted(0x0040b6d0): a character list other than the port's");
}

TEST_F(NetObjects, RemoveAllFreesTheLiveMembersAndEndsBothScopes) {
    const std::uint32_t a = object(0x00010001);
    const std::uint32_t dead = object(0x00010002);
    call(0x0040C9D0, {a});
    call(0x0040C9D0, {dead});
    wr(dead + 4, 0);
    const std::uint32_t root = rd(kRoot);
    call(0x0040C5D0, {});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(a));
    EXPECT_TRUE(core->c_library().heap_allocated.contains(dead));
    EXPECT_FALSE(core->c_library().heap_allocated.contains(root));
    EXPECT_EQ(rd(kRoot), 0u);
    EXPECT_EQ(rd(kWorld), 0u);
    EXPECT_EQ(rd(kMap), 0u);
    EXPECT_EQ(scope_list(), std::vector<std::uint32_t>{});
    EXPECT_EQ(error_of([&] { call(0x0040C5D0, {}); }),
              "unhosted(0x0040c5d0): RemoveAll requires constructed raw root/world scopes, not "
              "synthetic character lists");
    EXPECT_EQ(error_of([&] { call(0x0040BF50, {a}); }),
              "unhosted(0x0040bf50): DeleteNow requires a constructed raw root, not the "
              "synthetic character registry");
    EXPECT_EQ(error_of([&] { call(0x0040C940, {a}); }),
              "unhosted(0x0040c940): the raw object manager has not constructed this published "
              "scope");
}

TEST_F(NetObjects, RemoveAllRunsWithoutAWorldScope) {
    const std::uint32_t world = rd(kWorld);
    call(0x0040C8E0, {world, 0xFFFFFFFF});
    wr(kWorld, 0);
    call(0x0040C5D0, {});
    EXPECT_EQ(rd(kRoot), 0u);
}

TEST_F(NetObjects, TheSyntheticRegistryAnswersFromTheKeyMap) {
    constexpr std::uint32_t kRegistry = 0x01D38500;
    core->object_manager().key_map = {{0x01000007, 0x01D50000}, {0x01000007, 0x01D51000}};
    core->humans().remote_human_set[0x01D52000] = {1, 2, 3};
    core->humans().remote_humans = {{0x02000001, 0x01D52000}, {0x03000001, 0x01D53000}};
    wr(kKeyWord, 0x01000007);
    EXPECT_EQ(call(0x0040B6D0, {kRegistry, kKeyWord}), 0x01D50000u);
    // An object without a key-map entry still leaves the remote human set,
    // and the list of remote humans the frames update: only the other one
    // stays listed.
    EXPECT_EQ(call(0x0040B720, {kRegistry, 0x01D52000}), 0u);
    EXPECT_TRUE(core->humans().remote_human_set.empty());
    EXPECT_EQ(core->object_manager().key_map.size(), 2u);
    ASSERT_EQ(core->humans().remote_humans.size(), 1u);
    EXPECT_EQ(core->humans().remote_humans[0].block, 0x01D53000u);
    call(0x0040B720, {kRegistry, 0x01D50000});
    EXPECT_EQ(call(0x0040B6D0, {kRegistry, kKeyWord}), 0x01D51000u);
    EXPECT_EQ(error_of([&] {
                  call(0x0040B720, {0x01234560, 0});
              }),
              "unhosted(0x0040b720): a character list other than the port's");
}

constexpr std::uint32_t kQueue = 0x0055A2E0;

// The values of the deferred-release queue, first to last.
std::vector<std::uint32_t> queued(LanNetCore& core, std::uint32_t list = kQueue) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t n = core.memory.read(list + 8, 4); n != list + 4;
         n = core.memory.read(n + 4, 4))
        out.push_back(core.memory.read(n + 8, 4));
    EXPECT_EQ(core.memory.read(list, 4), out.size());
    return out;
}
std::uint32_t seconds(float s) {
    return std::bit_cast<std::uint32_t>(s);
}

TEST_F(NetObjects, ADeferredDeleteExpiresAfterItsCountdown) {
    const std::uint32_t a = object(0x00060001);
    call(0x003CB230, {a, seconds(0.05f)});
    const auto records = queued(*core);
    ASSERT_EQ(records.size(), 1u);
    const std::uint32_t record = records[0];
    EXPECT_EQ(rd(record), 50u);
    EXPECT_EQ(rd(record + 8), 0x004DFE20u);
    EXPECT_EQ(rd(record + 12), a);
    // Byte +4 is set: the second amount counts.
    call(0x003E9E30, {1000, 30});
    EXPECT_EQ(rd(record), 20u);
    EXPECT_EQ(rd(a + 4), kLive);
    call(0x003E9E30, {0, 20});
    EXPECT_EQ(rd(a + 4), 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(a));
    EXPECT_FALSE(core->c_library().heap_allocated.contains(record));
    EXPECT_EQ(queued(*core), std::vector<std::uint32_t>{});
    EXPECT_EQ(rd(0x0055A2F0), 0u);

    EXPECT_EQ(error_of([&] {
                  call(0x003CB230, {a, 0x7FC00000});
              }),
              "003cb230: non-finite ZH delay operand is not hosted");
    EXPECT_EQ(queued(*core), std::vector<std::uint32_t>{});
    call(0x003CB230, {a, seconds(3.0e6f)});
    EXPECT_EQ(rd(queued(*core).at(0)), 0x7FFFFFFFu);
}

// A level's frames count the queue down by their elapsed time: frames of
// 16.7 ms hand on 16, 17 and 17 whole milliseconds, so a 50 ms delete
// expires on the third frame (each frame cut on its own would count 48).
TEST_F(NetObjects, TheFramesCountTheDeferredReleasesDownCarryingTheFraction) {
    const std::uint32_t a = object(0x00060002);
    call(0x003CB230, {a, seconds(0.05f)});
    const std::uint32_t record = queued(*core).at(0);
    core->level_network().advance_deferred_releases(16.7);
    EXPECT_EQ(rd(record), 34u);
    core->level_network().advance_deferred_releases(16.7);
    EXPECT_EQ(rd(record), 17u);
    EXPECT_EQ(rd(a + 4), kLive);
    core->level_network().advance_deferred_releases(16.7);
    EXPECT_EQ(rd(a + 4), 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(record));
    EXPECT_EQ(queued(*core), std::vector<std::uint32_t>{});
    // A frame shorter than a millisecond calls nothing; a bad frame time is refused.
    core->level_network().advance_deferred_releases(0.2);
    EXPECT_EQ(error_of([&] { core->level_network().advance_deferred_releases(-1.0); }),
              "Deferred releases: a frame time outside 0 to an hour");
    EXPECT_EQ(error_of([&] { core->level_network().advance_deferred_releases(std::nan("")); }),
              "Deferred releases: a frame time outside 0 to an hour");
}

TEST_F(NetObjects, AdvanceCountsEachRecordByItsAmountAndFlushCallsOnlyMarkedOnes) {
    // A class whose final call counts into a word and whose destructor is
    // the deferred record's own.
    constexpr std::uint32_t kClass = 0x00610000;
    wr(kClass + 8, 0x003CB530);
    wr(kClass + 16, 0x003EA0E0);  // a final call that detaches the record itself
    std::vector<std::uint32_t> records;
    for (std::uint32_t i = 0; i < 3; ++i) {
        call(0x003CB230, {object(0x00080001 + i), seconds(0.016f)});
        records.push_back(queued(*core).back());
        wr(records.back() + 8, kClass);
    }
    core->memory.write(records[0] + 4, 1, 0);  // counts the first amount
    wr(records[0], 17);
    wr(records[1], 40);
    wr(records[2], 33);
    call(0x003E9E30, {16, 33});
    // 17 - 16 and 40 - 33 stay; 33 - 33 expires, detaches itself in its
    // final call (ignored while it runs) and is released once.
    EXPECT_EQ(queued(*core), (std::vector<std::uint32_t>{records[0], records[1]}));
    EXPECT_EQ(rd(records[0]), 1u);
    EXPECT_EQ(rd(records[1]), 7u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(records[2]));
    EXPECT_EQ(error_of([&] { call(0x003E9E30, {0xFFFFFFFF, 0}); }), "");
    EXPECT_EQ(rd(records[0]), 1u);

    // The flush: only the record with byte +5 makes its final call; every
    // record is released, in queue order.
    constexpr std::uint32_t kCounting = 0x00620000;
    wr(kCounting + 8, 0x003CB530);
    wr(kCounting + 16, 0x003CB4F0);  // the delete of the object at +12
    const std::uint32_t marked = records[1];
    wr(marked + 8, kCounting);
    core->memory.write(records[0] + 5, 1, 0);
    const std::uint32_t target = rd(marked + 12);
    const std::uint32_t spared = rd(records[0] + 12);
    core->memory.write(0x0055A2F8, 1, 1);
    call(0x003E9C20, {});
    EXPECT_EQ(queued(*core), std::vector<std::uint32_t>{});
    EXPECT_EQ(rd(target + 4), 0u);
    EXPECT_EQ(rd(spared + 4), kLive);
    EXPECT_EQ(rd(0x0055A2F8, 1), 0u);
}

TEST_F(NetObjects, ARemoteHumansDeferredDeleteGoesToThePlayOrIsDetached) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> deletes;
    core->session().bind_remote_delete([&](std::uint32_t o, std::uint64_t v) { deletes.push_back({o, v}); });
    const std::uint32_t human = object(0x02000001);
    const std::uint64_t entry = std::uint64_t{human} << 32 | 0x02000001;
    // Its removal took it out of the character list before the delete is
    // scheduled: the entry its construction kept still names it.
    core->humans().remote_humans_by_object[human] = entry;
    call(0x003CB230, {human, 0});
    const std::uint32_t record = queued(*core).at(0);
    EXPECT_EQ(core->object_manager().pending_remote_deletes.at(record), entry);
    call(0x003E9E30, {0, 0});
    EXPECT_EQ(deletes, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{human, entry}}));
    EXPECT_EQ(rd(human + 4), kLive);  // the play deletes it, not the console
    EXPECT_TRUE(core->object_manager().pending_remote_deletes.empty());

    // Detached before it expires: out of the queue and forgotten.
    call(0x003CB230, {human, seconds(1.0f)});
    const std::uint32_t second = queued(*core).at(0);
    ASSERT_TRUE(core->object_manager().pending_remote_deletes.contains(second));
    call(0x003EA0E0, {second});
    EXPECT_EQ(queued(*core), std::vector<std::uint32_t>{});
    EXPECT_TRUE(core->object_manager().pending_remote_deletes.empty());
    EXPECT_FALSE(core->c_library().heap_allocated.contains(second));
}

TEST_F(NetObjects, RemovingAValueErasesEveryRunAndKeepsTheNodesBetween) {
    constexpr std::uint32_t kList = 0x00630000;
    constexpr std::uint32_t kValue = 0x00630100;
    call(0x00139070, {kList});
    for (const std::uint32_t v : {5u, 5u, 7u, 5u, 8u}) {
        wr(kValue, v);
        call(0x003EA2B0, {kList, kValue});
    }
    EXPECT_EQ(queued(*core, kList), (std::vector<std::uint32_t>{5, 5, 7, 5, 8}));
    wr(kValue, 5);
    call(0x00138AB0, {kList, kValue});
    EXPECT_EQ(queued(*core, kList), (std::vector<std::uint32_t>{7, 8}));
}

TEST(DeferredReleases, FloatToIntClampsAndTruncates) {
    struct Case {
        float x;
        std::uint32_t word;
    };
    for (const Case c :
         {Case{1.9f, 1}, Case{-1.9f, 0xFFFFFFFF}, Case{-2147483904.0f, 0x80000000},
          Case{2147483648.0f, 0x7FFFFFFF}, Case{std::bit_cast<float>(0x7FC00000u), 0x80000000}})
        EXPECT_EQ(tovik::lan::float_to_int_clamped(c.x), c.word) << c.x;
}

}  // namespace lan_net_objects_test

namespace lan_net_objects_test {

TEST_F(NetObjects, ComponentsUnlinkFromTheirOwnerAndRegistrationBindsTheKey) {
    auto& m = core->memory;
    const std::uint32_t component = call(0x0036B180, {0, 96, 0, 0});
    EXPECT_EQ(call(0x00230240, {component}), component);
    EXPECT_EQ(rd(component), 0x004DBA20u);
    EXPECT_EQ(rd(component + 4), kLive);
    EXPECT_EQ(rd(component + 8), 0x0055A840u);
    EXPECT_EQ(std::bit_cast<float>(rd(component + 56)), 1.0f);
    EXPECT_EQ(rd(component + 44), 0xFFFFFFFFu);
    // Destroyed without an owner: the base destructor still runs.
    m.write(component + 48, 4, 0);
    EXPECT_EQ(call(0x003EA5B0, {component, 0}), component);
    EXPECT_EQ(rd(component + 4), 0u);
    EXPECT_EQ(rd(component + 12), 0xF0FFFFF0u);
    // With an owner: the owner's link goes too, and the block with flags 1.
    call(0x003EA630, {component});
    const std::uint32_t owner = 0x01D30000;
    m.write(owner + 88, 4, component);
    m.write(component + 48, 4, owner);
    call(0x0016F550, {component, 1});
    EXPECT_EQ(rd(owner + 88), 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(component));

    // The human component's word reaches the owner's record only in a
    // network game.
    const std::uint32_t human = 0x01D40100;
    const std::uint32_t record = 0x01D48000;
    m.write(human + 13700, 4, record);
    m.write(0x00680000 + 48, 4, human);
    m.write(0x005721C8, 1, 0);
    call(0x0016F490, {0x00680000, 0x12345});
    EXPECT_EQ(rd(0x00680000 + 84), 0x12345u);
    EXPECT_EQ(rd(record + 48, 2), 0u);
    m.write(0x005721C8, 1, 1);
    call(0x0016F490, {0x00680000, 0x12345});
    EXPECT_EQ(rd(record + 48, 2), 0x2345u);
}

}  // namespace lan_net_objects_test
