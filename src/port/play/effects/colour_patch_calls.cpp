/*
 * Drains the queued colour patch calls in order and carries each one through to the scene's vertex
 * colours. A call is checked, compared with the model's current bit and toggled on the model's
 * copies. The changed vertices this yields drive the local colour sync, the terrain relight, the
 * mesh writes and the uploads. They are sorted and made unique first, because the writes go out as
 * runs of neighbouring indices. The bits stored by one call decide whether a later call changes
 * anything.
 */
#include "colour_patch_calls.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::string_view kRoutine = "003767e0: ";

template <typename T>
T& part_of(T* part, std::string_view what) {
    if (part == nullptr) {
        throw std::runtime_error(std::string(kRoutine) + "colour patch calls without the " +
                                 std::string(what));
    }
    return *part;
}

std::string hex(std::uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

}  // namespace

void apply_colour_patch_calls(PlayColourPatches& patches, const MeshVertexUpdater* updater,
                              std::string_view label) {
    // The queue is taken before the checks, so a call that raises is not retried next time, and
    // calls queued by the updater or the printer wait for the next application.
    const std::vector<PendingPatchCall> calls = std::move(patches.pending);
    patches.pending.clear();
    if (calls.empty()) return;
    // Checked only after the empty test, so a session with nothing queued may leave these pointers
    // null.
    std::vector<ColourPatchModel>& models = part_of(patches.models, "registered models");
    SceneVertexColours& scene = part_of(patches.scene, "scene colours");
    Mesh& mesh = part_of(patches.mesh, "scene mesh");
    const auto print = [&patches](const std::string& text) {
        if (patches.print) {
            patches.print(text);
        } else {
            std::cout << text << std::flush;
        }
    };

    std::vector<std::uint32_t> changed;
    for (const PendingPatchCall& call : calls) {
        if (call.model == 0 || call.model > models.size()) {
            throw std::runtime_error(std::string(kRoutine) +
                                     "a patch call for an unregistered model");
        }
        // Numbers start at 1: with three models, 3 picks models[2], while 0 and 4 have already
        // raised.
        ColourPatchModel& model = models[call.model - 1];
        if (call.set >= model.patch_set_count) {
            throw std::runtime_error(std::string(kRoutine) + "patch set " +
                                     std::to_string(call.set) + " past model " + model.name +
                                     "'s table");
        }
        const bool on = call.on != 0;
        std::string line = "Colour patch (003767e0) " + std::string(label) + ": light 0x" +
                           hex(call.light) + " model " + model.name + " set " +
                           std::to_string(call.set) + (on ? " on" : " off");
        const bool bit = (model.patch_bits >> (call.set % 32) & 1u) != 0;  // as the toggle reads it
        // A call that would not change the bit ends here, leaving colours, terrain flags and
        // counters as they were.
        if (bit == on) {
            print(line + ": no change (bit already " + (on ? "set" : "clear") + ")\n");
            continue;
        }

        changed.clear();
        std::uint32_t bits = model.patch_bits;
        for (const std::uint64_t copy : model.copies) {
            // A copy is the index of its set 0 record: copy 40 with set 3 gives record 43.
            const std::uint64_t record = copy + call.set;
            if (record >= scene.patch_sets.size() || record >= scene.patch_set_patches.size()) {
                throw std::runtime_error(std::string(kRoutine) + "patch-set record " +
                                         std::to_string(record) + " of model " + model.name +
                                         " outside the scene's " +
                                         std::to_string(scene.patch_sets.size()));
            }
            // Each copy's toggle starts from the model's old bits; with the new bits carried over,
            // the second copy would look already switched.
            bits = model.patch_bits;
            toggle_colour_patch(bits, scene.patch_set_patches[record], call.set, on,
                                scene.colour_bytes, &changed);
        }
        model.patch_bits = bits;

        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        const std::uint64_t synchronised =
            copy_changed_colours(changed, scene.colour_bytes, scene.local_colours);
        // One changed colour is enough to clear the flags of all the terrain batches.
        if (!changed.empty() && patches.relight != nullptr) {
            for (TerrainRelightState& state : *patches.relight) state.flags = 0;
        }

        std::uint64_t written = 0;
        // Groups consecutive indices: changed 4, 5, 6, 9 becomes (4, 3) and (9, 1), one write and
        // one upload for each run.
        for (std::size_t i = 0; i < changed.size();) {
            std::size_t j = i + 1;
            while (j < changed.size() && changed[j] == changed[j - 1] + 1) ++j;
            const std::uint32_t first = changed[i];
            const auto count = static_cast<std::uint32_t>(j - i);
            written += write_scene_vertex_colours(scene, mesh, first, count);
            if (updater != nullptr && *updater) (*updater)(first, count);
            i = j;
        }

        ++scene.patch_calls_applied;
        scene.colours_changed += changed.size();
        print(line + ": " + std::to_string(changed.size()) + " vertex colours changed over " +
              std::to_string(model.copies.size()) + " copies (" + std::to_string(written) +
              " written, the rest relit by the terrain light pass; " +
              std::to_string(synchronised) + " local colours synchronized), bits 0x" +
              hex(model.patch_bits) + "\n");
    }
}

}  // namespace tovik
