/*
 * Checks that a texture sync brings a renderer's slots in line with the picture table while
 * keeping those a draw list still uses. Renderer stands in for the real one by writing each
 * install and removal down as text, so the tests compare both the calls and their order.
 */
#include "frontend_texture_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend_texture_sync_test {

struct Renderer {
    std::vector<std::string> calls;
    tovik::FrontendTextureSync::Install install() {
        return [this](std::uint32_t slot, const tovik::Texture& picture) {
            // The width serves as the picture's identity: slot 0x8000 with picture(1) reads "set
            // 32768 1".
            calls.push_back("set " + std::to_string(slot) + " " + std::to_string(picture.width));
        };
    }
    tovik::FrontendTextureSync::Remove remove() {
        return [this](std::uint32_t slot) { calls.push_back("remove " + std::to_string(slot)); };
    }
};

tovik::Texture picture(std::uint32_t width) {
    tovik::Texture t;
    t.width = width;
    return t;
}

TEST(FrontendTextureSync, InstallsOnceAndRemovesWhatNothingDraws) {
    Renderer r;
    tovik::FrontendTextureSync sync;
    std::map<std::int32_t, tovik::Texture> pictures = {{0x8000, picture(1)}, {0x8002, picture(3)}};
    tovik::GuiDrawList list;
    sync.sync(pictures, list, r.install(), r.remove());
    sync.sync(pictures, list, r.install(), r.remove());  // nothing new
    EXPECT_EQ(r.calls, (std::vector<std::string>{"set 32768 1", "set 32770 3"}));

    // 0x8000 leaves the table while the list still draws it; 0x8002 leaves
    // unused; 0x8001 arrives between them.
    r.calls.clear();
    tovik::GuiBatch batch = tovik::default_gui_batch();
    batch.slot = 0x8000;
    list.batches.push_back(batch);
    pictures = {{0x8001, picture(2)}};
    sync.sync(pictures, list, r.install(), r.remove());
    // Removals come before installs. 0x8000 is not removed, because the batch in the list still
    // names it.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"remove 32770", "set 32769 2"}));
    EXPECT_EQ(sync.uploaded(), (std::set<std::uint32_t>{0x8000, 0x8001}));
    r.calls.clear();
    list.batches.clear();
    sync.sync(pictures, list, r.install(), r.remove());
    // With the batch gone, nothing holds 0x8000 any longer.
    EXPECT_EQ(r.calls, std::vector<std::string>{"remove 32768"});

    // A new renderer gets everything again; no renderer only keeps the account.
    r.calls.clear();
    // Forgets the uploads without calling remove, so the next sync installs 0x8001 again.
    sync.reset();
    sync.sync(pictures, list, r.install(), r.remove());
    EXPECT_EQ(r.calls, std::vector<std::string>{"set 32769 2"});
    tovik::FrontendTextureSync hidden;
    hidden.sync(pictures, list, {}, {});
    EXPECT_EQ(hidden.uploaded(), std::set<std::uint32_t>{0x8001});
}

}  // namespace frontend_texture_sync_test
