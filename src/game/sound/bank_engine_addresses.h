/*
 * Gives the engine one set of numbers for treating raw bytes as records. Code adds a field offset
 * from one of the nested namespaces to a record's base address and passes the sum to the read and
 * write helpers; a record's base is its table's address plus record size times index. Handler
 * records link to each other by image address, with 0 for no link. The constants carry neither
 * width nor signedness, so each access picks both and must agree with the others that use the same
 * field.
 */
#pragma once
// Console addresses inside the bank engine's 512 KiB image of the sound
// processor's memory, and the layouts of the records kept there. The sound
// module's code expected its tables here, and every pointer inside a loaded
// bank is such an address.

#include <cstdint>

namespace tovik::snd743::addresses {

inline constexpr std::uint32_t kImageSize = 0x80000;
// One less than the size, which works as a wrap mask because the size is a power of two: 0x80004
// masked becomes 4.
inline constexpr std::uint32_t kImageMask = 0x7ffff;

inline constexpr std::uint32_t kLfoListHead = 0x1d7f0;
inline constexpr std::uint32_t kLfoCount = 0x1d7f4;
// Global register k is the signed byte at this address plus k. Scripts name it with negative
// numbers of two kinds: -1 - k where a grain writes a register, -6 - k where a tone or child sound
// reads one.
inline constexpr std::uint32_t kGlobalRegisters = 0x1d810;
// One word per grain type, holding the console address of its routine. run_grain switches on that
// word, so the table's contents decide what a type number does.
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
// Sixteen pairs of 16-bit voice numbers, first and last inclusive. They fill the 64 bytes up to
// kWatchListHead.
inline constexpr std::uint32_t kVoiceRanges = 0x1e3bc;
inline constexpr std::uint32_t kWatchListHead = 0x1e3fc;
// This and the four masks after it are pairs of words, one word per core with 24 voice bits in it,
// hence the spacing of 8 bytes.
inline constexpr std::uint32_t kWetMask = 0x1e54c;
inline constexpr std::uint32_t kPendingKeyOnMask = 0x1e554;
inline constexpr std::uint32_t kPendingKeyOffMask = 0x1e55c;
inline constexpr std::uint32_t kKeyedOnMask = 0x1e564;
inline constexpr std::uint32_t kKeyedOffMask = 0x1e56c;
// 64 records of 292 bytes end at 0x2386c, exactly where the effect pool starts, and its 64 records
// of 36 bytes end at the block table. Neither a count nor a record size can grow without moving
// what follows.
inline constexpr std::uint32_t kHandlerTable = 0x1ef6c;
inline constexpr std::uint32_t kEffectPool = 0x2386c;
inline constexpr std::uint32_t kBlockTable = 0x2416c;
inline constexpr std::uint32_t kGraceCounters = 0x24dec;
inline constexpr std::uint32_t kVoiceTable = 0x2535c;
// One 64-byte block per level of child nesting. The 0x1f00 bytes up to kHostCommandArea hold 124
// of them.
inline constexpr std::uint32_t kChildCommandBlocks = 0x2e000;
inline constexpr std::uint32_t kHostCommandArea = 0x2ff00;
inline constexpr std::uint32_t kBankFoundWord = 0x2ff40;
inline constexpr std::uint32_t kStopAllMask = 0x2fff8;
inline constexpr std::uint32_t kBankHeads = 0x30000;

inline constexpr std::uint32_t kHandlerCount = 64;
inline constexpr std::uint32_t kVoiceCount = 48;
inline constexpr std::uint32_t kEffectCount = 64;
inline constexpr std::uint32_t kBlockCount = 129;

// The handler record of one playing sound (292 bytes).
namespace handler {
inline constexpr std::uint32_t kSize = 292;
// Built from a 16-bit use counter in the low half, the slot number in byte 2 and the record type
// in byte 3.
inline constexpr std::uint32_t kHandle = 0;
// Non-zero marks the record as taken; allocate_handler hands out the first one that holds 0 here.
inline constexpr std::uint32_t kSound = 4;
inline constexpr std::uint32_t kFirstEffect = 8;
// The volume before scaling. play_tone derives kVolume from it as raw * kVolumeScale / 1024 +
// kVolumeOffset, held to 0..127.
inline constexpr std::uint32_t kRawVolume = 12;
inline constexpr std::uint32_t kSoundPan = 14;
inline constexpr std::uint32_t kVolume = 16;
inline constexpr std::uint32_t kPan = 18;
inline constexpr std::uint32_t kTranspose = 20;
inline constexpr std::uint32_t kState = 22;
inline constexpr std::uint32_t kVolumeGroup = 23;
// Two words, one per core, with a bit for each voice the sound owns.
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
// Pan, bend and transpose each have an offset and a value; their sum goes to kPan, kBend or
// kTranspose. A child sound inherits the value, not the sum.
inline constexpr std::uint32_t kPanOffset = 60;
inline constexpr std::uint32_t kPanValue = 62;
inline constexpr std::uint32_t kBendOffset = 64;
inline constexpr std::uint32_t kBendValue = 66;
inline constexpr std::uint32_t kTransposeOffset = 68;
inline constexpr std::uint32_t kTransposeValue = 70;
inline constexpr std::uint32_t kDelay = 72;
// 0xffff means the script has run out of grains, though voices or children may still be sounding.
inline constexpr std::uint32_t kGrainIndex = 74;
inline constexpr std::uint32_t kRegisters = 76;
inline constexpr std::uint32_t kChoiceActive = 80;
inline constexpr std::uint32_t kChoiceGrainsLeft = 82;
inline constexpr std::uint32_t kChoiceSkip = 84;
inline constexpr std::uint32_t kBankHead = 88;
// Four slots, which end exactly at kStartTick: 92 + 4 * 48 = 284.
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
// 0 means free; allocate_voice writes 2 when it takes the voice.
inline constexpr std::uint32_t kStatus = 8;
inline constexpr std::uint32_t kOwner = 12;
inline constexpr std::uint32_t kCallback = 16;
inline constexpr std::uint32_t kTone = 20;
inline constexpr std::uint32_t kNote = 24;
inline constexpr std::uint32_t kFine = 25;
inline constexpr std::uint32_t kPriority = 26;
inline constexpr std::uint32_t kVolumeGroup = 27;
inline constexpr std::uint32_t kStartTick = 28;
// Signed level before the group master is applied. program_voice_volume reaches the right level as
// this offset plus 2, so the two must stay adjacent.
inline constexpr std::uint32_t kLeftLevel = 32;
inline constexpr std::uint32_t kRightLevel = 34;
inline constexpr std::uint32_t kBend = 36;
inline constexpr std::uint32_t kTranspose = 38;
// Bit 0 keeps allocate_voice from taking the voice over for another tone.
inline constexpr std::uint32_t kLock = 40;
inline constexpr std::uint32_t kToneVolume = 44;
inline constexpr std::uint32_t kPan = 46;
}  // namespace voice

// An effect record (36 bytes): one step-per-tick change a handler runs.
namespace effect {
inline constexpr std::uint32_t kSize = 36;
inline constexpr std::uint32_t kFlags = 0;
inline constexpr std::uint32_t kCountdown = 4;
inline constexpr std::uint32_t kMode = 8;
inline constexpr std::uint32_t kNext = 12;
inline constexpr std::uint32_t kRoutine = 16;
inline constexpr std::uint32_t kStep = 24;
inline constexpr std::uint32_t kReload = 28;
inline constexpr std::uint32_t kTarget = 32;
// Flag bits.
inline constexpr std::uint32_t kInUse = 1;
inline constexpr std::uint32_t kVolumeGlide = 2;
inline constexpr std::uint32_t kPanGlide = 4;
inline constexpr std::uint32_t kSuspended = 0x80000000u;
// The module's pan glide routine.
inline constexpr std::uint32_t kPanGlideRoutine = 0x2ef0;
}  // namespace effect

// A sound-RAM block record (24 bytes): one free block in the tree ordered by
// size, or an empty record.
namespace block {
inline constexpr std::uint32_t kSize = 24;
inline constexpr std::uint32_t kAddress = 0;
inline constexpr std::uint32_t kBytes = 4;
inline constexpr std::uint32_t kInUse = 8;
inline constexpr std::uint32_t kParent = 12;
inline constexpr std::uint32_t kSmaller = 16;
inline constexpr std::uint32_t kLarger = 20;
}  // namespace block

// The relocated head of a loaded bank.
namespace bank {
inline constexpr std::uint32_t kTag = 0;
inline constexpr std::uint32_t kTagSBlk = 0x6b6c4253;  // "SBlk" read little-endian
// A separate byte from kNameFlags, which is why kRelocated and kHasNames can both be 1.
inline constexpr std::uint32_t kFlags = 8;
inline constexpr std::uint32_t kNameFlags = 9;
inline constexpr std::uint32_t kSoundCount = 22;
inline constexpr std::uint32_t kGrainCount = 24;
inline constexpr std::uint32_t kSoundTable = 28;
inline constexpr std::uint32_t kGrainTable = 32;
inline constexpr std::uint32_t kSampleAddress = 36;
inline constexpr std::uint32_t kSampleBytes = 44;
inline constexpr std::uint32_t kNextBank = 48;
// Base address for the 24-bit offsets carried by tone and child sound grains.
inline constexpr std::uint32_t kToneArea = 52;
inline constexpr std::uint32_t kNameBlock = 56;
inline constexpr std::uint32_t kUserData = 60;
// Flag bits at kFlags and kNameFlags.
inline constexpr std::uint8_t kRelocated = 1;
inline constexpr std::uint8_t kAllocatedSamples = 4;
inline constexpr std::uint8_t kHasNames = 1;
inline constexpr std::uint8_t kHasUserData = 2;
// The name block: the bank's name, the entry list and 32 bucket words.
inline constexpr std::uint32_t kNameEntries = 8;
inline constexpr std::uint32_t kNameBuckets = 24;
inline constexpr std::uint32_t kNameEntrySize = 20;
inline constexpr std::uint32_t kNameEntryIndex = 16;
}  // namespace bank

// A sound record of a bank's sound table (12 bytes).
namespace sound {
inline constexpr std::uint32_t kSize = 12;
inline constexpr std::uint32_t kVolume = 0;
inline constexpr std::uint32_t kVolumeGroup = 1;
inline constexpr std::uint32_t kPan = 2;
inline constexpr std::uint32_t kGrainCount = 4;
inline constexpr std::uint32_t kInstanceLimit = 5;
// Bits the play path tests: 2 stops earlier instances, 4 narrows the pan of quiet sounds, 8
// applies the instance limit, 16 lets a louder play replace a quieter one, 32 lets a new play
// replace an older one.
inline constexpr std::uint32_t kFlags = 6;
inline constexpr std::uint32_t kFirstGrain = 8;
inline constexpr std::uint16_t kPlayed = 1u << 14;
}  // namespace sound

// A grain record (8 bytes): 24 bits of data, the type, the delay.
namespace grain {
inline constexpr std::uint32_t kSize = 8;
inline constexpr std::uint32_t kType = 3;
inline constexpr std::uint32_t kDelay = 4;
// The type number stored in a grain, not the routine address that has the same name in
// bank_play.cpp.
inline constexpr std::uint8_t kTone = 1;
}  // namespace grain

// A tone record of a bank's tone area.
namespace tone {
inline constexpr std::uint32_t kPriority = 0;
inline constexpr std::uint32_t kVolume = 1;
// From 128 up the byte is a negated note (196 stands for 60), and tone_pitch then leaves out its
// 44100 to 48000 conversion.
inline constexpr std::uint32_t kCenterNote = 2;
inline constexpr std::uint32_t kCenterFine = 3;
inline constexpr std::uint32_t kPan = 4;
// This and kBendUp are signed semitone ranges, reached at full downward and full upward bend.
inline constexpr std::uint32_t kBendDown = 8;
inline constexpr std::uint32_t kBendUp = 9;
inline constexpr std::uint32_t kEnvelope1 = 10;
inline constexpr std::uint32_t kEnvelope2 = 12;
// Bit 1 marks a wet voice, bits 2 and 4 form the priority mode, 8 is noise, 16 takes the voice out
// of the dry switches and 32 locks it against being taken over.
inline constexpr std::uint32_t kFlags = 14;
inline constexpr std::uint32_t kSampleStart = 16;
}  // namespace tone

}  // namespace tovik::snd743::addresses
