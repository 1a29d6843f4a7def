#pragma once
// The decorator bridge between the GUI runtime's decorated widgets and their
// interface-element animations. The painter hands it the widgets that carry
// a decorator so that their animated element is drawn before the widget.

#include "gui_draw_list.h"

namespace tovik {

namespace gui {
struct Widget;
}

struct IeDrawState;

class GuiDecor {
public:
    // Draws the decorated widget's element. The element drawing of the
    // bridge is not built yet, so this raises "gui decor: the decorator
    // bridge cannot draw decorated widgets yet (its element animation is not
    // built)." rather than leaving the decorator out of the picture.
    void draw_decorated(GuiDrawList& list, IeDrawState* state, const gui::Widget& widget);
};

}  // namespace tovik
