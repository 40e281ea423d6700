#include "host/command_bridge.h"
#include "host/file_access.h"
#include "host/file_serving.h"
#include "store/conversation_store.h"
#include "store/sqlite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

namespace lumera::host {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Owns a directory of its own for one test and deletes it with everything inside, so tests cannot
// see each other's files.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and it
        // returns a pointer into that buffer. Assigning to path copies the name before the string
        // goes away.
        std::string pattern = (fs::temp_directory_path() / "lumera-bridge-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // Replaces the content if the name exists, which is how a test changes a file. Binary mode
    // keeps the byte count and the digest exact.
    std::string write(const std::string& name, const std::string& bytes) const {
        const auto file = (path / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can read the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
};

// Workers and the main thread are queues drained by hand: an answer given inline on the main
// thread, before any worker ran, shows up as answered too early.
struct Harness {
    // Must come first: the store opens its database inside this directory, and reverse destruction
    // closes the store before the directory is removed.
    TempDir dir;
    store::ConversationStore conversations{(dir.path / "conversations.sqlite3").string()};
    FileAccess files{"lumera://app"};
    std::deque<Task> workers;
    std::deque<Task> main;
    std::vector<std::string> dialog_titles;
    std::optional<std::string> located;
    std::set<std::string> answered_inline;
    CommandBridge bridge{"t",
                         {
                             .on_worker = [this](Task t) { workers.push_back(std::move(t)); },
                             .on_main = [this](Task t) { main.push_back(std::move(t)); },
                             .conversations = &conversations,
                             .files = &files,
                             .choose_open_path =
                                 [this](const std::string& title, platform::OpenPathChosen done) {
                                     dialog_titles.push_back(title);
                                     // Queued rather than called at once, as a real dialog answers
                                     // later. located is read when the task runs.
                                     main.push_back([this, done] { done(located); });
                                 },
                         }};

    // The callback writes to a local variable by reference. That works because both queues are
    // emptied before the function returns.
    Answer invoke(const std::string& command, const json& args = json::object()) {
        std::optional<Answer> answer;
        bridge.handle(json{{"token", "t"}, {"command", command}, {"args", args}}.dump(), true,
                      Reply([&answer](const Answer& a) { answer = a; }));
        // Has to be noted before the loop below, since afterwards an early answer looks like any
        // other.
        if (answer) answered_inline.insert(command);
        while (!workers.empty() || !main.empty()) {
            auto& queue = workers.empty() ? main : workers;
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
        // Throws when the command never answered, which fails the test instead of returning a
        // made-up result.
        return answer.value();
    }
    json ok(const std::string& command, const json& args = json::object()) {
        auto answer = invoke(command, args);
        // The message is evaluated only when the check fails, which is the only time error() may
        // be read. The test then goes on with a JSON null.
        EXPECT_TRUE(answer) << command << ": " << answer.error();
        return answer.value_or(json());
    }
};

TEST(ConversationCommands, SaveListLoadAndDeleteRoundTrip) {
    Harness h;
    const json chart = {{"data", json::array({{{"x", {1, 2}}}})}, {"layout", json::object()}};
    EXPECT_EQ(h.ok("list_conversations"), (json{{"conversations", json::array()},
                                                {"next", nullptr},
                                                {"lastOpened", nullptr},
                                                {"notice", nullptr}}));

    EXPECT_EQ(h.ok("save_conversation",
                   {{"id", "c1"},
                    {"title", "Sales by month"},
                    {"questions", 1},
                    {"put",
                     {{{"key", "out"}, {"position", 2.5}, {"kind", "output"}, {"body", chart}},
                      {{"key", "q"}, {"position", 1}, {"kind", "question"}, {"body", "why?"}}}},
                    {"remove", json::array()}}),
              (json{{"dropped", json::array()}}));
    h.ok("save_conversation", {{"id", "c2"}, {"title", "Other"}, {"questions", 0}});

    const auto listing = h.ok("list_conversations");
    ASSERT_EQ(listing["conversations"].size(), 2u);
    EXPECT_EQ(listing["conversations"][0]["id"], "c2");
    EXPECT_EQ(listing["conversations"][1]["title"], "Sales by month");
    EXPECT_GT(listing["conversations"][1]["updated"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(listing["lastOpened"], "c2");

    const auto loaded = h.ok("load_conversation", {{"id", "c1"}});
    EXPECT_EQ(loaded["questions"], 1);
    EXPECT_EQ(loaded["records"],
              (json{{{"key", "q"}, {"position", 1.0}, {"kind", "question"}, {"body", "why?"}},
                    {{"key", "out"}, {"position", 2.5}, {"kind", "output"}, {"body", chart}}}));
    EXPECT_EQ(h.ok("list_conversations")["lastOpened"], "c1");

    EXPECT_EQ(h.invoke("load_conversation", {{"id", "zz"}}),
              Answer(std::unexpected("No saved conversation zz.")));
    EXPECT_EQ(h.ok("delete_conversation", {{"id", "c1"}}), json(nullptr));
    EXPECT_EQ(h.ok("delete_conversation", {{"id", "c1"}}), json(nullptr));
    EXPECT_EQ(h.ok("list_conversations")["conversations"].size(), 1u);
    EXPECT_EQ(h.ok("delete_all_conversations"), json(nullptr));
    EXPECT_TRUE(h.ok("list_conversations")["conversations"].empty());
    EXPECT_TRUE(h.answered_inline.empty());  // the store is only ever reached on a worker
}

// The page reads the answer as JSON text: a damaged file's body that is not JSON is read as null,
// and ill-formed UTF-8 is repaired.
TEST(ConversationCommands, StoredBodiesReachThePageAsValidJson) {
    Harness h;
    const json chart = {{"type", "plotly"}, {"data", "{\"data\": [{\"x\": [1, 2]}]}"}};
    h.ok("save_conversation", {{"id", "c"},
                               {"title", "T \"quoted\""},
                               {"questions", 1},
                               {"put",
                                {{{"key", "out"}, {"position", 0.5}, {"kind", "output"}, {"body", chart}},
                                 {{"key", "bad"}, {"position", 1}, {"kind", "answer"}, {"body", "x"}},
                                 {{"key", "bytes"}, {"position", 2}, {"kind", "answer"}, {"body", "x"}}}}});
    {
        auto db = store::Connection::open((h.dir.path / "conversations.sqlite3").string());
        ASSERT_TRUE(db);
        auto damage = db->prepare("UPDATE records SET body = ?1 WHERE key = ?2");
        ASSERT_TRUE(damage);
        ASSERT_TRUE(damage->bind(1, std::string_view("{\"role\": ")).bind(2, std::string_view("bad")).run());
        damage->reset();
        ASSERT_TRUE(
            damage->bind(1, std::string_view("\"caf\xC3\"")).bind(2, std::string_view("bytes")).run());
    }
    std::string wire;
    h.bridge.handle(json{{"token", "t"}, {"command", "load_conversation"}, {"args", {{"id", "c"}}}}.dump(),
                    true, Reply::as_text([&wire](std::string text) { wire = std::move(text); }));
    while (!h.workers.empty() || !h.main.empty()) {
        auto& queue = h.workers.empty() ? h.main : h.workers;
        auto task = std::move(queue.front());
        queue.pop_front();
        task();
    }
    const auto loaded = json::parse(wire).at("ok");
    EXPECT_EQ(loaded["title"], "T \"quoted\"");
    EXPECT_EQ(loaded["records"],
              (json{{{"key", "out"}, {"position", 0.5}, {"kind", "output"}, {"body", chart}},
                    {{"key", "bad"}, {"position", 1.0}, {"kind", "answer"}, {"body", nullptr}},
                    {{"key", "bytes"}, {"position", 2.0}, {"kind", "answer"}, {"body", "caf\uFFFD"}}}));
}

TEST(ConversationCommands, MalformedSavesAreRefusedAndStoreNothing) {
    const json good = {{"id", "c"}, {"title", "t"}, {"questions", 1}};
    // Copies the valid arguments and changes one field, so each failure can only come from that
    // field.
    auto with = [&good](const char* key, json value) {
        auto args = good;
        args[key] = std::move(value);
        return args;
    };
    // The last put cases lack a body or have a number as key. One bad record is enough to refuse
    // the whole save.
    const std::pair<json, std::string> cases[] = {
        {json::object(),
         "invalid args `id` for command `save_conversation`: command save_conversation missing required key "
         "id"},
        {with("id", ""),
         "invalid args `id` for command `save_conversation`: expected a conversation id that is not empty"},
        {with("questions", -1),
         "invalid args `questions` for command `save_conversation`: expected a whole number, 0 or more"},
        {with("questions", 1.5),
         "invalid args `questions` for command `save_conversation`: expected a whole number, 0 or more"},
        {with("put", json::object()),
         "invalid args `put` for command `save_conversation`: expected an array of records"},
        {with("put", {{{"key", "k"}, {"position", 1}, {"kind", "code"}}}),
         "invalid args `put` for command `save_conversation`: expected records of a text key, a number "
         "position, a "
         "text kind and a body"},
        {with("put", {{{"key", 1}, {"position", 1}, {"kind", "code"}, {"body", 1}}}),
         "invalid args `put` for command `save_conversation`: expected records of a text key, a number "
         "position, a "
         "text kind and a body"},
        {with("remove", {1}),
         "invalid args `remove` for command `save_conversation`: expected an array of text keys"},
    };
    // Shared by all cases, so the single listing at the end shows that none of them left anything
    // behind.
    Harness h;
    for (const auto& [args, failure] : cases) {
        EXPECT_EQ(h.invoke("save_conversation", args), Answer(std::unexpected(failure))) << args.dump();
    }
    EXPECT_TRUE(h.ok("list_conversations")["conversations"].empty());
}

TEST(ConversationCommands, ListingPagesOnByTheNextCursor) {
    Harness h;
    for (int i = 0; i < 5; ++i)
        h.ok("save_conversation", {{"id", "c" + std::to_string(i)}, {"title", "t"}, {"questions", 0}});
    // Saved within one millisecond or not, the newest saved comes first.
    std::vector<std::string> walked;
    json args = {{"limit", 2}};
    for (int pages = 1;; ++pages) {
        const auto page = h.ok("list_conversations", args);
        EXPECT_EQ(page["lastOpened"], "c4");
        for (const auto& entry : page["conversations"]) walked.push_back(entry["id"]);
        if (page["next"].is_null()) {
            EXPECT_EQ(pages, 3);
            break;
        }
        ASSERT_LT(pages, 3);
        args["after"] = page["next"];
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"c4", "c3", "c2", "c1", "c0"}));
    EXPECT_EQ(h.ok("list_conversations")["conversations"].size(), 5u);
}

TEST(ConversationCommands, BadPageArgumentsAreRefused) {
    const std::string limit =
        "invalid args `limit` for command `list_conversations`: expected a whole number from 1 to 200";
    const std::string after =
        "invalid args `after` for command `list_conversations`: expected the `next` of an earlier listing";
    const std::pair<json, std::string> cases[] = {
        {{{"limit", 0}}, limit},
        {{{"limit", -1}}, limit},
        {{{"limit", 201}}, limit},
        {{{"limit", 2.5}}, limit},
        {{{"limit", "10"}}, limit},
        {{{"limit", nullptr}}, limit},
        {{{"limit", std::numeric_limits<std::uint64_t>::max()}}, limit},
        {{{"after", ""}}, after},
        {{{"after", "c1"}}, after},
        {{{"after", "100"}}, after},
        {{{"after", "100."}}, after},
        {{{"after", "100.0"}}, after},
        {{{"after", "100.2.3"}}, after},
        {{{"after", "1e3.2"}}, after},
        {{{"after", " 100.2"}}, after},
        {{{"after", "99999999999999999999.1"}}, after},
        {{{"after", 7}},
         "invalid args `after` for command `list_conversations`: invalid type: integer `7`, expected a "
         "string"},
    };
    Harness h;
    h.ok("save_conversation", {{"id", "c"}, {"title", "t"}, {"questions", 0}});
    for (const auto& [args, failure] : cases) {
        EXPECT_EQ(h.invoke("list_conversations", args), Answer(std::unexpected(failure))) << args.dump();
    }
    // The bounds themselves, and a well-formed cursor past every entry.
    EXPECT_EQ(h.ok("list_conversations", {{"limit", 1}})["conversations"].size(), 1u);
    EXPECT_EQ(h.ok("list_conversations", {{"limit", 200}})["conversations"].size(), 1u);
    EXPECT_TRUE(h.ok("list_conversations", {{"after", "-5.1"}})["conversations"].empty());
}

// The digest expected for a file holding just "abc". It goes together with size 3 in the checks
// below.
const std::string abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Fetches an address and returns the body. An address outside the user files gets no response at
// all, which is different from a 404 response.
std::string served(const FileAccess& files, const std::string& url, int status = 200) {
    auto response = serve_user_file(files, url, "default-src 'none'");
    EXPECT_TRUE(response);
    // A failed EXPECT_TRUE does not leave the function, so this return prevents reading an empty
    // response.
    if (!response) return "";
    EXPECT_EQ(response->status, status) << url;
    return response->body;
}

TEST(FileCommands, ChosenFilesAreCheckedAndServedOnlyAsChecked) {
    Harness h;
    const auto path = h.dir.write("sales.csv", "abc");
    // gone.csv is never written, so it is a chosen path without a file.
    h.files.chose({path, (h.dir.path / "gone.csv").string()});
    const auto chosen = h.ok("chosen_files");
    ASSERT_EQ(chosen.size(), 1u);  // a chosen file that is gone is not listed
    EXPECT_EQ(chosen[0]["name"], "sales.csv");
    EXPECT_EQ(chosen[0]["path"], path);
    EXPECT_EQ(chosen[0]["size"], 3);
    EXPECT_EQ(chosen[0]["sha256"], abc_sha256);

    auto same = h.ok("check_file", {{"path", path}, {"size", 3}, {"sha256", abc_sha256}});
    EXPECT_EQ(same["state"], "same");
    const std::string url = same["url"];
    EXPECT_TRUE(url.starts_with("lumera://app/_file/")) << url;
    EXPECT_EQ(served(h.files, url), "abc");
    EXPECT_EQ(served(h.files, "lumera://app/_file/guessed", 404), "");
    EXPECT_FALSE(serve_user_file(h.files, "lumera://app/index.html", ""));

    // Changed since: the old address no longer serves it; checking again gives the new bytes.
    h.dir.write("sales.csv", "abcd");
    EXPECT_EQ(served(h.files, url, 404), "");
    // Sends the old size and digest on purpose. The file now has 4 bytes, so the state is
    // "changed", and the answer carries the new size and a new address.
    auto changed = h.ok("check_file", {{"path", path}, {"size", 3}, {"sha256", abc_sha256}});
    EXPECT_EQ(changed["state"], "changed");
    EXPECT_EQ(changed["size"], 4);
    EXPECT_EQ(served(h.files, changed["url"]), "abcd");

    fs::remove(path);
    EXPECT_EQ(h.ok("check_file", {{"path", path}, {"size", 3}, {"sha256", abc_sha256}}),
              (json{{"state", "missing"}}));
    EXPECT_EQ(served(h.files, url, 404), "");
}

TEST(FileCommands, OnlyPathsThePageWasGivenAreRead) {
    Harness h;
    const auto secret = h.dir.write("secret.txt", "abc");
    const json check = {{"path", secret}, {"size", 3}, {"sha256", abc_sha256}};
    EXPECT_EQ(h.invoke("check_file", check),
              Answer(std::unexpected("The file " + secret + " was not chosen in Lumera.")));

    // A stored file record that names the path, once loaded, makes it the page's to check; an
    // answer's output that holds a "path" (a chart's shape, say) does not.
    const auto other = h.dir.write("other.txt", "abc");
    const json check_other = {{"path", other}, {"size", 3}, {"sha256", abc_sha256}};
    h.ok("save_conversation", {{"id", "c"},
                               {"title", "t"},
                               {"questions", 0},
                               {"put",
                                {{{"key", "f"},
                                  {"position", 0},
                                  {"kind", "file"},
                                  {"body", {{"files", {{{"name", "secret.txt"}, {"path", secret}}}}}}},
                                 {{"key", "o"},
                                  {"position", 1},
                                  {"kind", "output"},
                                  {"body", {{"type", "plotly"}, {"shapes", {{{"path", other}}}}}}}}}});
    EXPECT_FALSE(h.invoke("check_file", check));
    h.ok("load_conversation", {{"id", "c"}});
    EXPECT_EQ(h.ok("check_file", check)["state"], "same");
    EXPECT_FALSE(h.invoke("check_file", check_other));
}

TEST(FileCommands, LocateAsksByNameAndAnswersThePickedFile) {
    Harness h;
    // No file was picked, which is answered with null and not with a failure.
    EXPECT_EQ(h.ok("locate_file", {{"name", "sales.csv"}}), json(nullptr));
    EXPECT_EQ(h.dialog_titles, std::vector<std::string>{"Locate sales.csv"});

    // The picked file has another name than the one asked for. The answer describes the picked
    // file, while the dialog title uses the requested name.
    h.located = h.dir.write("moved.csv", "abc");
    const auto found = h.ok("locate_file", {{"name", "sales.csv"}});
    EXPECT_EQ(found["path"], *h.located);
    EXPECT_EQ(found["name"], "moved.csv");
    EXPECT_EQ(found["sha256"], abc_sha256);
    EXPECT_EQ(served(h.files, found["url"]), "abc");
    // Picking a file also makes its path open to later checks, just as choosing it does.
    EXPECT_EQ(h.ok("check_file", {{"path", *h.located}, {"size", 3}, {"sha256", abc_sha256}})["state"],
              "same");
}

}  // namespace
}  // namespace lumera::host
