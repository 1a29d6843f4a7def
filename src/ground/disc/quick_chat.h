#pragma once
// The quick-chat line built from pool strings. Its failure cites the console
// routine whose missing string it reports.

#include <cstdint>
#include <string>

namespace tovik {

class Localization;

// The key of a quick-chat line: "30_<group>_<entry>" (callers count the
// entry from 1).
std::string quick_chat_key(std::int32_t group, std::int32_t entry);

// The text of key "30_<group>_<entry>" (callers count the entry from 1), a
// space, and the text of `argument_id` when that ID is above 0 and has a text.
// The space is there even when the argument is empty.
std::string format_quick_chat(const Localization& localization, std::int32_t group, std::int32_t entry,
                              std::int32_t argument_id);

}  // namespace tovik
