/*
 * Holds the system prompts of the two backends to their exact text. The rules both prompts share
 * are constants; each exact-text test lists them in its backend's order together with the lines
 * that belong to that backend, and the layout helper turns the list into the expected string. The
 * last test builds on the fixed prompts and checks how the page's data summaries are attached to
 * them.
 */
#include "gateway/prompts.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumera::gateway {
namespace {

// The text opens with a line break, and each entry gets eight spaces in front and a line break
// behind. An empty entry is no exception: it becomes a line of eight spaces, not a bare line
// break, so {"a", ""} gives "\n        a\n        \n".
std::string indented(const std::vector<std::string>& lines) {
    std::string text = "\n";
    for (const std::string& line : lines) text += "        " + line + "\n";
    return text;
}

const std::string first_rule =
    "You are Lumera, an AI developed by Norlo Labs. You are an expert data scientist that "
    "generates Python code to answer users' data questions.";
const std::string libraries_rule =
    "- The code you generate will be executed in a Pyodide environment. You can use libraries "
    "like `pandas`, `numpy`, `matplotlib`, and `plotly` for your analysis.";
const std::string files_rule =
    "- If files exist, load them in from the current directory like pd.read_csv('file.csv'). If "
    "no files exist, try to answer the question with sample data. If the question is not "
    "data-related, answer conversationally.";
const std::string comments_rule = "- Include detailed comments in the code you produce.";
const std::string visual_rule =
    "- If provided a data or visualization question, you always try to answer in a "
    "visualization. You use Plotly to answer all visualization queries.";
const std::string conversational_rule =
    "- If the question is not data-related or cannot be answered with a visualization, answer "
    "conversationally. If a question is not related to previous messages, treat it as a new "
    "conversation - do NOT just copy previous responses.";
const std::string print_rule =
    "- If you want to respond to the user with a message, you MUST use a print statement.";
const std::string data_rule =
    "The data you will be analyzing is the following. This map includes the file name as the "
    "key and df.info() on a truncated subset of the file as the value. Leverage these qualities "
    "of the dataset to answer the user's questions.";

TEST(Prompts, OpenAiPromptIsExact) {
    const std::string expected = indented(
        {first_rule, libraries_rule, "",
         "The instructions you MUST respect:", "- Only return valid Python code snippets in a string format.",
         files_rule, comments_rule, visual_rule, conversational_rule, print_rule,
         "- If displaying a visualization with categories, you MUST use different colors for "
         "each category. Make the visualizations understandable and aesthetically pleasing.",
         "", data_rule});
    EXPECT_EQ(fixed_prompt(Backend::OpenAi), expected);
    // The length is checked on the expected text itself, so an edit made alike to the prompt and
    // to the constants above still fails until this number is changed on purpose.
    EXPECT_EQ(expected.size(), 1618u);
}

TEST(Prompts, OllamaPromptIsExact) {
    const std::string expected =
        indented({first_rule, libraries_rule, "", "The instructions you MUST respect:",
                  "- You MUST respond in a JSON that contains the \"code\" key with the response - written "
                  "in Python code - as its value. ALWAYS include the 'code' key and ALWAYS have a value "
                  "for it.",
                  files_rule, comments_rule, visual_rule, conversational_rule, print_rule, "", data_rule});
    EXPECT_EQ(fixed_prompt(Backend::Ollama), expected);
    EXPECT_EQ(expected.size(), 1563u);
}

TEST(Prompts, SummariesFollowThePromptInLiteralQuoting) {
    // The page's JSON text of {"a.csv": "x\n\"y\" z"} with a non-breaking space in it.
    const std::string csv = "{\"a.csv\":\"x\\n\\\"y\\\"\u00a0z\"}";
    const std::string expected_tail = R"("{\"a.csv\":\"x\\n\\\"y\\\"\u{a0}z\"}")";
    for (Backend backend : {Backend::OpenAi, Backend::Ollama}) {
        // An empty map holds nothing to escape, so just the surrounding quotes are added.
        EXPECT_EQ(system_prompt(backend, "{}"), std::string(fixed_prompt(backend)) + "\"{}\"");
        EXPECT_EQ(system_prompt(backend, csv), std::string(fixed_prompt(backend)) + expected_tail);
    }
}

}  // namespace
}  // namespace lumera::gateway
