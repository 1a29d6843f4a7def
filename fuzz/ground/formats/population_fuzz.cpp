// Feeds arbitrary bytes to the population loader, and to each optional
// section reader at any version and count. Every outcome must be a population
// or a std::runtime_error; anything else (a crash, a read outside the input,
// another exception type) is a fault.

#include "population.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace {

using tovik::Population;

void query_everything(const Population& population, std::span<const std::uint8_t> bytes) {
    for (const auto& section : population.sections) {
        try {
            (void)tovik::population_section_payload(bytes, section);
        } catch (const std::runtime_error&) {
        }
    }
    for (std::size_t i = 0; i < population.npcs.size(); ++i) {
        try {
            (void)tovik::npc_spawn_matrix(tovik::resolve_npc_spawn(population, i));
        } catch (const std::runtime_error&) {
        }
    }
    for (const auto& node : population.nodes) {
        try {
            (void)tovik::node_yaw(node);
        } catch (const std::runtime_error&) {
        }
    }
    for (const auto& box : population.hotboxes) {
        (void)tovik::hotbox_has_all_ones_association(box);
    }
}

std::uint32_t word_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Selector byte, version byte, count word, then the payload.
void read_one_section(std::span<const std::uint8_t> input) {
    if (input.size() < 6) {
        return;
    }
    const std::uint8_t selector = input[0];
    const std::uint32_t version = 50u + input[1] % 24u;
    const std::uint32_t count = word_at(input.data() + 2);
    const auto payload = input.subspan(6);
    switch (selector % 13) {
        case 0: (void)tovik::read_inv_section(payload, version, count); break;
        case 1: (void)tovik::read_dir_section(payload, version, count); break;
        case 2: (void)tovik::read_env_section(payload, version, count); break;
        case 3: (void)tovik::read_pnt_section(payload, version, count); break;
        case 4: (void)tovik::read_gen_section(payload, version, count); break;
        case 5: (void)tovik::read_cam_section(payload, count); break;
        case 6: (void)tovik::read_fir_section(payload, count); break;
        case 7: (void)tovik::read_bug_section(payload, count); break;
        case 8: (void)tovik::read_nil_section(payload, version, count); break;
        case 9: (void)tovik::read_nie_section(payload, version, count); break;
        case 10: (void)tovik::read_nis_section(payload, version, count); break;
        case 11: (void)tovik::read_box_section(payload, version, count); break;
        default: (void)tovik::read_snd_section(payload, version, count); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const Population population = tovik::load_population(bytes);
        query_everything(population, bytes);
    } catch (const std::runtime_error&) {
    }
    // The optional readers see payloads the loader would never hand them
    // (other versions, any count): they must hold as well.
    try {
        read_one_section(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
