// Peer message bodies fed to the engine library's update and system message
// handlers: the first byte picks the handler, the rest is the body. The
// library is started with one class of four fields and one live object, so
// bodies reach both the create and the apply paths. A handler must answer
// (bytes consumed, or its refusal: the door's PeerMessageRejected) without
// any other error or a crash.
//
// Making the memory image and starting the library cost far more than one
// handler's run, so one image serves a run of inputs and is made afresh
// after kInputsPerImage of them (and after any input that threw): an input
// starts from the objects the earlier inputs of its run left, as a peer's
// message finds those of the peer's earlier ones. A finding that does not
// come back alone is replayed with TOVIK_FUZZ_FRESH=1, which makes the
// image afresh for every input.

#include "hne_library.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

namespace lan = tovik::lan;
using tovik::LevelLoadMemory;

constexpr std::uint32_t kFrame = 0x00F00000;
constexpr std::uint32_t kBody = 0x00E10000;
constexpr std::uint32_t kScratch = 0x00E00000;

class FuzzHost final : public tovik::LevelLoadHost {
public:
    std::uint32_t next = 0x01C00000;
    std::uint32_t call(LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> a) override {
        if (lan::is_hne_library_routine(address)) return lan::hne_library_call(m, *this, address, a, kFrame - 0x400);
        if (address == 0x00125368) {
            const std::uint32_t block = next;
            next += ((a.empty() ? 0 : a[0]) + 15) & ~15u;
            return block;
        }
        // 0x2DED20 (find an object by name) answers "none", 0x2DEE30 picks
        // handle 7; sends, locks and reports succeed.
        if (address == 0x002DED20) return 0xFFFFFFFF;
        if (address == 0x002DEE30) return 7;
        return 0;
    }
};

void set_up(LevelLoadMemory& m, FuzzHost& h) {
    m.write(kScratch, 4, 1);
    m.write_string(0x0048C4CD, "1.32.0089");
    if (lan::hne_library_call(m, h, 0x002E94E0, {kScratch, kScratch + 0x40}, kFrame) != 0) std::abort();
    lan::hne_library_call(m, h, 0x002E51F0, {0, kScratch + 0x80}, kFrame);
    const std::uint32_t world = m.read(kScratch + 0x80, 4);
    m.write(world + 1024, 4, 0);
    m.write(world + 1092, 4, 4);
    for (std::uint32_t c = 0; c < 2; ++c) {
        const std::uint32_t r = lan::hne_library_call(m, h, 0x002DB270, {0, c}, kFrame);
        m.write(r + 6, 2, 100 * (c + 1));
        m.write(r + 8, 2, 4);
    }
    lan::hne_library_call(m, h, 0x002ED000, {}, kFrame);
    m.write(kScratch + 0xC4, 4, 1);
    const std::array<std::array<std::uint32_t, 3>, 4> fields{{{0, 4, 6}, {4, 2, 2}, {8, 1, 1}, {12, 8, 12}}};
    for (const auto& f : fields)
        lan::hne_library_call(m, h, 0x002ED028, {kScratch + 0x90, f[0], f[1], f[2], 1, kScratch + 0xC0}, kFrame);
    m.write_string(kScratch + 0x100, "Fuzz");
    lan::hne_library_call(m, h, 0x002ED280, {kScratch + 0x90, kScratch + 0x100, 20}, kFrame);
    lan::hne_library_call(m, h, 0x002E2480,
                          {kScratch + 0x94, 1, 0, 0, 0, 0, 0, 0, kScratch + 0x100, 0}, kFrame);
}

constexpr std::uint32_t kHandlers[] = {0x002E76D0, 0x002E7B60, 0x002E74E8, 0x002E7608,
                                       0x002E7670, 0x002E74C0};
constexpr unsigned kInputsPerImage = 256;

struct Image {
    LevelLoadMemory memory;
    FuzzHost host;
    unsigned inputs = 0;
    std::uint32_t body = 0;  // bytes of the last body written
};

// The image for the next input: the current one, or a fresh one when its run
// is over.
Image& image_for_input() {
    static std::unique_ptr<Image> image;
    static const bool fresh_each = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    if (!image || fresh_each || image->inputs >= kInputsPerImage) {
        image.reset();
        image = std::make_unique<Image>();
        set_up(image->memory, image->host);
    }
    ++image->inputs;
    return *image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Image& image = image_for_input();
    LevelLoadMemory& m = image.memory;
    FuzzHost& h = image.host;
    const std::uint32_t handler = kHandlers[data[0] % std::size(kHandlers)];
    const std::uint32_t sender = data[1];
    const std::uint32_t body = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1538) - 2);
    for (std::uint32_t i = 0; i < body; ++i) m.write(kBody + i, 1, data[i + 2]);
    // What a longer earlier body left after this one reads as zero again.
    for (std::uint32_t i = body; i < image.body; ++i) m.write(kBody + i, 1, 0);
    image.body = body;
    // A body the door refuses is the peer's fault, dropped whole before
    // anything of it is applied: the run goes on over the same image. Any
    // other error is a finding.
    try {
        lan::hne_library_call(m, h, handler, {0, 0, sender, kBody}, kFrame);
    } catch (const lan::PeerMessageRejected&) {
        return 0;
    }
    // The pump over what the handler left: a peer may name a relevance byte
    // the game has no routine for, which the pump reports as an error.
    try {
        lan::hne_library_call(m, h, 0x002E4550, {}, kFrame);
    } catch (const std::runtime_error&) {
        // A pump cut short may leave the image half updated: the next input
        // starts on a fresh one.
        image.inputs = kInputsPerImage;
    }
    return 0;
}
