/*
 * Keeps a definition as one flat byte array plus a table of byte offsets, so a field has no
 * declared type: the type named at a `get` or `put` decides how many bytes move and how they read.
 * A writer and a reader of the same offset must therefore agree on the type. The kChildTrigger
 * offsets and kChildPlacement count from the start of a child entry, the other field offsets from
 * the start of the record.
 */
#pragma once
// One parsed PAR particle definition, kept in the console's 2,672-byte
// layout: the particle runtime, the emitter microprograms and the asset
// library read its fields at fixed offsets, so the offsets are part of the
// format. Every field is read and written through `get` and `put`, which
// check the bounds of the record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace tovik::particle {

inline constexpr std::size_t kParticleDefinitionSize = 2672;

// Field offsets of the record.
namespace par_field {
inline constexpr std::size_t kClassWord = 0x000;
inline constexpr std::size_t kEmitterType = 0x004;
inline constexpr std::size_t kCount = 0x00C;
inline constexpr std::size_t kCountValue = 0x010;
inline constexpr std::size_t kSize = 0x014;
inline constexpr std::size_t kAlphaMode = 0x038;
inline constexpr std::size_t kPassCount = 0x03C;
inline constexpr std::size_t kPassSteps = 0x040;
inline constexpr std::size_t kScaleSpread = 0x04C;
inline constexpr std::size_t kColourA = 0x050;
inline constexpr std::size_t kColourB = 0x054;
inline constexpr std::size_t kAlternateColour = 0x058;
inline constexpr std::size_t kPriority = 0x05C;
inline constexpr std::size_t kCountWord = 0x060;
inline constexpr std::size_t kFlagByte = 0x064;
inline constexpr std::size_t kWindResponse = 0x068;
inline constexpr std::size_t kStiffness = 0x06C;
inline constexpr std::size_t kDamping = 0x070;
inline constexpr std::size_t kTextureSlot = 0x074;
// Twelve quads up to 0x140 that drawing copies as one block to machine quads 256 to 267, so offset
// 0x0D0 lands in quad 261.
inline constexpr std::size_t kDrawState = 0x080;
inline constexpr std::size_t kDrawStateEnd = 0x140;
inline constexpr std::size_t kBlendWord = 0x0D0;
inline constexpr std::size_t kLightColour = 0x140;
inline constexpr std::size_t kColourCopy = 0x14C;
inline constexpr std::size_t kReciprocalA = 0x15C;
inline constexpr std::size_t kReciprocalB = 0x16C;
inline constexpr std::size_t kName = 0x170;
inline constexpr std::size_t kChildCount = 0x180;
// Child i starts at 0x190 + 224 * i. The eight entries end at 0x890, exactly where kLowCorner
// begins, so neither their size nor their number can grow alone.
inline constexpr std::size_t kChildren = 0x190;
inline constexpr std::size_t kChildSize = 224;
inline constexpr std::size_t kMaxChildren = 8;
inline constexpr std::size_t kChildTriggerCount = 0x10;
// Sixteen four-byte entries fill 0x14 to 0x54, where the trigger values start, so this spacing
// fixes kMaxTriggers.
inline constexpr std::size_t kChildTriggerTimes = 0x14;
inline constexpr std::size_t kChildTriggerValues = 0x54;
inline constexpr std::size_t kChildPlacement = 0xA0;
inline constexpr std::size_t kMaxTriggers = 16;
inline constexpr std::size_t kLowCorner = 0x890;
inline constexpr std::size_t kHighCorner = 0x8A0;
inline constexpr std::size_t kOrientation = 0x8B0;
inline constexpr std::size_t kGameLight = 0x8F0;
inline constexpr std::size_t kEndless = 0x8F4;
inline constexpr std::size_t kProgramBlock = 0x900;
// Nine quads end at 0x990. The type-1 draw loads eleven from kProgramBlock and so also reads the
// fields up to 0x9B0.
inline constexpr std::size_t kProgramBlockQuads = 9;
inline constexpr std::size_t kEmitterValues = 0x990;
inline constexpr std::size_t kRainFall = 0x998;
inline constexpr std::size_t kProgramExponentA = 0x9A8;
inline constexpr std::size_t kProgramExponentB = 0x9AC;
inline constexpr std::size_t kTimeOffset = 0x9B0;
inline constexpr std::size_t kRepeatCount = 0x9C8;
inline constexpr std::size_t kRepeatForever = 0x9CC;
inline constexpr std::size_t kType1Values = 0xA20;
inline constexpr std::size_t kType1Lifetime = 0xA34;
inline constexpr std::size_t kType1Integer = 0xA3C;
inline constexpr std::size_t kType1Rest = 0xA40;
}  // namespace par_field

inline constexpr std::uint32_t kType0ClassWord = 0x4DFB90;
inline constexpr std::uint32_t kType1ClassWord = 0x4DFB70;

struct ParticleDefinition {
    std::array<std::uint8_t, kParticleDefinitionSize> bytes{};

    template <class T>
    T get(std::size_t offset) const {
        static_assert(std::is_trivially_copyable_v<T>);
        check(offset, sizeof(T));
        T value;
        // Copying bytes keeps the access valid at offsets that are not aligned for T.
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    template <class T>
    void put(std::size_t offset, T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        check(offset, sizeof(T));
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }

    static void check(std::size_t offset, std::size_t size) {
        // Testing the offset first keeps the subtraction from wrapping. At offset 2670 a four-byte
        // access has 2 bytes left and throws; offset 2672 passes only with size 0.
        if (offset > kParticleDefinitionSize || size > kParticleDefinitionSize - offset)
            throw std::out_of_range("invalid array<T, N> subscript");
    }
};
static_assert(sizeof(ParticleDefinition) == kParticleDefinitionSize);

}  // namespace tovik::particle
