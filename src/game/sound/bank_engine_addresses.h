#pragma once
// Console addresses inside the bank engine's 512 KiB image of the sound
// processor's memory, and the layouts of the records kept there. The sound
// module's code expected its tables here, and every pointer inside a loaded
// bank is such an address.

#include <cstdint>

namespace tovik::snd743::addresses {

inline constexpr std::uint32_t kImageSize = 0x80000;
inline constexpr std::uint32_t kImageMask = 0x7ffff;

inline constexpr std::uint32_t kLfoListHead = 0x1d7f0;
inline constexpr std::uint32_t kLfoCount = 0x1d7f4;
inline constexpr std::uint32_t kGlobalRegisters = 0x1d810;
inline constexpr std::uint32_t kGrainHandlerTable = 0x1d830;
inline constexpr std::uint32_t kTickWatchdog = 0x1d92c;
inline constexpr std::uint32_t kBankListHead = 0x1d990;
inline constexpr std::uint32_t kRandomIndex = 0x1d9f0;
inline constexpr std::uint32_t kRandomTable = 0x1d9f4;
inline constexpr std::uint32_t kReverbType = 0x1e194;
inline constexpr std::uint32_t kReverbArea = 0x1e19c;
inline constexpr std::uint32_t kPendingReverbType = 0x1e1a4;
inline constexpr std::uint32_t kReverbCountdown = 0x1e1bc;
inline constexpr std::uint32_t kReverbAreaSizes = 0x1e1c8;
inline constexpr std::uint32_t kActiveHandlersHead = 0x1e1f0;
inline constexpr std::uint32_t kActiveHandlersTail = 0x1e1f4;
inline constexpr std::uint32_t kFreeBlockTreeRoot = 0x1e210;
inline constexpr std::uint32_t kTickCounter = 0x1e218;
inline constexpr std::uint32_t kTickGuard = 0x1e2a8;
inline constexpr std::uint32_t kPairTable = 0x1e2ac;
inline constexpr std::uint32_t kPendingTicks = 0x1e3a8;
inline constexpr std::uint32_t kVoiceLockHeld = 0x1e3b0;
inline constexpr std::uint32_t kVoiceLockOwner = 0x1e3b4;
inline constexpr std::uint32_t kVoiceRanges = 0x1e3bc;
inline constexpr std::uint32_t kWatchListHead = 0x1e3fc;
inline constexpr std::uint32_t kWetMask = 0x1e54c;
inline constexpr std::uint32_t kPendingKeyOnMask = 0x1e554;
inline constexpr std::uint32_t kPendingKeyOffMask = 0x1e55c;
inline constexpr std::uint32_t kKeyedOnMask = 0x1e564;
inline constexpr std::uint32_t kKeyedOffMask = 0x1e56c;
inline constexpr std::uint32_t kHandlerTable = 0x1ef6c;
inline constexpr std::uint32_t kEffectPool = 0x2386c;
inline constexpr std::uint32_t kBlockTable = 0x2416c;
inline constexpr std::uint32_t kGraceCounters = 0x24dec;
inline constexpr std::uint32_t kVoiceTable = 0x2535c;
inline constexpr std::uint32_t kChildCommandBlocks = 0x2e000;
inline constexpr std::uint32_t kHostCommandArea = 0x2ff00;
inline constexpr std::uint32_t kBankHeads = 0x30000;

inline constexpr std::uint32_t kHandlerCount = 64;
inline constexpr std::uint32_t kVoiceCount = 48;
inline constexpr std::uint32_t kEffectCount = 64;
inline constexpr std::uint32_t kBlockCount = 129;

// The handler record of one playing sound (292 bytes).
namespace handler {
inline constexpr std::uint32_t kSize = 292;
inline constexpr std::uint32_t kHandle = 0;
inline constexpr std::uint32_t kSound = 4;
inline constexpr std::uint32_t kFirstEffect = 8;
inline constexpr std::uint32_t kRawVolume = 12;
inline constexpr std::uint32_t kSoundPan = 14;
inline constexpr std::uint32_t kVolume = 16;
inline constexpr std::uint32_t kPan = 18;
inline constexpr std::uint32_t kTranspose = 20;
inline constexpr std::uint32_t kState = 22;
inline constexpr std::uint32_t kVolumeGroup = 23;
inline constexpr std::uint32_t kVoiceMask = 24;
inline constexpr std::uint32_t kPrevious = 32;
inline constexpr std::uint32_t kNext = 36;
inline constexpr std::uint32_t kParent = 40;
inline constexpr std::uint32_t kFirstChild = 44;
inline constexpr std::uint32_t kNextSibling = 48;
inline constexpr std::uint32_t kBaseNote = 52;
inline constexpr std::uint32_t kBaseFine = 53;
inline constexpr std::uint32_t kBend = 54;
inline constexpr std::uint32_t kVolumeOffset = 56;
inline constexpr std::uint32_t kVolumeScale = 58;
inline constexpr std::uint32_t kPanOffset = 60;
inline constexpr std::uint32_t kPanValue = 62;
inline constexpr std::uint32_t kBendOffset = 64;
inline constexpr std::uint32_t kBendValue = 66;
inline constexpr std::uint32_t kTransposeOffset = 68;
inline constexpr std::uint32_t kTransposeValue = 70;
inline constexpr std::uint32_t kDelay = 72;
inline constexpr std::uint32_t kGrainIndex = 74;
inline constexpr std::uint32_t kRegisters = 76;
inline constexpr std::uint32_t kChoiceActive = 80;
inline constexpr std::uint32_t kChoiceGrainsLeft = 82;
inline constexpr std::uint32_t kChoiceSkip = 84;
inline constexpr std::uint32_t kBankHead = 88;
inline constexpr std::uint32_t kLfoSlots = 92;
inline constexpr std::uint32_t kLfoSlotSize = 48;
inline constexpr std::uint32_t kStartTick = 284;
inline constexpr std::uint32_t kStartSound = 288;
}  // namespace handler

// The engine's record of one processor voice (56 bytes).
namespace voice {
inline constexpr std::uint32_t kSize = 56;
inline constexpr std::uint32_t kNextWatched = 0;
inline constexpr std::uint32_t kNumber = 4;
inline constexpr std::uint32_t kStatus = 8;
inline constexpr std::uint32_t kOwner = 12;
inline constexpr std::uint32_t kCallback = 16;
inline constexpr std::uint32_t kTone = 20;
inline constexpr std::uint32_t kNote = 24;
inline constexpr std::uint32_t kFine = 25;
inline constexpr std::uint32_t kPriority = 26;
inline constexpr std::uint32_t kVolumeGroup = 27;
inline constexpr std::uint32_t kStartTick = 28;
inline constexpr std::uint32_t kLeftLevel = 32;
inline constexpr std::uint32_t kRightLevel = 34;
inline constexpr std::uint32_t kBend = 36;
inline constexpr std::uint32_t kTranspose = 38;
inline constexpr std::uint32_t kLock = 40;
inline constexpr std::uint32_t kToneVolume = 44;
inline constexpr std::uint32_t kPan = 46;
}  // namespace voice

}  // namespace tovik::snd743::addresses
