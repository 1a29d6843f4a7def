// Any bytes as a PAR text: the parse either reads a definition, declines a
// later version, or raises its own "particle definition" error; it never
// writes outside the record. A definition that reads is finished too.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "par_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tovik::particle::ParticleDefinition record;
    record.bytes.fill(0xA5);
    std::string texture;
    try {
        if (tovik::particle::parse_par(text, record, texture)) {
            tovik::particle::finish_par_definition(record);
            (void)tovik::particle::read_definition_name(record, 0x170);
        }
    } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()).rfind("particle definition: unhosted ", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
