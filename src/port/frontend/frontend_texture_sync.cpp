/*
 * Compares the slots already installed with the decoded pictures and calls back only for the
 * differences. Removal runs before installation, and the record of installed slots changes along
 * with the callbacks, so it must be reset when the renderer is replaced without a reinstall. A
 * slot is known by its number alone: another picture under an installed number is not installed
 * again.
 */
#include "frontend_texture_sync.h"

namespace tovik {

void FrontendTextureSync::sync(const std::map<std::int32_t, Texture>& pictures, const GuiDrawList& list,
                               const Install& install, const Remove& remove) {
    // Both sides are ordered by slot: one walk finds the installed slots the
    // table no longer holds and the pictures not yet installed. The draw list
    // is only looked at when something may go.
    bool stale = false;
    bool fresh = false;
    auto picture = pictures.begin();
    // With 16 and 18 installed and pictures 16 and 17, slot 16 matches, 17 is passed over as
    // fresh, and 18 finds no picture and is stale. The walk needs picture numbers from zero up,
    // since a negative one would sort first in the map but last among the unsigned slots.
    for (const std::uint32_t slot : uploaded_) {
        while (picture != pictures.end() && static_cast<std::uint32_t>(picture->first) < slot) {
            fresh = true;
            ++picture;
        }
        if (picture == pictures.end() || static_cast<std::uint32_t>(picture->first) != slot) {
            stale = true;
        } else {
            ++picture;
        }
    }
    // Pictures beyond the last installed slot were never reached by the walk, as on the first
    // sync, when nothing is installed.
    if (picture != pictures.end()) fresh = true;
    if (stale) {
        used_.clear();
        for (const GuiBatch& batch : list.batches) used_.insert(batch.slot);
        for (auto it = uploaded_.begin(); it != uploaded_.end();) {
            const std::uint32_t slot = *it;
            // A slot still sampled by a batch stays recorded, so the next sync finds it stale
            // again and retries the removal.
            if (pictures.count(static_cast<std::int32_t>(slot)) || used_.count(slot)) {
                ++it;
                continue;
            }
            if (remove) remove(slot);
            it = uploaded_.erase(it);
        }
    }
    if (!fresh) return;
    for (const auto& [number, texture] : pictures) {
        const auto slot = static_cast<std::uint32_t>(number);
        // The insert is both test and record: it fails for a slot already installed, which is then
        // skipped.
        if (!uploaded_.insert(slot).second) continue;
        if (install) install(slot, texture);
    }
}

void FrontendTextures::sync(const std::map<std::int32_t, Texture>& pictures,
                            const std::map<std::int32_t, Texture>& decorators, const GuiDrawList& list,
                            const Install& install, const Remove& remove) {
    pictures_.sync(pictures, list, install, remove);
    decorators_.sync(decorators, list, install, remove);
}

// Leaves the records unchanged. A slot kept only for a batch has no picture in its table any more,
// so it is not installed again.
void FrontendTextures::reinstall(const std::map<std::int32_t, Texture>& pictures,
                                 const std::map<std::int32_t, Texture>& decorators, const Install& install) const {
    if (!install) return;
    const auto again = [&install](const FrontendTextureSync& table, const std::map<std::int32_t, Texture>& owner) {
        for (const auto& [number, texture] : owner)
            if (table.uploaded().count(static_cast<std::uint32_t>(number)))
                install(static_cast<std::uint32_t>(number), texture);
    };
    again(pictures_, pictures);
    again(decorators_, decorators);
}

}  // namespace tovik
