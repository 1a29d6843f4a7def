/*
 * Builds the six keyboard layouts once, on first use, and hands out references to them. Each
 * national table is written as two strings of 49 characters, matched by position with a fixed key
 * order, plus short lists of alternate characters and dead-key marks. The builder turns these into
 * entries and works out from the characters which keys obey caps lock. The accents are built apart
 * from the entries and linked to them by character code, so a code marked dead needs an accent
 * with the same code in its layout's list.
 */
#include "gui_keyboard_layouts.h"

#include <stdexcept>
#include <string_view>

namespace tovik::gui {

namespace {

constexpr std::uint8_t kCaps = 0x01;

// The 49 keys in table order.
constexpr std::uint8_t kKeyOrder[49] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 45, 46, 20,
                                        26, 8,  21, 23, 28, 24, 12, 18, 19, 47, 48, 4,  22,
                                        7,  9,  10, 11, 13, 14, 15, 51, 52, 53, 49, 29, 27,
                                        6,  25, 5,  17, 16, 54, 55, 56, 44, 137};

// One layout from the plain and shifted characters of the 49 keys (UTF-16,
// one code each; U+FFFF for none) and the alternate characters of some keys.
struct AltKey {
    // kNoCode in either alternate field leaves that combination without a character.
    std::uint8_t key;
    std::uint16_t alternate;
    std::uint16_t alternate_shifted;
};

struct DeadMark {
    std::uint8_t key;
    std::uint8_t slot;  // which of the four codes is dead
};

// Caps lock works on the keys whose shifted character is the plain one's
// capital.
bool has_capital(std::uint16_t plain, std::uint16_t shifted) {
    const bool letter =
        (plain >= 'a' && plain <= 'z') || (plain >= 0xE0 && plain <= 0xFE && plain != 0xF7);
    return letter && shifted == plain - 0x20;
}

GuiKeyboardLayout build(std::u16string_view plain, std::u16string_view shifted,
                        std::span<const AltKey> alternates, std::span<const DeadMark> dead) {
    // A string one character short would shift the later keys onto wrong characters, so the length
    // is checked before any entry is made.
    if (plain.size() != 49 || shifted.size() != 49)
        throw std::logic_error("a keyboard layout without 49 keys");
    GuiKeyboardLayout layout;
    for (std::size_t i = 0; i < 49; ++i) {
        GuiLayoutEntry entry;
        entry.key = kKeyOrder[i];
        entry.codes[0] = plain[i];
        entry.codes[1] = shifted[i];
        if (has_capital(plain[i], shifted[i])) entry.flags |= kCaps;
        // The loop does not stop at a match, so if a key were listed twice the last listing would
        // win.
        for (const AltKey& alt : alternates) {
            if (alt.key != entry.key) continue;
            entry.codes[2] = alt.alternate;
            entry.codes[3] = alt.alternate_shifted;
        }
        // A key may be marked more than once and the bits add up: slots 0 and 1 give 0x04 | 0x08,
        // making both its plain and shifted codes dead.
        for (const DeadMark& mark : dead)
            if (mark.key == entry.key) entry.flags |= static_cast<std::uint8_t>(0x04 << mark.slot);
        layout.entries.push_back(entry);
    }
    return layout;
}

// A dead accent composed with the listed bases (lower and upper case), and
// with the space into the accent itself.
GuiDeadKey accent(std::uint16_t code, std::u16string_view bases, std::u16string_view composed) {
    GuiDeadKey key{code, {}};
    // The two strings pair up by position, so composed must be at least as long as bases; the
    // index into it is not checked.
    for (std::size_t i = 0; i < bases.size(); ++i) key.pairs.emplace_back(bases[i], composed[i]);
    key.pairs.emplace_back(u' ', code);
    return key;
}

// The accents the national layouts share.
GuiDeadKey tilde() {
    return accent(u'~', u"anoANO", u"\u00E3\u00F1\u00F5\u00C3\u00D1\u00D5");
}
GuiDeadKey grave() {
    return accent(u'`', u"aeiouAEIOU",
                  u"\u00E0\u00E8\u00EC\u00F2\u00F9\u00C0\u00C8\u00CC\u00D2\u00D9");
}
GuiDeadKey circumflex() {
    return accent(u'^', u"aeiouAEIOU",
                  u"\u00E2\u00EA\u00EE\u00F4\u00FB\u00C2\u00CA\u00CE\u00D4\u00DB");
}
GuiDeadKey acute() {
    return accent(0xB4, u"aeiouyAEIOUY",
                  u"\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD");
}

std::array<GuiKeyboardLayout, kKeyboardLayouts> build_all() {
    // The index is the layout number given to keyboard_set_layout, so the order of these blocks
    // must not change.
    std::array<GuiKeyboardLayout, kKeyboardLayouts> all;
    // United States.
    all[0] = build(u"1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./ \uFFFF",
                   u"!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>? \uFFFF", {}, {});
    // United Kingdom.
    {
        const AltKey alt[] = {{33, 0x20AC, kNoCode}};
        all[1] = build(u"1234567890-=qwertyuiop[]asdfghjkl;'`#zxcvbnm,./ \\",
                       u"!\"\u00A3$%^&*()_+QWERTYUIOP{}ASDFGHJKL:@\u00AC~ZXCVBNM<>? |", alt, {});
    }
    // France (AZERTY on the same keys: the usage numbers stay the US ones).
    {
        const AltKey alt[] = {{8, 0x20AC, kNoCode}, {31, u'~', kNoCode},  {32, u'#', kNoCode},
                              {33, u'{', kNoCode},  {34, u'[', kNoCode},  {35, u'|', kNoCode},
                              {36, u'`', kNoCode},  {37, u'\\', kNoCode}, {38, u'^', kNoCode},
                              {39, u'@', kNoCode},  {45, u']', kNoCode},  {46, u'}', kNoCode}};
        // Only marked codes are dead. The alternate '~' on key 31 waits for a letter, while the
        // alternate '^' on key 38 is unmarked and types at once.
        const DeadMark dead[] = {{31, 2}, {36, 2}, {47, 0}, {47, 1}};
        all[2] = build(
            u"&\u00E9\"'(-\u00E8_\u00E7\u00E0)=azertyuiop^$qsdfghjklm\u00F9\u00B2*wxcvbn,;:! <",
            u"1234567890\u00B0+AZERTYUIOP\u00A8\u00A3QSDFGHJKLM%\uFFFF\u00B5WXCVBN?./\u00A7 >", alt,
            dead);
        all[2].dead_keys = {
            tilde(), grave(), circumflex(),
            accent(0xA8, u"aeiouyAEIOU",
                   u"\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF\u00C4\u00CB\u00CF\u00D6\u00DC")};
    }
    // Italy.
    {
        // Keys 47 and 48 are the only ones in the six layouts with a fourth code: alternate gives
        // a square bracket, and alternate with shift a brace.
        const AltKey alt[] = {{8, 0x20AC, kNoCode},
                              {47, u'[', u'{'},
                              {48, u']', u'}'},
                              {51, u'@', kNoCode},
                              {52, u'#', kNoCode}};
        all[3] =
            build(u"1234567890'\u00ECqwertyuiop\u00E8+asdfghjkl\u00F2\u00E0\\\u00F9zxcvbnm,.- <",
                  u"!\"\u00A3$%&/()=?^QWERTYUIOP\u00E9*ASDFGHJKL\u00E7\u00B0|\u00A7ZXCVBNM;:_ >",
                  alt, {});
    }
    // Germany (QWERTZ).
    {
        const AltKey alt[] = {{8, 0x20AC, kNoCode}, {20, u'@', kNoCode}, {36, u'{', kNoCode},
                              {37, u'[', kNoCode},  {38, u']', kNoCode}, {39, u'}', kNoCode},
                              {45, u'\\', kNoCode}, {48, u'~', kNoCode}, {137, u'|', kNoCode}};
        // Key 46 is dead in two ways, acute when plain and grave when shifted. Key 53 is dead only
        // when plain, so its shifted degree sign types directly.
        const DeadMark dead[] = {{46, 0}, {46, 1}, {53, 0}};
        all[4] =
            build(u"1234567890\u00DF\u00B4qwertzuiop\u00FC+asdfghjkl\u00F6\u00E4^#yxcvbnm,.- <",
                  u"!\"\u00A7$%&/()=?`QWERTZUIOP\u00DC*ASDFGHJKL\u00D6\u00C4\u00B0'YXCVBNM;:_ >",
                  alt, dead);
        all[4].dead_keys = {acute(), grave(), circumflex()};
    }
    // Spain.
    {
        const AltKey alt[] = {{8, 0x20AC, kNoCode}, {30, u'|', kNoCode}, {31, u'@', kNoCode},
                              {33, u'~', kNoCode},  {32, u'#', kNoCode}, {47, u'[', kNoCode},
                              {48, u']', kNoCode},  {52, u'{', kNoCode}, {49, u'}', kNoCode},
                              {53, u'\\', kNoCode}};
        // The five marks cover five different accents, and each has its match by code in the
        // dead_keys list below.
        const DeadMark dead[] = {{47, 0}, {47, 1}, {52, 0}, {52, 1}, {33, 2}};
        all[5] = build(
            u"1234567890'\u00A1qwertyuiop`+asdfghjkl\u00F1\u00B4\u00BA\u00E7zxcvbnm,.- <",
            u"!\"\u00B7$%&/()=?\u00BFQWERTYUIOP^*ASDFGHJKL\u00D1\u00A8\u00AA\u00C7ZXCVBNM;:_ >",
            alt, dead);
        all[5].dead_keys = {
            tilde(), grave(), circumflex(), acute(),
            accent(0xA8, u"aeiouAEIOU",
                   u"\u00E4\u00EB\u00EF\u00F6\u00FC\u00C4\u00CB\u00CF\u00D6\u00DC")};
    }
    return all;
}

}  // namespace

const GuiKeyboardLayout& keyboard_layout_table(std::size_t layout) {
    // The static local is built on the first call and lives until the program ends, so callers may
    // keep references and dead-key pointers into it. An index of 6 or more makes at() throw
    // std::out_of_range.
    static const std::array<GuiKeyboardLayout, kKeyboardLayouts> layouts = build_all();
    return layouts.at(layout);
}

}  // namespace tovik::gui
