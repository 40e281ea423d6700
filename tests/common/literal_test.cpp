#include "common/literal.h"

#include <gtest/gtest.h>

namespace lumera::common {
namespace {

struct QuoteCase {
    std::string input;
    std::string quoted;
};

TEST(LiteralQuoting, EscapesNamedCharactersAndInvisibleCodePoints) {
    const QuoteCase cases[] = {
        {"", R"("")"},
        {"plain 'single' quotes and é 😀", R"("plain 'single' quotes and é 😀")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"tab\tcr\rlf\n", R"("tab\tcr\rlf\n")"},
        {R"(back\slash "quoted")", R"("back\\slash \"quoted\"")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"next\u0085line", R"("next\u{85}line")"},      // Cc beyond ASCII
        {"no\u00a0break", R"("no\u{a0}break")"},        // Zs other than the space
        {"wide\u3000space", R"("wide\u{3000}space")"},  // Zs
        {"e\u0301", R"("e\u{301}")"},                   // Grapheme_Extend
        {"\u200d\ufeff", R"("\u{200d}\u{feff}")"},      // Cf
        {"\u2028\u2029", R"("\u{2028}\u{2029}")"},      // Zl, Zp
        {"\ue000", R"("\u{e000}")"},                    // Co
        {"\u0378", R"("\u{378}")"},                     // Cn, unassigned
    };
    for (const auto& [input, quoted] : cases) {
        EXPECT_EQ(quote_literal(input), quoted) << input;
    }
}

}  // namespace
}  // namespace lumera::common
