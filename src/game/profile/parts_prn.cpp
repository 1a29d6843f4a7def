/*
 * Turns a text table into pairs of name and number. read_parts_prn walks the bytes line by line:
 * the first line of a table fills the column list through parts_atoi, and the lines after it are
 * cut at those column starts. An empty line drops the columns, so the next non-empty line is read
 * as a header again. Input that breaks a length or byte limit ends the read with an exception and
 * returns no rows.
 */
#include "parts_prn.h"

#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::size_t kLineBufferSize = 0x200;
constexpr std::size_t kNameBufferSize = 16;

struct Column {
    std::size_t start = 0;
    std::int32_t number = 0;
};

bool is_blank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Only bytes below 0x80 may reach the C library's character tables.
unsigned char checked(unsigned char c) {
    if (c >= 0x80)
        throw std::runtime_error("parts atoi: strtol's ctype lookup reads a byte >= 0x80");
    return c;
}

// Only a space ends a run, so a tab stays inside a name.
std::size_t run_end(std::string_view line, std::size_t at) {
    while (at < line.size() && line[at] != ' ') ++at;
    return at;
}

}  // namespace

// Skips blanks, takes one optional sign, then reads digits up to the first other byte: "12ab"
// gives 12, and a text without digits gives 0.
std::int64_t parts_atoi(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_blank(checked(static_cast<unsigned char>(text[at])))) ++at;
    bool negative = false;
    if (at < text.size() &&
        (checked(static_cast<unsigned char>(text[at])) == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (; at < text.size(); ++at) {
        const unsigned char c = checked(static_cast<unsigned char>(text[at]));
        if (c < '0' || c > '9') break;
        if (!saturated) {
            magnitude = magnitude * 10 + (c - '0');
            if (magnitude >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
                saturated = true;
        }
    }
    if (negative) {
        // A magnitude of exactly 2^63 also returns here, so the negation below only meets values
        // that fit in an int64.
        if (saturated ||
            magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return -static_cast<std::int64_t>(magnitude);
    }
    if (saturated ||
        magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(magnitude);
}

std::vector<PartsPrnRow> read_parts_prn(std::span<const std::uint8_t> bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<PartsPrnRow> rows;
    std::vector<Column> columns;
    bool header = true;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t cr = data.find('\r', at);
        const std::size_t end = cr == std::string_view::npos ? data.size() : cr;
        std::string_view line = data.substr(at, end - at);
        // Steps over the carriage return and the byte after it, whatever that byte is. A return at
        // the very end puts `at` past the size, which ends the loop.
        at = cr == std::string_view::npos ? data.size() : cr + 2;
        if (line.size() >= kLineBufferSize) {
            throw std::runtime_error(
                "PARTS.PRN line of 0x200 bytes or more overruns the line buffer");
        }
        // The length check above counts bytes after a NUL, but parsing stops at it; a line that
        // starts with a NUL counts as empty.
        line = line.substr(0, line.find('\0'));
        if (line.empty()) {
            columns.clear();
            header = true;
            continue;
        }
        if (header) {
            columns.clear();
            // Each run of non-spaces opens a column: 12 at offset 4 and 7 at offset 9 give {4, 12}
            // and {9, 7}.
            for (std::size_t i = 0; i < line.size();) {
                if (line[i] == ' ') {
                    ++i;
                    continue;
                }
                columns.push_back(
                    {i, static_cast<std::int32_t>(static_cast<std::uint32_t>(
                            static_cast<std::uint64_t>(parts_atoi(line.substr(i)))))});
                i = run_end(line, i);
            }
            header = false;
            continue;
        }
        for (const Column& column : columns) {
            // The name is taken from the exact column start. Text that begins further left
            // contributes only its tail from that offset.
            if (column.start >= line.size() || line[column.start] == ' ') continue;
            const std::string_view name =
                line.substr(column.start, run_end(line, column.start) - column.start);
            if (name.size() >= kNameBufferSize) {
                throw std::runtime_error(
                    "PARTS.PRN name of 16 characters or more overruns the row");
            }
            rows.push_back({std::string(name), column.number});
        }
    }
    return rows;
}

}  // namespace tovik
