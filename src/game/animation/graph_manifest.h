#pragma once
// Reader of the animation graph manifest: the text file that the derived-data
// step writes once per animation set, listing the blend-graph nodes, the named
// roots characters enter the graph through and the digests tying the file to
// the disc it was built from. The reader accepts exactly the writer's grammar,
// bounds every count and hands the node list to AnimationGraph, whose own
// checks then apply. Every failure is a std::runtime_error beginning
// "Animation graph manifest: " (graph checks propagate unchanged).

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "animation_graph.h"

namespace tovik {

struct GraphManifestRoot {
    std::string name;
    std::uint64_t node = 0;
    std::uint32_t unresolved = 0;
    std::uint32_t group = 0xFFFFFFFFu;  // all ones: no motion group
};

struct AnimationGraphManifest {
    AnimationGraph graph;
    std::string source;
    std::array<std::string, 3> provenance;
    float default_crossfade = 0.0f;
    std::vector<std::uint32_t> anchors;
    std::uint64_t builders_declared = 0;
    std::uint64_t builders_completed = 0;
    std::uint64_t channel_count = 0;
    std::uint64_t selector_count = 0;
    std::vector<GraphManifestRoot> roots;

    const GraphManifestRoot& root(std::string_view name) const;
};

inline constexpr std::size_t kGraphManifestMaxBytes = 16u * 1024u * 1024u;

AnimationGraphManifest parse_graph_manifest(std::istream& input);
AnimationGraphManifest parse_graph_manifest_text(std::string_view text);
AnimationGraphManifest load_graph_manifest(const std::filesystem::path& path);

}  // namespace tovik
