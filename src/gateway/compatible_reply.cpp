/*
 * Turns a completion's JSON into Python code in two steps. decode_completion picks the first
 * choice's call and content out of the JSON; code_from_completion then prefers the call and
 * otherwise hands the content to code_from_text. That function tries a bare JSON object, then the
 * first fenced block, and at last wraps the text in a print call, quoted as a JSON string.
 * Malformed JSON is reported as a value, since the parser is told not to throw.
 */
#include "gateway/compatible_reply.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace lumera::gateway::compatible {
namespace {

using nlohmann::json;

const json* string_at(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    // The pointer refers into `object`, so it is good only while that document lives and is
    // unchanged.
    return found != object.end() && found->is_string() ? &*found : nullptr;
}

std::optional<openai::FunctionCall> call_of(const json& message) {
    const json* call = nullptr;
    // An object under "function_call" wins over "tool_calls"; of the latter, just the first entry
    // is looked at. `message` must be a JSON object, which decode_completion has checked.
    if (const auto legacy = message.find("function_call"); legacy != message.end() && legacy->is_object()) {
        call = &*legacy;
    } else if (const auto tools = message.find("tool_calls");
               tools != message.end() && tools->is_array() && !tools->empty()) {
        const json& first = tools->front();
        if (first.is_object() && first.contains("function")) call = &first["function"];
    }
    if (!call) return std::nullopt;
    const json* name = string_at(*call, "name");
    const json* arguments = string_at(*call, "arguments");
    // Without string arguments the call counts as absent, so the content gets its chance. A
    // missing name is tolerated and becomes empty.
    if (!arguments) return std::nullopt;
    return openai::FunctionCall{name ? name->get<std::string>() : std::string(),
                                arguments->get<std::string>()};
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The string under "code" when `text` is a JSON object that has one.
std::optional<std::string> json_code(std::string_view text) {
    const auto value = json::parse(text, nullptr, false);
    if (const json* code = value.is_discarded() ? nullptr : string_at(value, "code"))
        return code->get<std::string>();
    return std::nullopt;
}

// Both views point into the text that was searched, which must outlive the Fence.
struct Fence {
    std::string_view language;
    std::string_view body;
};

// The first fenced block, or nullopt; a block the text ends inside runs to the end.
std::optional<Fence> first_fence(std::string_view text) {
    const auto open = text.find("```");
    if (open == std::string_view::npos) return std::nullopt;
    const auto line_end = text.find('\n', open);
    if (line_end == std::string_view::npos) return std::nullopt;
    // For "```py" and a line feed, open is 0 and line_end is 5, which leaves the 5 - 0 - 3 = 2
    // characters "py".
    const std::string_view language = trimmed(text.substr(open + 3, line_end - open - 3));
    std::string_view body = text.substr(line_end + 1);
    if (const auto close = body.find("```"); close != std::string_view::npos) {
        body = body.substr(0, close);
        if (body.ends_with('\n')) body.remove_suffix(1);  // the closing fence's own line break
    }
    return Fence{language, body};
}

bool is_python(std::string_view language) {
    // A fence with no language is taken for Python.
    return language.empty() || language == "python" || language == "py" || language == "python3";
}

}  // namespace

std::expected<openai::Completion, std::string> decode_completion(std::string_view body) {
    const auto reply = json::parse(body, nullptr, false);
    if (reply.is_discarded()) return std::unexpected(std::string("the reply is not JSON"));
    if (!reply.is_object() || !reply.contains("choices") || !reply["choices"].is_array()) {
        return std::unexpected(std::string("the reply has no choices"));
    }
    openai::Completion completion;
    const json& choices = reply["choices"];
    // An empty array is no decoding error; code_from_completion turns the flag into its own
    // failure text.
    completion.has_choices = !choices.empty();
    if (!completion.has_choices) return completion;
    const json& choice = choices.front();
    if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()) {
        return std::unexpected(std::string("the first choice has no message"));
    }
    const json& message = choice["message"];
    completion.first_call = call_of(message);
    if (const json* content = string_at(message, "content")) completion.content = content->get<std::string>();
    return completion;
}

Answer code_from_completion(openai::Completion completion, const Console& console) {
    if (!completion.has_choices) return std::unexpected(std::string("No choices in the response"));
    if (completion.first_call) return openai::code_from_completion(std::move(completion), console);
    console("Response content: ", completion.content);
    return code_from_text(completion.content);
}

Answer code_from_text(std::string_view content) {
    const std::string_view text = trimmed(content);
    if (text.empty()) return std::unexpected(std::string("The model sent an empty reply."));
    // An object without a string "code", or text that merely begins with a brace, falls through to
    // the fence search.
    if (text.front() == '{') {
        if (auto code = json_code(text)) return std::move(*code);
    }
    if (const auto fence = first_fence(text)) {
        // A json block without "code", like a block in some other language, ends up printed as
        // prose, together with the text around it.
        if (fence->language == "json") {
            if (auto code = json_code(fence->body)) return std::move(*code);
        } else if (is_python(fence->language)) {
            return std::string(fence->body);
        }
    }
    // Prose: the answer prints it, so it still shows as the answer's output.
    return "print(" + json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

}  // namespace lumera::gateway::compatible
