/*
 * Swaps itself in as a stream's buffer, collects the output into a line character by character,
 * and hands each finished line to the former buffer with the partner's number added. previous_
 * holds that former buffer and doubles as the tagging flag, so it is set by begin_tagging and
 * cleared by end_tagging.
 */
#include "coop_log_tag.h"

#include <stdexcept>

namespace tovik::play {

namespace {
constexpr std::string_view kWords = "Coop partner";
}

CoopLogTag::~CoopLogTag() {
    if (previous_ != nullptr) end_tagging();
}

void CoopLogTag::begin_tagging(int partner) {
    if (previous_ != nullptr) throw std::logic_error("Coop partner log tag: already tagging");
    tag_ = std::string(kWords) + " " + std::to_string(partner);
    previous_ = stream_.rdbuf(this);
}

void CoopLogTag::end_tagging() {
    // The part line must go out first, because flush_line does nothing once previous_ is null.
    flush_line();
    if (previous_ != nullptr) stream_.rdbuf(previous_);
    previous_ = nullptr;
}

CoopLogTag::int_type CoopLogTag::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return 0;
    const char c = traits_type::to_char_type(ch);
    line_.push_back(c);
    if (c == '\n') flush_line();
    return ch;
}

std::streamsize CoopLogTag::xsputn(const char_type* bytes, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(bytes[i]));
    return count;
}

int CoopLogTag::sync() {
    // A stream flush reaches the former buffer, but a part line stays held until its newline or
    // end_tagging.
    return previous_ != nullptr ? previous_->pubsync() : 0;
}

void CoopLogTag::flush_line() {
    if (line_.empty() || previous_ == nullptr) return;
    if (line_.size() >= kWords.size()) {
        const std::size_t at = line_.find(kWords);
        if (at != std::string::npos) {
            const std::size_t after = at + kWords.size();
            // For partner 2, "Coop partner: ready" becomes "Coop partner 2: ready", while "Coop
            // partners" stays as it is because the words must end here.
            const bool word_ends = after == line_.size() || line_[after] == ' ' ||
                                   line_[after] == ':' || line_[after] == '\n';
            if (word_ends) line_.replace(at, kWords.size(), tag_);
        }
    }
    previous_->sputn(line_.data(), static_cast<std::streamsize>(line_.size()));
    line_.clear();
}

}  // namespace tovik::play
