/*
 * Runs the session's disc-backed slots twice: once with no services, where loads and lookups must
 * fail with an exact error text, and once with lambdas standing in for the disc. Both tests build
 * their session through the same fixture, which adds one string-pool entry and empties the message
 * queue. Both also write level-state entries straight into the agent's record with
 * profile_word_store and read them back through agent_ziri_unlock and agent_ziri_viewed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "string_pool.h"

namespace frontend_session_disc_slots_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::test::error_of;

// The one profile id these slots accept; 4095, one below it, is refused at the end of the second
// test.
constexpr std::uint32_t kAgent = 0x1000;

// The session is handed the address of boot, so boot is declared first and is destroyed after the
// session.
struct DisclessSession {
    tovik::ProfileAwards boot;
    std::unique_ptr<FrontendSession> session;
    explicit DisclessSession(FrontendServices services = {}) {
        tovik::StringPoolEntry entry;
        // Copies the five characters without a terminator; string_table_key(0) must still read
        // back exactly "KEY_A".
        std::copy_n("KEY_A", 5, entry.key.begin());
        boot.pool.entries.push_back(entry);
        services.boot = &boot;
        session = std::make_unique<FrontendSession>(std::move(services));
        // Drops anything noted during construction, so the tests compare only the notes of their
        // own calls.
        session->take_messages();
    }
};

TEST(FrontendDiscSlots, WithoutADiscEachSlotRefusesWithItsOwnRoutine) {
    DisclessSession s;
    FrontendSession& f = *s.session;
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    const Case cases[] = {
        {[&] { f.Skl_Load("MALE.SKEL"); }, "Front end 00402840: Skl_Load's MALE.SKEL without the disc is not hosted"},
        {[&] { f.weapon_record(-3); }, "Front end 00147840: the weapon record of item -3 without the disc is not hosted"},
        {[&] { f.weapon_model_preload(4); },
         "Front end 00145710: the weapon model preload of item 4 without the disc is not hosted"},
        {[&] { f.Loc_FindKey("S_X"); }, "Front end 003fe650: Loc_FindKey 'S_X' without the string table is not hosted"},
        {[&] { f.Loc_GetTextById(2); }, "Front end 003fdb80: Loc_GetTextById without the string table is not hosted"},
        {[&] { f.ziri_member_lookup(1, "A"); }, "Front end 0036d2a0: a member lookup outside ZIRI.HOG is not hosted"},
        {[&] { f.load_bitmap_texture(0, "T.TDX"); },
         "Front end 0036e4b0: a bitmap texture file 'T.TDX' without the front end's files is not hosted"},
        {[&] { f.load_bitmap_texture(1, "T.TDX"); },
         "Front end 00380a40: a bitmap texture outside ZIRI.HOG ('T.TDX') is not hosted"},
        {[&] { f.load_bitmap_texture(2, "T.TDX"); },
         "Front end 00380a40: a bitmap texture outside ZIRI.HOG ('T.TDX') is not hosted"},
        {[&] { f.release_bitmap_texture(0x8001); },
         "Front end 003813a0: a bitmap texture release without a texture table is not hosted"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error);
    EXPECT_FALSE(f.ziri_archive_present());
    EXPECT_FALSE(f.is_quip_playing("Q1"));
    EXPECT_EQ(f.string_table_key(0), "KEY_A");
    // A level-state count of -1 holds no entries.
    f.profile_word_store(kAgent, 0xD8, -1);
    // The low byte comes first, so this entry is level 4, values 3 and 2, viewed 1. It matches
    // both queries below exactly; only the count of -1 makes them answer 0.
    f.profile_word_store(kAgent, 0xDC, 0x01020304);
    EXPECT_EQ(f.agent_ziri_unlock(kAgent, 4, 3, 2), 0);
    EXPECT_EQ(f.agent_ziri_viewed(kAgent, 4, 3, 2), 0);
    EXPECT_TRUE(f.take_messages().empty());
}

TEST(FrontendDiscSlots, ServicesAnswerAndSkeletonsAreNotedOnce) {
    FrontendServices services;
    std::vector<std::string> files;
    services.frontend_file = [&](const std::string& name) {
        files.push_back(name);
        return std::vector<std::uint8_t>(12, 1);
    };
    services.ziri_find = [](const std::string& name) { return name == "M.TDX" ? 7 : -1; };
    services.string_id = [](const std::string& key) { return key == "S_X" ? 3 : -1; };
    services.string_text = [](std::int32_t id) -> std::optional<std::string> {
        if (id == 3) return "Ex";
        return std::nullopt;
    };
    DisclessSession s(std::move(services));
    FrontendSession& f = *s.session;
    EXPECT_EQ(f.Skl_Load("MALE.SKEL"), 12U);
    // The file is fetched again, as the two recorded names show, but the second load of the same
    // skeleton adds no note.
    EXPECT_EQ(f.load_skeleton_file("MALE.SKEL").size(), 12U);
    EXPECT_EQ(files.size(), 2U);
    EXPECT_EQ(f.take_messages(), std::vector<std::string>{"00402840 Skl_Load MALE.SKEL (12 bytes)"});
    EXPECT_TRUE(f.ziri_archive_present());
    EXPECT_EQ(f.ziri_member_lookup(1, "M.TDX"), 7);
    // The find service knows M.TDX, yet a first argument of 0 is still refused: having the service
    // does not widen which lookups are accepted.
    EXPECT_EQ(error_of([&] { f.ziri_member_lookup(0, "M.TDX"); }),
              "Front end 0036d2a0: a member lookup outside ZIRI.HOG is not hosted");
    EXPECT_EQ(f.Loc_FindKey("S_X"), 3);
    EXPECT_EQ(f.Loc_GetTextById(3), "Ex");
    // Entries of the level-state list: level, the two values, the viewed byte.
    f.profile_word_store(kAgent, 0xD8, 2);
    f.profile_word_store(kAgent, 0xDC, 0x00FE0204);  // level 4, values 2 and -2, not viewed
    f.profile_word_store(kAgent, 0xE0, 0x01030204);  // level 4, values 2 and 3, viewed
    EXPECT_EQ(f.agent_ziri_unlock(kAgent, 4, 2, -2), 1);
    EXPECT_EQ(f.agent_ziri_viewed(kAgent, 4, 2, -2), 0);
    EXPECT_EQ(f.agent_ziri_viewed(kAgent, 4, 2, 3), 1);
    // 254 and -2 share the byte 0xFE, but the stored byte is read as -2 and compared with the full
    // argument, so 254 finds nothing.
    EXPECT_EQ(f.agent_ziri_unlock(kAgent, 4, 2, 254), 0);  // signed bytes
    EXPECT_EQ(error_of([&] { f.agent_ziri_unlock(4095, 4, 2, 3); }), "Front end: profile 4095 is not the agent");
}

}  // namespace frontend_session_disc_slots_test
