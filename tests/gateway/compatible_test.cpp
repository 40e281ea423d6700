#include "fake_server.h"
#include "gateway/compatible_models.h"
#include "gateway/compatible_reply.h"
#include "gateway/compatible_request.h"
#include "gateway/openai.h"
#include "gateway/partial_code.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace lumera::gateway {
namespace {

using testing::FakeServer;

const std::string code = "import pandas as pd\nprint(\"caf\u00e9\")";

Answer ask_server(const std::string& address, const std::string& key = "") {
    return testing::await_answer([&](Reply reply) {
        auto setup = openai::Setup::standard();
        setup.console = [](std::string_view, std::optional<std::string_view>) {};
        openai::ask(Question{.question = "q",
                             .csvData = "{}",
                             .messages = "[]",
                             .service = Compatible{address, key},
                             .model = "local-model"},
                    std::move(reply), std::move(setup));
    });
}

TEST(CompatibleServer, ReadsEachRecordedShapeWholeAndStreamed) {
    for (const char* shape : {"llamacpp", "lmstudio", "vllm"}) {
        for (const char* stream : {"0", "7"}) {
            FakeServer server(FakeServer::Arguments{}, {"--compatible-code", code, "--shape", shape,
                                                        "--stream", stream, "--interval", "0"});
            EXPECT_EQ(ask_server(server.base() + "/v1"), Answer(code)) << shape << " stream " << stream;
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].path, "/v1/chat/completions");
            EXPECT_EQ(requests[0].header("authorization"), "");  // no key, no authorisation
            const auto body = nlohmann::json::parse(requests[0].body);
            EXPECT_EQ(body["model"], "local-model");
            EXPECT_EQ(body["stream"], true);
            EXPECT_FALSE(body.contains("functions") || body.contains("tools"));
        }
    }
}

TEST(CompatibleServer, ProseBecomesCodeThatPrintsItAndAKeyIsSentAsBearer) {
    FakeServer server(FakeServer::Arguments{},
                      {"--compatible-code", "I cannot see any data yet.", "--shape", "llamacpp-prose"});
    EXPECT_EQ(ask_server(server.base(), "sk-local"), Answer("print(\"I cannot see any data yet.\")"));
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer sk-local");
}

TEST(CompatibleServer, RefusesABadAddressBeforeAnyRequest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"127.0.0.1:8080/v1",
         "The server address must start with http:// or https://, for example http://127.0.0.1:8080/v1"},
        {"ftp://127.0.0.1/v1",
         "The server address must start with http:// or https://, for example http://127.0.0.1:8080/v1"},
        {"http://user:secret@127.0.0.1:8080/v1",
         "The server address must not hold a user name or password; put the key in \"API key\""},
        {"https:///v1", "The server address has no host"},
    };
    for (const auto& [address, text] : cases) {
        EXPECT_EQ(compatible::address_problem(address), std::optional(text)) << address;
        EXPECT_EQ(ask_server(address), Answer(std::unexpected(text))) << address;
    }
    EXPECT_EQ(compatible::address_problem("https://models.internal:8443/v1?x=@"), std::nullopt);
}

ModelList list_models(const std::string& address, const std::string& key) {
    auto listed = std::make_shared<std::promise<ModelList>>();
    compatible::list_models(
        address, key, [listed](ModelList names) { listed->set_value(std::move(names)); },
        http::Engine::shared());
    return listed->get_future().get();
}

TEST(CompatibleServer, RefusesAKeyWithAControlCharacterByItsOwnNameBeforeAnyRequest) {
    FakeServer server(FakeServer::Arguments{}, {"--compatible-code", "x", "--models", "m"});
    const std::string text =
        "The OpenAI-compatible server's API key contains a control character and cannot be sent; "
        "enter the key again in the settings";
    const std::vector<std::string> keys = {"sk-local\n", "sk\r\nX-Injected: 1", std::string("sk\0x", 4),
                                           "sk\x7f"};
    for (const std::string& key : keys) {
        EXPECT_EQ(ask_server(server.base(), key), Answer(std::unexpected(text))) << key;
        EXPECT_EQ(list_models(server.base(), key), ModelList(std::unexpected(text))) << key;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(CompatibleServer, FindsTheCodeInTextWhicheverWayItCame) {
    const std::vector<std::pair<std::string, Answer>> cases = {
        {R"({"code": "x = 1"})", "x = 1"},
        {"  \n{\"code\": \"x = 1\", \"note\": \"n\"}\n", "x = 1"},
        {"```json\n{\"code\": \"x = 2\"}\n```", "x = 2"},
        {"Sure:\n```python\nx = 3\nprint(x)\n```\nDone.", "x = 3\nprint(x)"},
        {"```py\nx = 4\n```", "x = 4"},
        {"```\nx = 5\n```", "x = 5"},
        {"Hello \"there\"\nline two", "print(\"Hello \\\"there\\\"\\nline two\")"},
        {R"({"answer": 1})", "print(\"{\\\"answer\\\": 1}\")"},
        {"  \n ", std::unexpected(std::string("The model sent an empty reply."))},
    };
    for (const auto& [content, answer] : cases)
        EXPECT_EQ(compatible::code_from_text(content), answer) << content;
}

TEST(CompatibleServer, ShowsTheCodeOfATextStillBeingWritten) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"code": "x = )", "x = "},
        {"Here:\n```python\nx = 1\nprint(x)\n``", "x = 1\nprint(x)\n"},
        {"Here:\n```python\nx = 1\n```\nmore", "x = 1"},
        {"Here:\n```pyth", ""},
        {"```json\n{\"code\": \"y = ", "y = "},
        {"Just some prose", ""},
        {"```python\nx = \"caf\xC3", "x = \"caf"},
    };
    for (const auto& [prefix, shown] : cases) EXPECT_EQ(code_so_far_in_text(prefix), shown) << prefix;
}

TEST(CompatibleServer, ListsTheServersModels) {
    FakeServer server(FakeServer::Arguments{},
                      {"--compatible-code", "x", "--models", "qwen2.5-coder,llama-3.1-8b"});
    EXPECT_EQ(list_models(server.base() + "/v1", "k"),
              ModelList(std::vector<std::string>{"qwen2.5-coder", "llama-3.1-8b"}));
    EXPECT_EQ(server.requests()[0].path, "/v1/models");
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer k");
    EXPECT_EQ(compatible::decode_model_names(R"({"data": [{"id": "a"}, {"name": "b"}, 3]})"),
              ModelList(std::vector<std::string>{"a"}));
    EXPECT_FALSE(compatible::decode_model_names(R"({"models": []})").has_value());
}

}  // namespace
}  // namespace lumera::gateway
