/*
 * Recycles the arrays of finished batches: commit_batches parks them in spare and pop_batch hands
 * their storage out again, last in first out, while the remaining fields start from defaults.
 */
#include "gui_draw_list.h"

#include <utility>

namespace tovik {

void GuiDrawList::commit_batches() {
    for (GuiBatch& batch : batches) spare.push_back(std::move(batch));
    batches.clear();
}

GuiBatch default_gui_batch() {
    GuiBatch batch;
    batch.flush = kGuiSpriteFlush;
    batch.matrix = kGuiIdentity;
    return batch;
}

GuiBatch GuiDrawList::pop_batch() {
    GuiBatch batch = default_gui_batch();
    if (!spare.empty()) {
        GuiBatch used = std::move(spare.back());
        spare.pop_back();
        batch.strips = std::move(used.strips);
        batch.vertices = std::move(used.vertices);
        batch.indices = std::move(used.indices);
        batch.extra_vertices = std::move(used.extra_vertices);
        // The arrays still hold the old batch's contents; clear empties them but keeps their
        // capacity.
        batch.strips.clear();
        batch.vertices.clear();
        batch.indices.clear();
        batch.extra_vertices.clear();
    }
    return batch;
}

}  // namespace tovik
