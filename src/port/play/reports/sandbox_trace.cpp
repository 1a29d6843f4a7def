/*
 * Streams a run's trace into a JSON file while the run goes on. Opening writes the head and leaves
 * the "frames" array open, each record appends one object to it, and the destructor writes the
 * closing brackets. Releasing the stream hands that closing duty to the new owner, so the file is
 * complete JSON only once one of the two has closed it. A null `out_` means there is nothing left
 * to write to, and `written_` tells whether a record needs a comma before it.
 */
#include "sandbox_trace.h"

#include <cerrno>
#include <iostream>
#include <ostream>

#include "file_operations.h"

namespace tovik::play {
namespace {

// A JSON string: the level names are plain, but quotes and backslashes are
// escaped so the file stays valid whatever the name.
std::string trace_json_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') quoted += '\\';
        // Control characters are dropped, not escaped, since JSON forbids them raw in a string.
        // The unsigned cast matters where char is signed: bytes of 0x80 and above, as in UTF-8
        // names, would otherwise count as negative and be dropped too.
        if (static_cast<unsigned char>(ch) < 0x20) continue;
        quoted += ch;
    }
    return quoted + "\"";
}

void write_trace_triple(std::ostream& out, const std::array<float, 3>& v) {
    out << '[' << v[0] << ',' << v[1] << ',' << v[2] << ']';
}

}  // namespace

std::unique_ptr<SandboxTrace> SandboxTrace::open(const std::filesystem::path& folder,
                                                 const SandboxTraceHead& head) {
    return open(folder, head, std::cerr);
}

std::unique_ptr<SandboxTrace> SandboxTrace::open(const std::filesystem::path& folder,
                                                 const SandboxTraceHead& head,
                                                 std::ostream& report) {
    auto trace = std::make_unique<SandboxTrace>();
    const std::filesystem::path path = folder / "trace.json";
    // Cleared first so that a nonzero value after a failed open comes from this attempt and not
    // from an earlier call.
    errno = 0;
    // Binary, so the trace holds the same bytes on every system (a text stream
    // would end Windows' lines with CR LF).
    trace->out_ =
        std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!*trace->out_) {
        // Copied at once, because the calls that follow may overwrite errno.
        const int cause = errno;
        trace->out_.reset();
        report << "Output (port-only): " << file_failure("cannot open", path, cause)
               << ": the run goes on without its trace\n";
        return nullptr;
    }
    std::ostream& out = *trace->out_;
    // Nine significant digits are enough to read a float back exactly. The setting stays on the
    // stream, so it covers the records as well.
    out.precision(9);
    out << "{\"mission\":" << trace_json_string(head.mission) << ",\"objects\":" << head.objects
        << ",\"textured\":" << (head.textured ? "true" : "false")
        << ",\"textures_missing\":" << head.textures_missing
        << ",\"materials_untextured\":" << head.materials_untextured << ",\"start\":";
    write_trace_triple(out, head.start);
    out << ",\"yaw\":" << head.yaw;
    if (head.activate_all_npcs) out << ",\"diagnostic_activate_all\":" << *head.activate_all_npcs;
    out << ",\"frames\":[";
    // Pushes the head out of the stream's buffer before the first step is recorded.
    out.flush();
    return trace;
}

void SandboxTrace::record(const SandboxTraceRecord& r) {
    // After a release this does nothing, so a late record cannot write through a stream the trace
    // no longer owns.
    if (!out_) return;
    std::ostream& out = *out_;
    // The comma goes before each record but the first, so the array never ends in a trailing
    // comma.
    if (written_) out << ',';
    out << "{\"frame\":" << r.frame << ",\"root\":";
    write_trace_triple(out, r.root);
    out << ",\"heading\":" << r.heading << ",\"speed\":" << r.speed << ",\"turn\":" << r.turn
        << ",\"quick_turn\":" << (r.quick_turn ? "true" : "false")
        << ",\"found_ledge\":" << r.found_ledge << ",\"ledge_slot\":" << r.ledge_slot
        << ",\"mode\":" << r.mode << ",\"flags3204\":" << r.flags3204
        << ",\"turn_pose\":" << r.turn_pose << ",\"physical_mode\":" << r.physical_mode
        << ",\"pad_selector\":" << r.pad_selector << ",\"crouch_camera\":" << r.crouch_camera
        << ",\"component\":";
    write_trace_triple(out, r.component);
    out << ",\"shadow_slots\":" << r.shadow_slots << ",\"shadow_receivers\":" << r.shadow_receivers;
    // From here on a key is written only when its value is there, so a reader of the trace must
    // accept records without it.
    if (r.camera) {
        out << ",\"camera\":";
        write_trace_triple(out, r.camera->position);
        out << ",\"camera_forward\":";
        write_trace_triple(out, r.camera->forward);
        out << ",\"camera_boom\":";
        write_trace_triple(out, r.camera->boom);
        out << ",\"half_fov\":" << r.camera->half_fov;
    }
    // The physical position depends on `dt`: without a dt neither `physical` nor `physical_set` is
    // written, whatever they hold.
    if (r.dt) {
        out << ",\"dt\":" << *r.dt << ",\"physical\":";
        write_trace_triple(out, r.physical);
        out << ",\"physical_set\":" << (r.physical_set ? "true" : "false");
    }
    if (r.object_action) {
        out << ",\"object_action\":{\"rejected\":" << (r.object_action->rejected ? "true" : "false")
            << ",\"motion\":" << trace_json_string(r.object_action->motion) << '}';
    }
    if (r.feet) {
        out << ",\"feet\":[";
        for (std::size_t i = 0; i < r.feet->size(); ++i) out << (i == 0 ? "" : ",") << (*r.feet)[i];
        out << ']';
    }
    if (r.npcs) {
        out << ",\"npcs\":[";
        for (std::size_t i = 0; i < r.npcs->size(); ++i) {
            const NpcTraceEntry& npc = (*r.npcs)[i];
            out << (i == 0 ? "[" : ",[") << npc.object_id << ',' << npc.position[0] << ','
                << npc.position[1] << ',' << npc.position[2];
            // Entries are plain arrays, so the order of the values is the format. A short entry
            // has four values, such as [7,1,2,3] for ID 7 at (1, 2, 3), and a detailed one appends
            // its further values after them.
            if (npc.detailed) {
                for (const std::int32_t word : npc.ai_words) out << ',' << word;
                out << ',' << npc.travel_speed << ',' << npc.burst_fired;
                for (const std::uint32_t word : npc.actor_words) out << ',' << word;
            }
            out << ']';
        }
        out << ']';
    }
    // Here an empty list leaves the key out, unlike the NPC list, where an empty list still writes
    // an empty array.
    if (!r.pathed.empty()) {
        out << ",\"pathed\":[";
        for (std::size_t i = 0; i < r.pathed.size(); ++i) {
            const std::array<float, 3>& at = r.pathed[i].position;
            out << (i == 0 ? "[" : ",[") << r.pathed[i].id << ',' << at[0] << ',' << at[1] << ','
                << at[2] << ']';
        }
        out << ']';
    }
    out << '}';
    written_ = true;
}

SandboxTrace::~SandboxTrace() {
    // A released stream is closed by its new owner, and a second set of brackets would break the
    // JSON.
    if (!out_) return;
    *out_ << "]}\n";
    out_->flush();
}

std::unique_ptr<std::ostream> SandboxTrace::release() {
    // The move leaves `out_` null, which is what stops later records and the destructor's closing.
    // The array and the object are still open in the stream that is handed over.
    return std::move(out_);
}

}  // namespace tovik::play
