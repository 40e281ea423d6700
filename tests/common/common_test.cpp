/*
 * Checks the small shared helpers on fixed inputs: repairing and shortening UTF-8, matching an
 * origin, wording decode faults, wiping a key and containing exceptions. The tests share no state
 * and can run in any order. Where many inputs follow one rule they sit in a table of input and
 * expected result, so a new case is one more row.
 */
#include "common/contained.h"
#include "common/decode_fault.h"
#include "common/origin.h"
#include "common/utf8.h"
#include "common/wipe.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace lumera::common {
namespace {

TEST(ValidUtf8, IllFormedSequencesBecomeOneReplacementEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain \u00a1Hola! \U0001F600", "plain \u00a1Hola! \U0001F600"},
        {"\xFF", "\uFFFD"},
        {"a\xC2", "a\uFFFD"},                    // cut after the first byte
        {"\xE2\x82x", "\uFFFDx"},                // one replacement for the broken prefix
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not UTF-8
        {"\xC0\xAF", "\uFFFD\uFFFD"},            // over-long form
        {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},    // a byte-order mark is a character
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(valid_utf8(bytes), text) << bytes;
}

TEST(ValidUtf8, AsciiIsFoundWhereverAHighByteSits) {
    const std::string sixteen(16, 'a');
    EXPECT_TRUE(is_ascii(""));
    EXPECT_TRUE(is_ascii(sixteen + "\x7F"));
    // The text has 17 bytes, and the positions are the first and last of each group of eight plus
    // the single byte left over, where a check that reads several bytes at once would most easily
    // miss one.
    for (const std::size_t at : {0, 7, 8, 15, 16}) {
        auto bytes = sixteen + "b";
        bytes[at] = '\xC3';
        EXPECT_FALSE(is_ascii(bytes)) << at;
    }
}

// The limit counts bytes of the text kept, not the dots added. In the last case a cut at 3 would
// fall inside the two-byte letter, so it moves back to 2.
TEST(ValidUtf8, ShortenedTextIsCutOnACharacterBoundary) {
    EXPECT_EQ(shortened("abc", 3), "abc");
    EXPECT_EQ(shortened("abcd", 3), "abc...");
    EXPECT_EQ(shortened("ab\u00e9", 3), "ab...");  // é is two bytes: not split
}

TEST(Origin, OnlyTheOriginItselfAndAddressesUnderIt) {
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"lumera://app", ""},
        {"lumera://app/", "/"},
        {"lumera://app/x?y#z", "/x?y#z"},
        {"lumera://app?q", "?q"},
        {"lumera://app#f", "#f"},
        {"lumera://apple/x", std::nullopt},
        {"lumera://application", std::nullopt},
        {"lumera://ap", std::nullopt},
        {"https://app/x", std::nullopt},
    };
    for (const auto& [uri, rest] : cases) EXPECT_EQ(after_origin(uri, "lumera://app"), rest) << uri;
}

TEST(DecodeFaults, FoundValuesAndVariantsAreNamedAlike) {
    // 20000000000000000000 is above the largest unsigned 64-bit integer, 18446744073709551615, so
    // it is given as a float and gains ".0", while "1e5" stays as written. Of the 300 letters, 200
    // are kept before the dots.
    const std::pair<std::string, std::string> cases[] = {
        {describe_found(JsonKind::Null, ""), "null"},
        {describe_found(JsonKind::Boolean, "true"), "boolean `true`"},
        {describe_found(JsonKind::Integer, "-7"), "integer `-7`"},
        {describe_found(JsonKind::Float, "1.5"), "floating point `1.5`"},
        {describe_found(JsonKind::Float, "1e5"), "floating point `1e5`"},
        {describe_found(JsonKind::Float, "20000000000000000000"), "floating point `20000000000000000000.0`"},
        {describe_found(JsonKind::String, "a\"b\n"), R"(string "a\"b\n")"},
        {describe_found(JsonKind::String, std::string(300, 'x')),
         "string \"" + std::string(200, 'x') + "...\""},
        {describe_found(JsonKind::Array, ""), "sequence"},
        {describe_found(JsonKind::Object, ""), "map"},
        {invalid_type(JsonKind::Null, "", "a string"), "invalid type: null, expected a string"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);

    constexpr std::array<std::string_view, 3> roles = {"system", "user", "assistant"};
    EXPECT_EQ(unknown_variant("Assistant", roles),
              "unknown variant `Assistant`, expected one of `system`, `user`, `assistant`");
}

TEST(Wipe, ClearsTheWholeBufferNotOnlyTheCurrentText) {
    // Forty characters are more than common standard libraries store inside the string object, so
    // the key lies in an allocated buffer.
    std::string key(40, 'k');
    key.resize(3);  // the tail of the longer key is still in the buffer
    // Taken before the wipe, as the text is empty afterwards. Reading through it later relies on
    // wipe() keeping the same buffer.
    const char* buffer = key.data();
    const std::size_t capacity = key.capacity();
    wipe(key);
    EXPECT_TRUE(key.empty());
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(Contained, EscapedFailuresBecomeValidUtf8Texts) {
    try {
        throw std::runtime_error("bad \xFF byte");
    } catch (...) {
        // Called inside the handler because it takes no argument and has to find the exception
        // being handled.
        EXPECT_EQ(escaped_failure(), "unexpected failure: bad \uFFFD byte");
    }
    try {
        throw 5;
    } catch (...) {
        // An int carries no message, so the text ends without a detail.
        EXPECT_EQ(escaped_failure(), "unexpected failure");
    }
    // Shows that the body was really run; an exception that got out of run_contained() would fail
    // the test by itself.
    bool ran = false;
    run_contained([&] {
        ran = true;
        throw std::logic_error("dropped");
    });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace lumera::common
