#pragma once
// The graph manifest text: the motion list and clip headers it starts from,
// and the text written after all 17 graph builders ran.

#include "graph_collector.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::derived {

// Parses a motion list; fails with a one-sentence error on anything else.
SkasMotionList parse_skas(std::span<const std::uint8_t> bytes);

// Decodes the first 20 bytes of a clip archive member.
ClipInfo read_clip_header(std::string_view member_name, std::span<const std::uint8_t> header);

// Where a manifest came from: the supported disc's expected digests and the
// digest of the motion list as read.
struct ManifestProvenance {
    std::string image_digest;
    std::string executable_digest;
    std::string motion_list_digest;
};

// Runs the 17 builders of the image over the clips and motion list and
// returns the manifest text with line feeds.
std::string graph_manifest_text(const ElfImage& image, const SkasMotionList& motions,
                                const std::vector<ClipInfo>& clips,
                                const ManifestProvenance& provenance,
                                std::string_view source_member);

// The graph of a manifest: the motion list's and the clips' leaves bound, then
// the 17 builders of the image run over them.
GraphCollector collect_graph(const ElfImage& image, const SkasMotionList& motions,
                             const std::vector<ClipInfo>& clips);

// The manifest text of a collected graph, with line feeds. A graph bound
// from the clips alone (a made-up disc has no builders to run) is written
// the same way.
std::string graph_manifest_text(const GraphCollector& graph, const SkasMotionList& motions,
                                const ManifestProvenance& provenance,
                                std::string_view source_member);

}  // namespace tovik::derived
