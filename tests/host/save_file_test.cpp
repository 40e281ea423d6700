/*
 * Tests the save_file command from its JSON message to the file on disk. The harness replaces
 * threads with two task queues and the save dialog with a list of pending callbacks, so a test
 * decides when the user answers and when work runs. A call goes through handle, which checks the
 * arguments and opens the dialog; answering the dialog queues the write, and drain runs the queued
 * tasks until the reply arrives. Replies are collected in a list, so a missing or repeated answer
 * shows up in its size.
 */
#include "host/command_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumera::host {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The dialog is a stand-in that remembers what it was asked; the test answers for the user.
struct Harness {
    std::deque<Task> workers;
    std::deque<Task> main;
    std::vector<std::string> suggested;
    std::vector<platform::SavePathChosen> pending;
    // Declared after the queues and lists its callbacks use. Members are destroyed in reverse
    // order, so the bridge goes first and anything it does while being destroyed still finds them
    // alive.
    CommandBridge bridge{"t",
                         {
                             .on_worker = [this](Task t) { workers.push_back(std::move(t)); },
                             .on_main = [this](Task t) { main.push_back(std::move(t)); },
                             .start_url_opener = {},
                             .ask = {},
                             .choose_save_path =
                                 [this](const std::string& name, platform::SavePathChosen done) {
                                     suggested.push_back(name);
                                     // Keeping the callback leaves the dialog open until the test
                                     // calls it with a path, calls it with no value, or destroys
                                     // it.
                                     pending.push_back(std::move(done));
                                 },
                         }};
    fs::path dir;

    Harness() {
        std::string pattern = (fs::temp_directory_path() / "lumera-save-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~Harness() { fs::remove_all(dir); }

    // Runs tasks on the calling thread until both queues are empty, taking worker tasks before
    // main ones. A worker task that posts its answer to the main queue is therefore followed up in
    // the same call.
    void drain() {
        while (!workers.empty() || !main.empty()) {
            auto& queue = workers.empty() ? main : workers;
            // The task is moved out and removed before it runs, because running it may add to the
            // same queue.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }
    // Sends one command with the token the bridge was built with. The list is shared with the
    // reply callback, so it stays valid however long the bridge holds on to the reply.
    std::shared_ptr<std::vector<Answer>> save(const json& args) {
        auto answers = std::make_shared<std::vector<Answer>>();
        bridge.handle(json{{"token", "t"}, {"command", "save_file"}, {"args", args}}.dump(), true,
                      Reply([answers](const Answer& a) { answers->push_back(a); }));
        return answers;
    }
};

// Binary mode and a whole-buffer copy keep the bytes exact, which the PNG comparison needs.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Answer failure(std::string text) { return std::unexpected(std::move(text)); }

const json text_file = {{"name", "answers.py"}, {"data", "print(1)\n"}, {"encoding", "text"}};

TEST(SaveFile, BadArgumentsAreRefusedBeforeAnyDialog) {
    // Copies the valid arguments and replaces one value, so a refusal can be traced to that value
    // alone.
    const auto with = [](const char* key, json value) {
        json args = text_file;
        args[key] = std::move(value);
        return args;
    };
    // The cases cover missing keys, a wrong type, names that are not plain file names, an unknown
    // encoding and undecodable data. The name of 256 letters is one over the usual limit of 255
    // bytes.
    const std::pair<json, std::string> cases[] = {
        {json::object(),
         "invalid args `name` for command `save_file`: command save_file missing required key name"},
        {with("data", 5),
         "invalid args `data` for command `save_file`: invalid type: integer `5`, expected a string"},
        {{{"name", "a.csv"}, {"data", ""}},
         "invalid args `encoding` for command `save_file`: command save_file missing required key encoding"},
        {with("name", ""), "Failed to save file: `` is not a plain file name"},
        {with("name", "../a.csv"), "Failed to save file: `../a.csv` is not a plain file name"},
        {with("name", ".."), "Failed to save file: `..` is not a plain file name"},
        {with("name", std::string(256, 'a')),
         "Failed to save file: `" + std::string(256, 'a') + "` is not a plain file name"},
        {with("encoding", "utf-16"),
         "Failed to save file: unknown encoding `utf-16`, expected `text` or `base64`"},
        {{{"name", "a.png"}, {"data", "not base64"}, {"encoding", "base64"}},
         "Failed to save file: the data is not valid base64"},
    };
    for (const auto& [args, expected] : cases) {
        Harness h;
        const auto answers = h.save(args);
        h.drain();
        ASSERT_EQ(answers->size(), 1u) << args;
        EXPECT_EQ(answers->front(), failure(expected)) << args;
        // An empty list shows that the refusal came before the dialog was asked for.
        EXPECT_TRUE(h.suggested.empty());
    }
}

TEST(SaveFile, WritesWhereTheUserChoseOffTheMainThreadAndAnswersThePath) {
    Harness h;
    // The data decodes to the eight bytes of the PNG signature. They include a byte above 127 and
    // both kinds of line ending, so any text conversion on the way would show.
    const auto answers = h.save({{"name", "chart.png"}, {"data", "iVBORw0KGgo="}, {"encoding", "base64"}});
    ASSERT_EQ(h.suggested, std::vector<std::string>{"chart.png"});
    EXPECT_TRUE(answers->empty());  // the dialog is still open

    const auto chosen = (h.dir / "my chart.png").string();
    h.pending[0](chosen);
    // Choosing a path must only queue the write. The file appears once drain runs the worker task,
    // which keeps disk work off the thread that reported the choice.
    EXPECT_EQ(h.workers.size(), 1u);
    EXPECT_FALSE(fs::exists(chosen));
    h.drain();
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->front(), Answer(json(chosen)));
    EXPECT_EQ(read(chosen), "\x89PNG\r\n\x1a\n");
}

TEST(SaveFile, CancellingAnswersNullAndWritesNothing) {
    Harness h;
    const auto answers = h.save(text_file);
    // No value stands for a cancelled dialog. That is answered as a successful JSON null, not as
    // an error.
    h.pending[0](std::nullopt);
    h.drain();
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->front(), Answer(json(nullptr)));
    EXPECT_TRUE(fs::is_empty(h.dir));
}

TEST(SaveFile, AWriteFailureAnswersItsText) {
    Harness h;
    const auto answers = h.save(text_file);
    // The parent folder is never created, so the write already fails at its temporary file, which
    // belongs in the same folder as the target.
    const auto chosen = h.dir / "gone" / "answers.py";
    h.pending[0](chosen.string());
    h.drain();
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->front(), failure("Failed to save file: cannot create a temporary file in " +
                                        chosen.parent_path().string() + ": No such file or directory"));
}

TEST(SaveFile, ADialogThatNeverAnswersStillEndsTheCall) {
    Harness h;
    const auto answers = h.save(text_file);
    // Destroying the callback unused must itself produce the error answer; drain is not called
    // here, so no queued task could deliver it.
    h.pending.clear();  // the dialog went away with the window
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_FALSE(answers->front());
}

}  // namespace
}  // namespace lumera::host
