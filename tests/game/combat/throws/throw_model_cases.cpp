/*
 * Decodes one flat array of 32-bit words into the flight and arc cases that the model tests
 * replay. The first call to either accessor parses the whole array front to back into one shared
 * static, and later calls return references into it. The words carry no tags, so the order of the
 * reads below is the format and must match the writer exactly.
 */
#include "throw_model_cases.h"

#if defined(TOVIK_HAVE_THROW_MODEL_CASES)

#include <stdexcept>

namespace tovik::test {

// A const at namespace scope has internal linkage by default; extern lets these names refer to
// definitions elsewhere.
extern const std::uint32_t kThrowModelWords[];
extern const std::size_t kThrowModelWordCount;

namespace throw_model_cases {

class WordStream {
public:
    std::uint32_t next() {
        if (at_ >= kThrowModelWordCount)
            throw std::runtime_error("throw model cases: the word stream ends early");
        return kThrowModelWords[at_++];
    }
    // Braced initialisation evaluates left to right, so the four words keep their stream order;
    // ordinary function arguments would not promise that.
    ModelBits4 next4() { return {next(), next(), next(), next()}; }
    bool at_end() const { return at_ == kThrowModelWordCount; }

private:
    std::size_t at_ = 0;
};

struct ModelCases {
    std::vector<FlightModelCase> flights;
    std::vector<ArcModelCase> arcs;
};

const ModelCases& model_cases() {
    // If parsing throws, the static stays uninitialised and the next call parses again from the
    // first word.
    static const ModelCases cases = [] {
        ModelCases read;
        WordStream words;
        read.flights.resize(words.next());
        for (FlightModelCase& flight : read.flights) {
            flight.hold = static_cast<std::uint8_t>(words.next());
            flight.spin_y = words.next();
            flight.start = words.next4();
            flight.launch_velocity = words.next4();
            flight.gravity = words.next4();
            flight.steps.resize(words.next());
            // A step takes 34 words plus one for each kind, so a step with two kinds takes 36.
            for (FlightModelStep& step : flight.steps) {
                step.dt = words.next();
                step.position = words.next4();
                step.previous = words.next4();
                step.velocity = words.next4();
                for (ModelBits4& row : step.orientation) row = words.next4();
                step.sound_timer = words.next();
                step.resting = static_cast<std::uint8_t>(words.next());
                step.done = static_cast<std::uint8_t>(words.next());
                step.kinds.resize(words.next());
                for (std::int32_t& kind : step.kinds)
                    kind = static_cast<std::int32_t>(words.next());
                step.gravity_z = words.next();
            }
        }
        read.arcs.resize(words.next());
        for (ArcModelCase& arc : read.arcs) {
            arc.origin = words.next4();
            arc.target = words.next4();
            arc.velocity = words.next4();
            arc.gravity = words.next4();
            arc.start = words.next4();
            arc.half_width = words.next4();
            arc.points.resize(words.next());
            for (ModelBits4& point : arc.points) point = words.next4();
        }
        // Leftover words mean the reads and the writer disagree on the layout, even though no read
        // ran past the end.
        if (!words.at_end())
            throw std::runtime_error("throw model cases: words left after the last case");
        return read;
    }();
    return cases;
}

}  // namespace throw_model_cases

const std::vector<FlightModelCase>& flight_model_cases() {
    return throw_model_cases::model_cases().flights;
}
const std::vector<ArcModelCase>& arc_model_cases() {
    return throw_model_cases::model_cases().arcs;
}

}  // namespace tovik::test

#endif
