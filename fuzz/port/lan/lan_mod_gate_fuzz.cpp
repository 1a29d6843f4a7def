// The host's mod gate admitting a joiner with any join data under every
// policy: it never throws, and a refusal always ends with its policy's sentence.

#include "lan_mod_gate.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto policy = static_cast<tovik::lan::LanModPolicy>(data[0] % 6);
    tovik::online::ModReport host;
    host.kind = 2;
    host.gameplay_fingerprint = std::string(64, 'a');
    // The log line's verdict is what the admission answers: an accepted line
    // beside a refusal (or the other way round) would show a refused joiner's
    // line as an admission, or hide a refusal from the host's screen.
    int accepted_lines = 0;
    int refused_lines = 0;
    tovik::lan::LanModGate gate(
        policy, [host] { return host; },
        [&](const std::string& line, tovik::lan::LanModVerdict verdict) {
            if (line.empty()) {
                __builtin_trap();
            }
            ++(verdict == tovik::lan::LanModVerdict::accepted ? accepted_lines : refused_lines);
        });
    const auto refusal = gate.admit({0x0A000005u, 47525}, "fuzz",
                                    std::span<const unsigned char>(data + 1, size - 1));
    if (refusal ? accepted_lines != 0 : refused_lines != 0) {
        __builtin_trap();
    }
    if (refusal) {
        const std::string ending = std::string(tovik::lan::lan_mod_policy_text(policy)) + ".";
        if (refusal->size() < ending.size() ||
            refusal->compare(refusal->size() - ending.size(), ending.size(), ending) != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
