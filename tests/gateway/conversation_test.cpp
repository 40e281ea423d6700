#include "gateway/conversation.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumera::gateway {
namespace {

struct DecodeCase {
    std::string name;
    std::string messages;
    std::expected<Conversation, std::string> strict;
    std::expected<Conversation, std::string> lenient;
};

Conversation one(std::string role, std::string content) { return {{std::move(role), std::move(content)}}; }

TEST(ConversationDecoding, StrictAndLenientAgreeExceptOnUnknownRoles) {
    const auto fault = [](std::string text) { return std::unexpected(std::move(text)); };
    const DecodeCase cases[] = {
        {"empty array", "[]", Conversation{}, Conversation{}},
        {"order kept, white space around",
         " [{\"role\":\"user\",\"content\":\"a\"},{\"content\":\"b\",\"role\":\"assistant\"}] \n",
         Conversation{{"user", "a"}, {"assistant", "b"}}, Conversation{{"user", "a"}, {"assistant", "b"}}},
        {"page keys skipped whatever they hold",
         R"([{"role":"user","tableData":[{"name":"a.csv","data":[[1,"x"],[null]]}],"content":"q"},)"
         R"j({"role":"assistant","content":"print(1)","output":{"type":"string","data":"1"}},)j"
         R"({"role":"assistant","content":"","output":"","extra":null}])",
         Conversation{{"user", "q"}, {"assistant", "print(1)"}, {"assistant", ""}},
         Conversation{{"user", "q"}, {"assistant", "print(1)"}, {"assistant", ""}}},
        {"role outside the three", R"([{"role":"Assistant","content":"x"}])",
         fault("unknown variant `Assistant`, expected one of `system`, `user`, `assistant` at "
               "line 1, column 20"),
         one("Assistant", "x")},
        {"null content", R"([{"role":"user","content":null}])",
         fault("invalid type: null, expected a string at line 1, column 30"),
         fault("invalid type: null, expected a string at line 1, column 30")},
        {"numeric role", "[\n  {\"role\": 7, \"content\": \"x\"}\n]",
         fault("invalid type: integer `7`, expected a string at line 2, column 12"),
         fault("invalid type: integer `7`, expected a string at line 2, column 12")},
        {"object instead of array", R"({"role":"user","content":"x"})",
         fault("invalid type: map, expected a sequence at line 1, column 29"),
         fault("invalid type: map, expected a sequence at line 1, column 29")},
        {"element not an object", R"(["hello"])",
         fault("invalid type: string \"hello\", expected a map at line 1, column 8"),
         fault("invalid type: string \"hello\", expected a map at line 1, column 8")},
        {"repeated role", R"([{"role":"user","content":"x","role":"user"}])",
         fault("duplicate field `role` at line 1, column 36"),
         fault("duplicate field `role` at line 1, column 36")},
        {"repeated content", R"([{"content":"x","role":"user","content":"y"}])",
         fault("duplicate field `content` at line 1, column 39"),
         fault("duplicate field `content` at line 1, column 39")},
        {"missing content", R"([{"role":"user"}])", fault("missing field `content` at line 1, column 16"),
         fault("missing field `content` at line 1, column 16")},
        {"missing role", R"([{"content":"x"}])", fault("missing field `role` at line 1, column 16"),
         fault("missing field `role` at line 1, column 16")},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decode_strict(c.messages), c.strict) << c.name;
        EXPECT_EQ(decode_lenient(c.messages), c.lenient) << c.name;
    }
}

TEST(ConversationDecoding, SyntaxErrorsNameTheirPosition) {
    for (const char* text : {"", "[", "[] x", "[{\"role\":\"user\",\"content\":\"x\"}"}) {
        const auto strict = decode_strict(text);
        const auto lenient = decode_lenient(text);
        ASSERT_FALSE(strict.has_value()) << text;
        EXPECT_EQ(strict.error(), lenient.error());
        EXPECT_TRUE(strict.error().starts_with("parse error at line 1, column ")) << strict.error();
    }
}

TEST(ConversationDecoding, RefusesNestingDeepEnoughToExhaustTheStack) {
    const std::string deep(100000, '[');
    const auto decoded = decode_lenient(deep);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "nesting deeper than 512 levels at line 1, column 513");
}

TEST(Assembly, SystemFirstConversationUnchangedQuestionLastUntrimmed) {
    const Conversation list = assemble("sys", {{"user", "a"}, {"Assistant", "b"}}, "  two\nlines  ");
    EXPECT_EQ(list, (Conversation{
                        {"system", "sys"}, {"user", "a"}, {"Assistant", "b"}, {"user", "  two\nlines  "}}));
}

}  // namespace
}  // namespace lumera::gateway
