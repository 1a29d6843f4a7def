/*
 * Pins down the two families of number parsers that the option handlers draw on. The strict ones
 * accept an argument only if all of it is one number in range, and quote it in the error. The
 * lenient ones skip leading blanks, read the numeric prefix and ignore the rest, and their errors
 * name the standard conversion function. The argument cursor, which steps through argv, is tested
 * first.
 */
#include "play_value_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace play_value_parsers_test {

using tovik::test::error_of;

TEST(PlayValueParsers, NextArgumentMovesTheSharedIndexAndRefusesTheEnd) {
    // The argv pointers point into these strings, so args must neither change nor go away while
    // the cursor is in use.
    std::vector<std::wstring> args = {L"tovik_play", L"--frames", L"10"};
    std::vector<wchar_t*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    // Index 1 is the option itself. The cursor shares this variable, so taking the value moves it
    // to 2, the last of the three arguments, and the next call has nothing left to take.
    int index = 1;
    tovik::play::ArgumentCursor cursor{index, 3, argv.data()};
    EXPECT_EQ(tovik::play::next_sandbox_argument(cursor), L"10");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(error_of([&] { tovik::play::next_sandbox_argument(cursor); }),
              "Missing sandbox argument");
}

TEST(PlayValueParsers, StrictIntegersTakeTheWholeArgument) {
    struct Case {
        std::wstring text;
        std::int64_t value;
        std::string error;
    };
    // The limits are those of a signed 32-bit integer, although the value column is wider. Leading
    // zeros do not mean octal: 0007 is 7. The error repeats the argument unchanged, which is why
    // the row for " 5" has two spaces after the colon. A digit outside ASCII is reported as such
    // and not as a bad number.
    const Case cases[] = {
        {L"10", 10, ""},
        {L"-1", -1, ""},
        {L"0007", 7, ""},
        {L"2147483647", 2147483647, ""},
        {L"-2147483648", -2147483648LL, ""},
        {L"2147483648", 0, "Invalid number: 2147483648"},
        {L"-2147483649", 0, "Invalid number: -2147483649"},
        {L"99999999999999999999", 0, "Invalid number: 99999999999999999999"},
        {L"12x", 0, "Invalid number: 12x"},
        {L"+5", 0, "Invalid number: +5"},
        {L" 5", 0, "Invalid number:  5"},
        {L"-", 0, "Invalid number: -"},
        {L"", 0, "Invalid number: "},
        {L"1\u0661", 0, "Non-ASCII argument"},
    };
    for (const Case& c : cases) {
        // A throw leaves got at 0, because the assignment never happens. This is why refused rows
        // carry the value 0.
        std::int64_t got = 0;
        EXPECT_EQ(error_of([&] { got = tovik::play::parse_number_argument(c.text); }), c.error);
        EXPECT_EQ(got, c.value);
    }
}

TEST(PlayValueParsers, StrictUnsignedRefusesSignsAndBlanks) {
    struct Case {
        std::wstring text;
        std::uint64_t value;
        std::string error;
    };
    // The minus sign is refused outright, whereas lenient_uint32 below turns -1 into 4294967295.
    // The largest accepted value is 4294967295, one less than the first refused one.
    const Case cases[] = {
        {L"0", 0, ""},
        {L"4294967295", 4294967295ULL, ""},
        {L"4294967296", 0, "Invalid number: 4294967296"},
        {L"-1", 0, "Invalid number: -1"},
        {L"+1", 0, "Invalid number: +1"},
        {L"1 ", 0, "Invalid number: 1 "},
        {L"a", 0, "Invalid number: a"},
        {L"", 0, "Invalid number: "},
    };
    for (const Case& c : cases) {
        std::uint64_t got = 0;
        EXPECT_EQ(error_of([&] { got = tovik::play::parse_unsigned_argument(c.text); }), c.error);
        EXPECT_EQ(got, c.value);
    }
}

TEST(PlayValueParsers, StrictFloatIsOneDecimalNumber) {
    struct Case {
        std::wstring text;
        float value;
        std::string error;
    };
    // Digits may be missing on one side of the point but not on both, and an exponent needs at
    // least one digit, so 1. and .5 pass while . and 1e fail. Infinity, hexadecimal and a number
    // too large for a float are refused as well.
    const Case cases[] = {
        {L"1", 1.0f, ""},
        {L"-0.25", -0.25f, ""},
        {L"1.", 1.0f, ""},
        {L".5", 0.5f, ""},
        {L"1e3", 1000.0f, ""},
        {L"2.5E-1", 0.25f, ""},
        {L"+1", 0, "Invalid number: +1"},
        {L" 1", 0, "Invalid number:  1"},
        {L"1.5x", 0, "Invalid number: 1.5x"},
        {L"1e", 0, "Invalid number: 1e"},
        {L".", 0, "Invalid number: ."},
        {L"inf", 0, "Invalid number: inf"},
        {L"0x10", 0, "Invalid number: 0x10"},
        {L"1e999", 0, "Invalid number: 1e999"},
        {L"", 0, "Invalid number: "},
    };
    for (const Case& c : cases) {
        float got = 0;
        EXPECT_EQ(error_of([&] { got = tovik::play::parse_float_argument(c.text); }), c.error)
            << c.error;
        // Exact comparison works because each expected value, such as 0.25 or 1000, has an exact
        // binary form.
        EXPECT_EQ(got, c.value);
    }
}

TEST(PlayValueParsers, LenientConversionsReadTheNumericPrefix) {
    // Reading stops at the first character that cannot continue the number, so 12x gives 12.
    EXPECT_EQ(tovik::play::lenient_int32(L"12x"), 12);
    EXPECT_EQ(tovik::play::lenient_int32(L"  -7 frames"), -7);
    EXPECT_EQ(tovik::play::lenient_int32(L"+3"), 3);
    // Written as a subtraction because 2147483648 does not fit in an int, so -2147483648 would be
    // a negated wider or unsigned literal.
    EXPECT_EQ(tovik::play::lenient_int32(L"-2147483648"), -2147483647 - 1);
    // The sign is accepted and the value wraps modulo 2^32; lenient_uint64 does the same modulo
    // 2^64.
    EXPECT_EQ(tovik::play::lenient_uint32(L"-1"), 4294967295u);
    EXPECT_EQ(tovik::play::lenient_int64(L"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(tovik::play::lenient_uint64(L"18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(tovik::play::lenient_uint64(L"-1"), UINT64_MAX);
    EXPECT_EQ(tovik::play::lenient_double(L"2.5s"), 2.5);
    EXPECT_EQ(tovik::play::lenient_float(L" 0.5,"), 0.5f);
    // Each row calls a different function, so the table holds finished error strings, computed
    // while it is being built.
    struct Case {
        std::string got;
        std::string expected;
    };
    // The wording is that of Microsoft's standard library; libstdc++ reports only the function
    // name. Each type has a row with no number in it and, next to it, one just past or far beyond
    // its range. 1e39 is too large for a float but would still fit in a double.
    const Case cases[] = {
        {error_of([] { tovik::play::lenient_int32(L"x12"); }), "invalid stoi argument"},
        {error_of([] { tovik::play::lenient_int32(L""); }), "invalid stoi argument"},
        {error_of([] { tovik::play::lenient_int32(L"2147483648"); }), "stoi argument out of range"},
        {error_of([] { tovik::play::lenient_uint32(L"-"); }), "invalid stoul argument"},
        {error_of([] { tovik::play::lenient_uint32(L"4294967296"); }),
         "stoul argument out of range"},
        {error_of([] { tovik::play::lenient_int64(L"q"); }), "invalid stoll argument"},
        {error_of([] { tovik::play::lenient_int64(L"9223372036854775808"); }),
         "stoll argument out of range"},
        {error_of([] { tovik::play::lenient_uint64(L"x"); }), "invalid stoull argument"},
        {error_of([] { tovik::play::lenient_uint64(L"18446744073709551616"); }),
         "stoull argument out of range"},
        {error_of([] { tovik::play::lenient_double(L"."); }), "invalid stod argument"},
        {error_of([] { tovik::play::lenient_double(L"1e999"); }), "stod argument out of range"},
        {error_of([] { tovik::play::lenient_float(L"x"); }), "invalid stof argument"},
        {error_of([] { tovik::play::lenient_float(L"1e39"); }), "stof argument out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

}  // namespace play_value_parsers_test
