#pragma once
// While partner N's work runs, standard output goes through this buffer,
// which writes "Coop partner N" for the first "Coop partner" of each line so
// that the log tells the partners apart. Game thread only.

#include <iostream>
#include <streambuf>
#include <string>

namespace tovik::play {

class CoopLogTag : public std::streambuf {
public:
    // `stream` is the one whose buffer is replaced while tagging (standard
    // output in the play session).
    explicit CoopLogTag(std::ostream& stream = std::cout) : stream_(stream) {}
    CoopLogTag(const CoopLogTag&) = delete;
    CoopLogTag& operator=(const CoopLogTag&) = delete;
    // Ends a tagging still running, so the stream never keeps a buffer that
    // is gone.
    ~CoopLogTag() override;

    // Throws std::logic_error "Coop partner log tag: already tagging" when
    // tagging already runs (which then stays as it was).
    void begin_tagging(int partner);
    // Writes the pending part line and gives the stream its buffer back.
    void end_tagging();
    bool tagging() const { return previous_ != nullptr; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char_type* bytes, std::streamsize count) override;
    int sync() override;

private:
    void flush_line();

    std::ostream& stream_;
    std::streambuf* previous_ = nullptr;
    std::string tag_;
    std::string line_;
};

}  // namespace tovik::play
