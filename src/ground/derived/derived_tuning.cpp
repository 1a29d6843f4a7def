/*
 * Replays short runs of MIPS start-up code over a set of known register values, without executing
 * them, and collects the constants that are stored to listed addresses. Both text functions follow
 * one path: words read from the ElfImage go through a tracker in address order, wanted stores land
 * in a map, and the map is read back in a fixed order, range-checked and printed as one line. The
 * actor path also checks two constructor call sites elsewhere in the image. A word the trackers do
 * not handle throws, so no value is guessed.
 */
#include "derived_tuning.h"

#include "derived_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tovik::derived {

namespace {

// Registers of a tracker: known values only, r0 always zero.
struct TrackedRegisters {
    // An empty optional means the value is unknown, as each register but r0 is when a run begins.
    std::array<std::optional<std::uint32_t>, 32> r{};
    TrackedRegisters() { r[0] = 0; }
};

// Immediates are signed: 0xFFF8 becomes 0xFFFFFFF8, and adding that with 32-bit wraparound
// subtracts 8.
std::uint32_t derived_tuning_sign_extended(std::uint32_t word) {
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(word & 0xFFFF)));
}

unsigned rs_of(std::uint32_t word) {
    return (word >> 21) & 31;
}
unsigned rt_of(std::uint32_t word) {
    return (word >> 16) & 31;
}

constexpr std::uint32_t op_lui = 15, op_addiu = 9, op_ori = 13, op_sw = 43, op_swc1 = 57,
                        op_lwc1 = 49, op_cop1 = 17, op_sd = 63, op_jal = 3;

// LUI, ADDIU and ORI, which both trackers follow alike. False for any other word.
bool track_constant(TrackedRegisters& regs, std::uint32_t word) {
    const std::uint32_t op = word >> 26;
    const std::optional<std::uint32_t> rs = regs.r[rs_of(word)];
    auto& rt = regs.r[rt_of(word)];
    if (op == op_lui) {
        // An address takes two steps: LUI 0x4A gives 0x4A0000, and ADDIU 0xCED8, which is
        // negative, brings it down to 0x49CED8.
        rt = (word & 0xFFFF) << 16;
    } else if (op == op_addiu) {
        // An unknown source makes the destination unknown too, so a stale value never survives the
        // write.
        rt = rs ? std::optional(*rs + derived_tuning_sign_extended(word)) : std::nullopt;
    } else if (op == op_ori) {
        // ORI does not sign-extend, so 0x490000 with 0xCED8 gives 0x49CED8.
        rt = rs ? std::optional(*rs | (word & 0xFFFF)) : std::nullopt;
    } else {
        return false;
    }
    // The branches above may have written to r0 through rt; it must read as zero for the next
    // word.
    regs.r[0] = 0;
    return true;
}

std::uint32_t jal_target(std::uint32_t address, std::uint32_t word) {
    // The field counts words, and the top four bits come from the delay slot's address: field
    // 0x402CC gives 0x100B30 for a call in low memory.
    return ((address + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
}

std::string tuning_line(const std::vector<std::uint32_t>& patterns) {
    std::string line;
    for (const std::uint32_t bits : patterns) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line += format_real(std::bit_cast<float>(bits));
    }
    return line;
}

// The 22 actor variables in file order.
std::array<std::uint32_t, 22> actor_variables() {
    std::array<std::uint32_t, 22> variables{};
    variables[0] = 0x49CED8;
    for (std::uint32_t i = 0; i < 21; ++i) {
        // The addresses lie 8 bytes apart, from 0x49CF48 to 0x49CFE8. Their order here is the
        // order of the printed values.
        variables[i + 1] = 0x49CF48 + 8 * i;
    }
    return variables;
}

constexpr std::uint32_t actor_prefix = 0x4C6C40;
constexpr std::uint32_t actor_prefix_end_call = 0x100B30;
// Bounds the search for the end call to 4096 bytes, so the scan stops before 0x4C7C40.
constexpr std::uint32_t actor_prefix_words = 1024;

// Registers carry over from one track call to the next, so words must arrive in execution order.
// The map belongs to the caller, must outlive the tracker and receives only addresses from
// actor_variables.
class ActorTracker {
public:
    explicit ActorTracker(std::map<std::uint32_t, std::uint32_t>& recorded) : recorded_(recorded) {}

    void track(std::uint32_t address, std::uint32_t word) {
        if (track_constant(regs_, word)) {
            return;
        }
        const std::uint32_t op = word >> 26;
        if (op == op_sw || op == op_swc1) {
            const std::optional<std::uint32_t> base = regs_.r[rs_of(word)];
            // Without a base there is no telling whether the store hits a variable, so it cannot
            // be skipped.
            if (!base) {
                throw std::runtime_error("Unknown initializer store address");
            }
            const std::uint32_t target = *base + derived_tuning_sign_extended(word);
            if (is_variable(target)) {
                const std::optional<std::uint32_t> value = regs_.r[rt_of(word)];
                // Floating-point registers are not tracked, so SWC1 to a variable has no known
                // value. A second store to the same variable is refused rather than letting the
                // last one win.
                if (op != op_sw || !value || recorded_.contains(target)) {
                    throw std::runtime_error("Tuning initialization is not a unique literal store");
                }
                recorded_[target] = *value;
            }
            return;
        }
        // These words leave the tracked general registers as they are: a floating-point load, a
        // move to a floating-point register, a single-precision multiply, and a doubleword save
        // relative to r29, the stack pointer.
        const bool ignored = op == op_lwc1 || (op == op_cop1 && rs_of(word) == 4) ||
                             (op == op_cop1 && rs_of(word) == 16 && (word & 63) == 2) ||
                             (op == op_sd && rs_of(word) == 29);
        if (!ignored) {
            throw std::runtime_error("Unsupported tuning initializer instruction at " +
                                     format_address(address));
        }
    }

private:
    static bool is_variable(std::uint32_t target) {
        for (const std::uint32_t variable : actor_variables()) {
            if (variable == target) {
                return true;
            }
        }
        return false;
    }

    TrackedRegisters regs_;
    std::map<std::uint32_t, std::uint32_t>& recorded_;
};

// call_site is the first of four consecutive words; the two offsets are the immediates expected in
// the call's delay slot and in the setter's store.
struct CurveSite {
    std::uint32_t call_site;
    std::uint32_t setter;
    std::uint32_t object_offset;
    std::uint32_t field_offset;
};

void check_curve_site(const ElfImage& image, const CurveSite& site) {
    // The expected order is LUI into r2, a move of r2 to a floating-point register, JAL to the
    // setter, and an ADDIU in the delay slot that forms the object address. An object_offset of 32
    // demands the word 0x26040020.
    const std::uint32_t literal = image.word_at(site.call_site);
    const std::uint32_t call = image.word_at(site.call_site + 8);
    if ((literal >> 16) != 0x3C02 || image.word_at(site.call_site + 4) != 0x44826000 ||
        call >> 26 != op_jal || jal_target(site.call_site + 8, call) != site.setter ||
        image.word_at(site.call_site + 12) != 0x26040000 + site.object_offset) {
        throw std::runtime_error("Actor curve constructor literal/setter call differs");
    }
    // The setter must be a bare return with the store in its delay slot, so nothing can alter the
    // literal on its way to the field.
    if (image.word_at(site.setter) != 0x03E00008 ||
        image.word_at(site.setter + 4) != 0xE48C0000 + site.field_offset) {
        throw std::runtime_error("Actor curve damping setter differs");
    }
    // LUI supplies only the upper half of the float and the lower 16 bits are zero: 0x3F80 would
    // mean 1.0. The value is checked but not returned.
    const float damping = std::bit_cast<float>((literal & 0xFFFF) << 16);
    if (!std::isfinite(damping) || damping < 0) {
        throw std::runtime_error("Actor constructor curve damping outside supported domain");
    }
}

// return_word, when set, is an address inside the range whose word must be the function return.
// The word after it is the delay slot and is still tracked.
struct NavigationRun {
    std::uint32_t begin;
    std::uint32_t end;  // excluded
    std::optional<std::uint32_t> return_word;
    std::vector<std::uint32_t> variables;
};

void track_navigation_word(TrackedRegisters& regs, std::uint32_t word,
                           const std::vector<std::uint32_t>& variables,
                           std::map<std::uint32_t, std::uint32_t>& recorded) {
    if (track_constant(regs, word)) {
        return;
    }
    const std::uint32_t op = word >> 26;
    if (op == 0 && (word & 63) == 45) {  // DADDU
        const std::optional<std::uint32_t> rs = regs.r[rs_of(word)];
        const std::optional<std::uint32_t> rt = regs.r[rt_of(word)];
        // Only the low 32 bits of the 64-bit sum are kept. With r0 as one operand this is a plain
        // register copy.
        regs.r[(word >> 11) & 31] = rs && rt ? std::optional(*rs + *rt) : std::nullopt;
        regs.r[0] = 0;
        return;
    }
    if (op != op_sw) {
        throw std::runtime_error("Unsupported navigation initializer instruction");
    }
    const std::optional<std::uint32_t> base = regs.r[rs_of(word)];
    if (!base) {
        throw std::runtime_error("Navigation initializer has unknown store destination");
    }
    const std::uint32_t target = *base + derived_tuning_sign_extended(word);
    // Stores elsewhere are dropped before their value is looked at, so an unknown value there does
    // no harm.
    if (std::find(variables.begin(), variables.end(), target) == variables.end()) {
        return;
    }
    const std::optional<std::uint32_t> value = regs.r[rt_of(word)];
    if (!value || recorded.contains(target)) {
        throw std::runtime_error("Navigation tuning store is unknown or duplicated");
    }
    recorded[target] = *value;
}

}  // namespace

std::string actor_tuning_text(const ElfImage& image) {
    std::map<std::uint32_t, std::uint32_t> recorded;
    ActorTracker tracker(recorded);
    bool ended = false;
    for (std::uint32_t i = 0; i < actor_prefix_words && !ended; ++i) {
        const std::uint32_t address = actor_prefix + 4 * i;
        const std::uint32_t word = image.word_at(address);
        if (word >> 26 == op_jal) {
            if (jal_target(address, word) != actor_prefix_end_call) {
                throw std::runtime_error("Unexpected initialization prefix call");
            }
            // The delay slot runs before the called function does, so a store there still belongs
            // to the prefix.
            tracker.track(address + 4, image.word_at(address + 4));
            ended = true;
        } else {
            tracker.track(address, word);
        }
    }
    if (!ended) {
        throw std::runtime_error("Unbounded tuning initializer prefix");
    }
    const auto variables = actor_variables();
    // The tracker records only listed variables, each once, so a full count means that every
    // lookup below succeeds.
    if (recorded.size() < variables.size()) {
        throw std::runtime_error("Incomplete tuning initialization prefix");
    }
    std::vector<std::uint32_t> patterns;
    for (const std::uint32_t variable : variables) {
        const std::uint32_t bits = recorded.at(variable);
        const float value = std::bit_cast<float>(bits);
        // Zero is accepted for all variables but the first.
        if (!std::isfinite(value) || value < 0 || (variable == variables[0] && value == 0)) {
            throw std::runtime_error("Unsupported actor tuning scalar at " +
                                     format_address(variable));
        }
        patterns.push_back(bits);
    }
    check_curve_site(image, CurveSite{0x1B6BEC, 0x1B7930, 32, 20});
    check_curve_site(image, CurveSite{0x1B6BFC, 0x1B7920, 192, 80});
    return "TOVIK_ACTOR_TUNING 1\n" + tuning_line(patterns) + "\n";
}

std::string navigation_tuning_text(const ElfImage& image) {
    const std::array<NavigationRun, 2> runs = {
        NavigationRun{0x4CC78C, 0x4CC810, 0x4CC808, {0x4A0410, 0x4A0420}},
        NavigationRun{0x4C6DF4, 0x4C6E0C, std::nullopt, {0x49CFF0}}};
    std::map<std::uint32_t, std::uint32_t> recorded;
    for (const NavigationRun& run : runs) {
        // Each run starts with unknown registers, so a constant left by one run cannot complete an
        // address in the other.
        TrackedRegisters regs;
        std::map<std::uint32_t, std::uint32_t> stores;
        for (std::uint32_t address = run.begin; address < run.end; address += 4) {
            const std::uint32_t word = image.word_at(address);
            if (run.return_word && address == *run.return_word) {
                if (word != 0x03E00008) {
                    throw std::runtime_error("Navigation initializer return differs");
                }
                continue;
            }
            track_navigation_word(regs, word, run.variables, stores);
        }
        // Only listed addresses get in and duplicates throw, so equal sizes mean each variable was
        // found.
        if (stores.size() != run.variables.size()) {
            throw std::runtime_error("Navigation tuning stores are incomplete");
        }
        recorded.insert(stores.begin(), stores.end());
    }
    std::vector<std::uint32_t> patterns;
    std::vector<float> values;
    // This order sets both the printed line and the indexes used in the distance check below.
    for (const std::uint32_t variable : {0x4A0410u, 0x4A0420u, 0x49CFF0u}) {
        const std::uint32_t bits = recorded.at(variable);
        const float value = std::bit_cast<float>(bits);
        // Subnormal values are refused: 0x1p-126f is the smallest normal float. A negative value
        // passes here, and only the first may stay negative after the next check.
        if (!std::isfinite(value) || (value != 0 && std::fabs(value) < 0x1p-126f)) {
            throw std::runtime_error("Navigation tuning is outside finite normal-or-zero domain");
        }
        patterns.push_back(bits);
        values.push_back(value);
    }
    if (values[1] < 0 || !(values[2] > 0)) {
        throw std::runtime_error("Invalid navigation distance tuning");
    }
    return "TOVIK_NAVIGATION_TUNING 1\n" + tuning_line(patterns) + "\n";
}

}  // namespace tovik::derived
