#pragma once
// Keeps the GUI renderers' textures in step with the pictures the front end
// decoded: a picture is installed once when it enters the table and removed
// once it has left the table and no batch of the draw list samples it. A
// frame without new pictures costs one pass over the table and the list.

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "gui_draw_list.h"
#include "tdx_texture.h"

namespace tovik {

class FrontendTextureSync {
public:
    using Install = std::function<void(std::uint32_t slot, const Texture& picture)>;
    using Remove = std::function<void(std::uint32_t slot)>;

    // Forgets what was installed: the next sync installs every picture again
    // (a new renderer starts empty).
    void reset() { uploaded_.clear(); }
    void sync(const std::map<std::int32_t, Texture>& pictures, const GuiDrawList& list, const Install& install,
              const Remove& remove);
    const std::set<std::uint32_t>& uploaded() const { return uploaded_; }

private:
    std::set<std::uint32_t> uploaded_;
    std::set<std::uint32_t> used_;  // kept for its storage between frames
};

// Both texture tables the front end draws from: the disc's decoded pictures
// (0x8000 up) and the decorator assets' textures (16 up), which decorator
// screens such as the LAN lobby bind. The two ranges never meet, so each
// table is kept in step on its own and neither removes the other's slots.
class FrontendTextures {
public:
    using Install = FrontendTextureSync::Install;
    using Remove = FrontendTextureSync::Remove;

    void reset() {
        pictures_.reset();
        decorators_.reset();
    }
    void sync(const std::map<std::int32_t, Texture>& pictures, const std::map<std::int32_t, Texture>& decorators,
              const GuiDrawList& list, const Install& install, const Remove& remove);
    // Installs what either table has installed now into a new renderer (a
    // device loss's rebuild), pictures first.
    void reinstall(const std::map<std::int32_t, Texture>& pictures,
                   const std::map<std::int32_t, Texture>& decorators, const Install& install) const;
    bool installed(std::uint32_t slot) const {
        return pictures_.uploaded().count(slot) != 0 || decorators_.uploaded().count(slot) != 0;
    }

private:
    FrontendTextureSync pictures_;
    FrontendTextureSync decorators_;
};

}  // namespace tovik
