#include "gui_decor.h"

#include <stdexcept>

namespace tovik {

void GuiDecor::draw_decorated(GuiDrawList&, IeDrawState*, const gui::Widget&) {
    throw std::runtime_error(
        "gui decor: the decorator bridge cannot draw decorated widgets yet (its element "
        "animation is not built).");
}

}  // namespace tovik
