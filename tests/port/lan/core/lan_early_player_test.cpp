// Another console's player whose creation message reaches a console during
// its level load, before its session is live, waits in the NetMap as a
// queued creation. The level's network setup creates it on either role, so
// that the journal holds the human for the play's first frame: a host that
// left it queued never showed a joiner that went live before it (nothing
// holds a joiner back until the host's session is live).

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lan_early_player_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;

constexpr std::uint32_t kBody = 0x00645000;
constexpr std::uint32_t kSessionLive = 0x005721D0;
constexpr std::uint32_t kReceiveCompactAppearance = 0x002C7810;

// The engine's session routines, which the setup runs, do nothing here.
std::uint32_t early_player_quiet(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0;
}

// The play's level-start callbacks: the network level load has nothing of
// its own to register.
class EarlyPlayerLevel final : public LevelLoadHost {
public:
    explicit EarlyPlayerLevel(LanNetCore& core) : core_(core) {}
    std::uint32_t call(LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> args) override {
        return address == 0x001350E0 ? 0 : core_.call(m, address, args);
    }

private:
    LanNetCore& core_;
};

struct Role {
    const char* name;
    bool host;
    std::uint16_t local;   // this console's client slot
    std::uint32_t sender;  // the client whose player arrives
    std::uint32_t key;     // its player's key
};

class EarlyPlayer : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void make(const Role& role) {
        library.local_index = role.local;
        build_with(lan::lan_translated_routines(), role.host);
        auto& m = core->memory;
        m.write(0x00494178, 4, role.local);
        for (const char* routine :
             {"cHNE_StartUpdateThread", "tovik::lan::session_begin", "tovik::lan::network_update",
              "tovik::lan::announce_to_connected_clients"})
            core->bind_routine(routine, early_player_quiet);
        // Both consoles are in the game.
        m.write(0x0055C780, 1, 2);
        m.write(0x0055C781, 1, 2);
        level = std::make_unique<EarlyPlayerLevel>(*core);
    }
    // The creation message of `key`'s player (NetCreateCompactAppearanceMsg)
    // from `sender`, through the core's receive routine.
    void receive_player(std::uint32_t sender, std::uint32_t key) {
        auto& m = core->memory;
        for (std::uint32_t i = 0; i < 1072; i += 4) m.write(kBody + i, 4, 0);
        m.write(kBody + 4, 4, key);
        const float position[] = {-7.0f, 2.0f, 0.0f};
        for (std::uint32_t i = 0; i < 3; ++i)
            m.write(kBody + 20 + 4 * i, 4, std::bit_cast<std::uint32_t>(position[i]));
        m.write(kBody + 32, 4, 100);
        for (std::uint32_t i = 0; i < 6; ++i) m.write(kBody + 36 + 2 * i, 2, 0xFFFF);
        const std::uint32_t args[] = {0, 0, sender, kBody};
        core->call(m, kReceiveCompactAppearance, args);
    }
    std::vector<std::uint32_t> created_keys() const {
        std::vector<std::uint32_t> keys;
        for (const tovik::lan::RemoteHumanLifecycle& event : core->journal().remote_records)
            if (event.kind == 0) keys.push_back(event.human.key);
        return keys;
    }
    std::unique_ptr<EarlyPlayerLevel> level;
};

const Role kRoles[] = {
    {"the host, a joiner's player", true, 0, 1, 0x02000001},
    {"a joiner, the host's player", false, 1, 0, 0x01000001},
};

TEST_F(EarlyPlayer, APlayerThatArrivedDuringTheLoadIsCreatedByTheSetup) {
    for (const Role& role : kRoles) {
        SCOPED_TRACE(role.name);
        make(role);
        core->level_network().begin_level_network_load(nullptr);
        ASSERT_EQ(core->memory.read(kSessionLive, 1), 0u);
        receive_player(role.sender, role.key);
        // Not live yet: the creation waits, and no human exists.
        EXPECT_TRUE(core->humans().remote_humans.empty());
        EXPECT_TRUE(created_keys().empty());
        core->level_network().run_level_network_setup(*level);
        EXPECT_EQ(core->memory.read(kSessionLive, 1), 1u);
        ASSERT_EQ(core->humans().remote_humans.size(), 1u);
        EXPECT_EQ(core->humans().remote_humans[0].key, role.key);
        EXPECT_EQ(created_keys(), std::vector<std::uint32_t>{role.key});
        // Live now: the next creation is made at once, the queue stays empty.
        receive_player(role.sender, role.key + 1);
        EXPECT_EQ(created_keys(), (std::vector<std::uint32_t>{role.key, role.key + 1}));
        // The play's first frame takes it for its activation.
        const auto journal = core->journal().take_remote_human_lifecycle();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal[0].kind, 0u);
        EXPECT_EQ(journal[0].human.key, role.key);
    }
}

}  // namespace lan_early_player_test
