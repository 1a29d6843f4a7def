#pragma once
// An animated character of the level as a sound owner's figure: lip sync
// starts and stops its speech.

#include <cstdint>

#include "animated_character.h"
#include "sound_owners.h"

namespace tovik::play {

class CharacterSoundFigure final : public SoundFigure {
public:
    explicit CharacterSoundFigure(AnimatedCharacter& character) : character_(character) {}
    void start_speech(const SpeechChannels& channels, std::int32_t start_time) override {
        character_.start_speech(channels, start_time);
    }
    void stop_speech() override { character_.stop_speech(); }

private:
    AnimatedCharacter& character_;
};

}  // namespace tovik::play
