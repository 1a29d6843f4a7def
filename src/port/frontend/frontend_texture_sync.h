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

}  // namespace tovik
