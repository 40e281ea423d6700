/*
 * Checks the decoding of streamed model replies, whose bytes may be cut anywhere. One part reads
 * the code out of JSON text that is still incomplete. The other feeds whole wire texts to a sink,
 * which is first offered the content type through wants(), then given bytes through take(), and
 * asked for the result with finish(). The result has to be the same for every cut, and broken or
 * incomplete streams have to end in fixed error texts.
 */
#include "gateway/ollama_stream.h"
#include "gateway/openai_stream.h"
#include "gateway/partial_code.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumera::gateway {
namespace {

TEST(PartialCode, DecodesWhatIsWholeAndHoldsBackWhatWasCutOff) {
    // The raw strings use the delimiter j because some of them contain )" themselves, which would
    // end a plain raw string early.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"j({"code": "print(1)")j", "print(1)"},
        {R"j({"code": "print(1)"})j", "print(1)"},
        {R"j(  {"code"  :  "x\"y)j", "x\"y"},
        {R"j({"code": "a\nb\\)j", "a\nb\\"},
        {R"j({"code": "a\)j", "a"},
        {R"j({"code": "a\u00)j", "a"},
        {R"j({"code": "a\u00e9b)j", "a\u00e9b"},
        {R"j({"code": "\ud83d)j", ""},
        {R"j({"code": "\ud83d\ude)j", ""},
        {R"j({"code": "\ud83d\ude00)j", "\U0001F600"},
        {"{\"code\": \"x\xC3", "x"},
        {"{\"code\": \"x\xF0\x9F\x98", "x"},
        {"{\"code\": \"x\xC3\xA9", "x\xC3\xA9"},
        {R"j({"note": {"a": "}", "b": [1, {"c": 2}]}, "n": 3, "code": "z)j", "z"},
        {R"j({"cod)j", ""},
        {R"j({"code": 12)j", ""},
        {R"j([{"code": "x")j", ""},
        {"", ""},
    };
    for (const auto& [prefix, code] : cases) EXPECT_EQ(code_so_far(prefix), code) << prefix;
}

// Feeds `wire` cut in two at every byte, and one byte at a time, to a fresh sink each time.
template <class Sink, class Check>
void at_every_split(std::string_view wire, const Check& check) {
    // The cut runs up to and including the full size, so an empty first piece and an empty second
    // piece are tried as well: a wire text of n bytes gives n + 1 splits.
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        // A sink gathers state from what it takes, so it cannot be used again for the next cut.
        Sink sink;
        ASSERT_TRUE(sink.wants(Sink::media_type_for_tests));
        ASSERT_TRUE(sink.take(wire.substr(0, cut)));
        ASSERT_TRUE(sink.take(wire.substr(cut)));
        check(sink, "cut at " + std::to_string(cut));
    }
    Sink sink;
    ASSERT_TRUE(sink.wants(Sink::media_type_for_tests));
    // Here every boundary is a cut at once, so a half-read escape, character or line has to
    // survive several calls in a row, which a single cut cannot show.
    for (char byte : wire) ASSERT_TRUE(sink.take(std::string_view(&byte, 1)));
    check(sink, "byte by byte");
}

// Derived just to give the template a content type to offer. The charset parameter makes sure that
// wants() accepts more than the bare media type.
struct EventSink : openai::CompletionStream {
    static constexpr std::string_view media_type_for_tests = "text/event-stream; charset=utf-8";
};
struct LineSink : ollama::ChatStream {
    static constexpr std::string_view media_type_for_tests = "application/x-ndjson";
};

// Arguments {"code": "s = \"é😀\"\nprint(s)"} as deltas, one ending inside an escape, some as
// the legacy function call and one as a tool call; the cuts fall inside every character.
const std::string completion_events =
    ": keep-alive\r\n\r\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"function_call\":"
    "{\"name\":\"get_python_code\",\"arguments\":\"\"}},\"finish_reason\":null}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"function_call\":{\"arguments\":\"{\\\"code\\\": \\\"s = "
    "\\\\\"}}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":"
    "{\"arguments\":\"\\\"\xC3\xA9\"}}]}}]}\r\n\r\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"function_call\":{\"arguments\":\"\xF0\x9F\x98\x80\"}}},"
    "{\"index\":1,\"delta\":{\"function_call\":{\"arguments\":\"other choice\"}}}]}\n\n"
    "data:{\"choices\":[{\"index\":0,\"delta\":{\"function_call\":{\"arguments\":\"\\\\\\\"\\\\n\"}}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"function_call\":{\"arguments\":\"print(s)\\\"}\"}}}]}\n\n"
    "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
    "data: [DONE]\n\n";

TEST(StreamedCompletion, TheSameCallWhereverTheBytesAreCut) {
    at_every_split<EventSink>(completion_events, [](EventSink& sink, const std::string& how) {
        auto completion = sink.finish();
        ASSERT_TRUE(completion.has_value()) << how << ": " << completion.error();
        EXPECT_TRUE(completion->has_choices) << how;
        ASSERT_TRUE(completion->first_call.has_value()) << how;
        EXPECT_EQ(completion->first_call->name, "get_python_code") << how;
        EXPECT_EQ(completion->first_call->arguments,
                  "{\"code\": \"s = \\\"\xC3\xA9\xF0\x9F\x98\x80\\\"\\nprint(s)\"}")
            << how;
    });
}

TEST(StreamedCompletion, FailuresAreTheCommandsTexts) {
    struct Case {
        std::string wire;
        std::string failure;
    };
    // The first event is broken JSON: its 12 characters are read and the end is met at column 13.
    // The second is a well-formed error object, reported as its type and message. The third holds
    // good JSON, but the stream stops with neither a finish reason nor [DONE], which must not pass
    // for a complete reply.
    const std::vector<Case> cases = {
        {"data: {\"choices\":[\n\n",
         "failed to deserialize api response: parse error at line 1, column 13: syntax error while parsing "
         "value - unexpected end of input; expected '[', '{', or a literal"},
        {"data: {\"error\":{\"message\":\"Too many\",\"type\":\"requests\"}}\n\n",
         "Some(\"requests\"): Too many"},
        {"data: {\"choices\":[{\"index\":0,\"delta\":{\"function_call\":{\"arguments\":\"{\"}}}]}\n\n",
         "failed to deserialize api response: the reply stream ended before the reply was complete"},
    };
    for (const Case& test : cases) {
        EventSink sink;
        ASSERT_TRUE(sink.wants("text/event-stream"));
        // The result of take() is not checked, because the cases fail at different moments: that
        // the third stream is incomplete can be known only once finish() is called.
        sink.take(test.wire);
        auto completion = sink.finish();
        ASSERT_FALSE(completion.has_value()) << test.wire;
        EXPECT_EQ(completion.error(), test.failure);
    }
    EventSink other;
    // A body of another type is refused, and taken() then has to stay false.
    EXPECT_FALSE(other.wants("application/json"));
    EXPECT_FALSE(other.taken());
}

TEST(StreamedCompletion, AStreamWithoutACallHasNone) {
    EventSink sink;
    ASSERT_TRUE(sink.wants("text/event-stream"));
    ASSERT_TRUE(
        sink.take("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hello\"}}]}\n\ndata: [DONE]"));
    auto completion = sink.finish();  // the last event needs no blank line once the stream ends
    ASSERT_TRUE(completion.has_value()) << completion.error();
    // The two fields answer different questions: a reply of plain content does have choices, yet
    // holds no function call.
    EXPECT_TRUE(completion->has_choices);
    EXPECT_FALSE(completion->first_call.has_value());
}

// The content is pasted in as finished JSON, quotes included, so that a test decides on the
// escapes itself. The closing line also carries the counters.
std::string chat_line(const std::string& content_json, bool done) {
    return R"({"model":"llama3","created_at":"t","message":{"role":"assistant","content":)" + content_json +
           R"(},"done":)" + (done ? R"(true,"total_duration":5,"eval_count":2})" : "false}") + "\n";
}

TEST(StreamedChat, TheSameReplyWhereverTheBytesAreCut) {
    // The contents join to {"code": "x = \"é\""}. The second piece goes through dump() because its
    // own backslashes and quotes need escaping once more for the outer JSON. The extra line break
    // after it makes an empty line, which has to be skipped.
    const std::string wire = chat_line(R"("{\"code\": \"x = ")", false) +
                             chat_line(nlohmann::json("\\\"\xC3\xA9\\\"").dump(), false) + "\n" +
                             chat_line(R"("\"}")", false) + chat_line(R"("")", true);
    at_every_split<LineSink>(wire, [](LineSink& sink, const std::string& how) {
        auto response = sink.finish();
        ASSERT_TRUE(response.has_value()) << how << ": " << response.error();
        EXPECT_EQ(response->message.content, "{\"code\": \"x = \\\"\xC3\xA9\\\"\"}") << how;
        EXPECT_TRUE(response->done) << how;
        EXPECT_EQ(response->total_duration, 5u) << how;
        EXPECT_EQ(response->eval_count, 2u) << how;
    });
}

TEST(StreamedChat, FailuresAreTheCommandsTexts) {
    // In the first case the wrong type is noticed at the number itself, the tenth character of the
    // line. In the second the line is valid but says done is false, and nothing follows it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"model\":1}\n",
         "Failed to parse response: error decoding response body: invalid type: integer `1`, expected a "
         "string "
         "at line 1, column 10"},
        {chat_line(R"("{")", false),
         "Failed to parse response: error decoding response body: the reply stream ended before the reply "
         "was "
         "complete"},
    };
    for (const auto& [wire, failure] : cases) {
        LineSink sink;
        ASSERT_TRUE(sink.wants("application/x-ndjson"));
        sink.take(wire);
        auto response = sink.finish();
        ASSERT_FALSE(response.has_value()) << wire;
        EXPECT_EQ(response.error(), failure);
    }
    // A last line without its line break still counts.
    LineSink sink;
    ASSERT_TRUE(sink.wants("application/x-ndjson"));
    std::string last = chat_line(R"("{\"code\": \"1\"}")", true);
    // Takes off the line break that chat_line() puts at the end.
    last.pop_back();
    ASSERT_TRUE(sink.take(last));
    auto response = sink.finish();
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->message.content, R"({"code": "1"})");
}

}  // namespace
}  // namespace lumera::gateway
