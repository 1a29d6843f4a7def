#pragma once
// Two small level-load helpers of the play session: the texture handle of
// an effect-table texture name (its place in the particle world's list of
// SPECFX.HOG names) and one 16-bit field of a TDX member's header.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovik::play {

// The effect-table builder's texture callable over `texture_names` (the
// particle world's list, extended) and `members` (SPECFX.HOG's member names
// exactly as its index lists them). A name is upper-cased byte by byte
// (a-z only) and must then equal a member: a member listed in lower case
// never matches. A match is appended, without looking for an earlier copy,
// and its new position answered; no match answers -1 and changes nothing.
// Both references must outlive the callable.
std::function<std::int32_t(const std::string& name)> specfx_texture_handle(
    std::vector<std::string>& texture_names, const std::set<std::string>& members);

// The little-endian 16-bit value at `offset` of a TDX member. No bound is
// checked: the caller has made sure the member holds offset + 2 bytes (a
// member under 36 bytes has no header at all).
std::uint16_t tdx_header_u16(const std::vector<std::uint8_t>& member, std::uint64_t offset);

}  // namespace tovik::play
