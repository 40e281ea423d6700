/*
 * Tests the credential store against a working Secret Service, one that never replies, and no bus
 * at all. An environment variable says which of these the wrapper script prepared, and fixtures
 * for the other modes skip. The store answers through callbacks delivered by the GLib main
 * context, so the helpers start an operation, run that context until the answer comes, and hand
 * back a plain result. With a working service, the secret-tool program gives a second view of what
 * was stored.
 */
#include "platform/linux/secret_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::platform {
namespace {

using namespace std::chrono_literals;

using LoadResult = std::expected<std::optional<std::string>, std::string>;
using SaveResult = std::expected<void, std::string>;

// The wrapper script names the bus it prepared; anywhere else these tests would
// write into the user's own keyring, so they skip.
void require_mode(std::string_view mode) {
    const char* prepared = std::getenv("LUMERA_SECRET_SERVICE_TEST");
    if (prepared == nullptr || mode != prepared) {
        // The skip returns from this function only. A caller with more setup to do has to test
        // IsSkipped afterwards, or it would carry on against the wrong bus.
        GTEST_SKIP() << "needs run_with_secret_service.sh " << mode;
    }
}

// Runs the main context until `done` holds or `limit` passes.
template <typename Done>
void pump_until(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The iteration below blocks until something happens. This timer wakes it every 10
    // milliseconds, so the condition and the deadline are checked even when no other event
    // arrives.
    const guint tick = g_timeout_add(
        10, [](gpointer) { return gboolean{G_SOURCE_CONTINUE}; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    // The timer callback asks to be kept, so the source would go on firing in the shared context
    // if it were not removed.
    g_source_remove(tick);
}

// The condition never holds, so this runs the context for the full span.
void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
}

// Starts one operation and waits for its answer, checking the answer comes once and never inline.
template <typename Result, typename Start>
Result await(Start start, std::chrono::milliseconds settle = 50ms) {
    std::optional<Result> answer;
    int answers = 0;
    start([&](Result result) {
        answer = std::move(result);
        ++answers;
    });
    // The context has not run since the start call, so an answer counted here was given inside it.
    EXPECT_EQ(answers, 0) << "answered inside the call";
    // The 20 seconds are an upper bound for a stuck operation; normally the wait ends with the
    // first answer.
    pump_until([&] { return answers > 0; }, 20s);
    // Running on for a while gives a wrong second answer the chance to arrive and be counted.
    pump_for(settle);
    EXPECT_EQ(answers, 1);
    if (!answer) return std::unexpected(std::string("no answer"));
    return *answer;
}

// Turns the store's callback interface into a plain call; settle is how long to watch for a second
// answer.
LoadResult load(CredentialStore& store, std::chrono::milliseconds settle = 50ms) {
    return await<LoadResult>([&](auto done) { store.load(done); }, settle);
}

SaveResult save(CredentialStore& store, std::string key, std::chrono::milliseconds settle = 50ms) {
    return await<SaveResult>([&](auto done) { store.save(std::move(key), done); }, settle);
}

// Readable in failure messages, unlike the raw bytes of an expected.
std::string describe(const LoadResult& result) {
    if (!result) return "error: " + result.error();
    // The first star opens the expected and the second the optional, whose empty state means that
    // no key is stored.
    return *result ? "key: " + **result : "none";
}

std::string describe(const SaveResult& result) { return result ? "saved" : "error: " + result.error(); }

// The exit status and standard output of one run; a status of -1 means the program could not be
// started.
struct Tool {
    int status;
    std::string out;
};

// An independent look at the Secret Service, so a round trip through our own code is not the only proof.
Tool secret_tool(std::vector<const char*> args, const std::string& input = {}) {
    // The argument list starts with the program name and must end in a null pointer, which marks
    // its end for GLib.
    std::vector<const char*> argv{"secret-tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    GSubprocess* process = g_subprocess_newv(
        argv.data(),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
        nullptr);
    if (process == nullptr) return {-1, {}};
    gchar* out = nullptr;
    // Sends the input, closes it and waits for the program to finish, so the exit status may be
    // read afterwards. The out pointer stays null if this fails, hence the fallback to an empty
    // string.
    g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, nullptr, nullptr);
    Tool tool{g_subprocess_get_exit_status(process), out ? out : ""};
    g_free(out);
    g_object_unref(process);
    return tool;
}

Tool lookup_with_secret_tool() { return secret_tool({"lookup", "account", "openai-api-key"}); }

// Each test gets a new store object, but the keyring behind it is shared, so setup has to clear
// what an earlier test left.
class SecretStoreWithKeyring : public testing::Test {
protected:
    void SetUp() override {
        require_mode("keyring");
        if (IsSkipped()) return;
        // Saving an empty key deletes the entry, so the tests begin with none stored.
        ASSERT_TRUE(save(*store, ""));
    }

    std::unique_ptr<CredentialStore> store = make_credential_store();
};

TEST_F(SecretStoreWithKeyring, a_saved_key_is_loaded_back_and_stored_in_the_secret_service) {
    // The keys cover plain ASCII, multi-byte characters, outer spaces with quotes and a backslash,
    // and a length of 4096. Quoting, trimming or cutting anywhere on the way would change one of
    // them.
    const std::vector<std::string> keys{
        "sk-proj-0123456789abcdef",
        "clé-ключ-鍵-🔑",
        " key with spaces, \"quotes\" and a \\ backslash ",
        std::string(4096, 'k'),
    };
    for (const auto& key : keys) {
        // Shortened so that the 4096-character key does not flood a failure message.
        SCOPED_TRACE(key.substr(0, 40));
        ASSERT_EQ(describe(save(*store, key)), "saved");
        EXPECT_EQ(describe(load(*store)), "key: " + key);
        const Tool tool = lookup_with_secret_tool();
        EXPECT_EQ(tool.status, 0);
        EXPECT_EQ(tool.out, key);
    }
}

TEST_F(SecretStoreWithKeyring, a_second_key_replaces_the_first_in_one_labelled_entry) {
    ASSERT_EQ(describe(save(*store, "sk-first")), "saved");
    ASSERT_EQ(describe(save(*store, "sk-second")), "saved");

    EXPECT_EQ(describe(load(*store)), "key: sk-second");
    const Tool search = secret_tool({"search", "--all", "account", "openai-api-key"});
    EXPECT_EQ(search.status, 0);
    // The tool prints one bracketed heading per entry, so a single opening bracket means the
    // second save replaced the first instead of adding to it.
    EXPECT_EQ(std::ranges::count(search.out, '['), 1) << search.out;
    EXPECT_NE(search.out.find("label = Lumera OpenAI API key\n"), std::string::npos) << search.out;
    EXPECT_NE(search.out.find("schema = com.lumera.ai.Credentials\n"), std::string::npos) << search.out;
}

TEST_F(SecretStoreWithKeyring, saving_an_empty_key_removes_the_entry_even_when_there_is_none) {
    // Relies on the setup having emptied the keyring.
    EXPECT_EQ(describe(load(*store)), "none");
    ASSERT_EQ(describe(save(*store, "sk-gone-soon")), "saved");

    EXPECT_EQ(describe(save(*store, "")), "saved");
    EXPECT_EQ(describe(load(*store)), "none");
    // The tool exits with 1 when it finds no match, which confirms the removal independently of
    // the store.
    EXPECT_EQ(lookup_with_secret_tool().status, 1);
    // Removing again when nothing is left must also count as success.
    EXPECT_EQ(describe(save(*store, "")), "saved");
}

TEST_F(SecretStoreWithKeyring, a_key_that_cannot_travel_intact_is_refused_and_the_stored_one_kept) {
    ASSERT_EQ(describe(save(*store, "sk-kept")), "saved");

    // The explicit length of 7 covers three characters, the NUL and three more. Without it the
    // string would end at the NUL and the refusal would not be tested.
    EXPECT_EQ(describe(save(*store, std::string("sk-\0cut", 7))),
              "error: credential store: the key contains a NUL character");
    EXPECT_EQ(describe(load(*store)), "key: sk-kept");
}

TEST_F(SecretStoreWithKeyring, a_stored_entry_that_is_not_utf8_fails_the_load) {
    // Another program may have written the entry; the page could not receive it as JSON text.
    ASSERT_EQ(secret_tool({"store", "--label=foreign", "xdg:schema", "com.lumera.ai.Credentials", "account",
                           "openai-api-key"},
                          "sk-\xff\xfe")
                  .status,
              0);

    // The foreign entry carries the same schema and account attribute as the store's own, so the
    // load finds it and fails on its bytes instead of reporting no key.
    EXPECT_EQ(describe(load(*store)), "error: credential store: the stored key is not valid UTF-8");
}

// Owns the Secret Service's name on a connection of its own and drops every call to it,
// as a service that hangs would.
class SecretStoreWithSilentService : public testing::Test {
protected:
    void SetUp() override {
        require_mode("silent");
        if (IsSkipped()) return;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(address, nullptr);
        // Opens a private connection instead of the shared session one, so the filter below cannot
        // swallow messages meant for other users of that one. The two flags make it authenticate
        // as a client and register with the bus.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        ASSERT_NE(connection, nullptr);
        // Installed before the name is requested, so there is no moment when the name is owned and
        // a call could still be answered.
        g_dbus_connection_add_filter(
            connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
                // Only incoming method calls are dropped. Replies have to pass, because the answer
                // to the name request below arrives on this same connection.
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    // The filter owns the message it receives, so dropping it means releasing it
                    // and returning null.
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
        // An outcome of 1 means this connection now owns the name. Since the request refuses to
        // queue, any other owner makes the setup fail here rather than letting the tests reach a
        // real service.
        ASSERT_EQ(outcome, 1u) << "the Secret Service name is taken";
    }

    void TearDown() override {
        // This also runs after a skipped or failed setup, when there may be no connection to
        // release.
        if (connection != nullptr) g_object_unref(connection);
    }

    GDBusConnection* connection = nullptr;
    // A short time-out keeps the tests quick and lies well below the 500 millisecond settle time
    // they use.
    std::unique_ptr<CredentialStore> store = make_secret_store(200ms);
};

TEST_F(SecretStoreWithSilentService, every_operation_gives_up_after_the_time_out_and_answers_once) {
    // The long settle lets the cancelled request come back, which must not answer a second time.
    EXPECT_EQ(describe(load(*store, 500ms)), "error: credential store: timed out");
    // Saving a key and removing one are checked separately, and both must report the time-out just
    // as the load does.
    EXPECT_EQ(describe(save(*store, "sk-never-stored", 500ms)), "error: credential store: timed out");
    EXPECT_EQ(describe(save(*store, "", 500ms)), "error: credential store: timed out");
}

class SecretStoreWithoutBus : public testing::Test {
protected:
    // Nothing follows the mode check, so IsSkipped need not be tested here.
    void SetUp() override { require_mode("nobus"); }

    std::unique_ptr<CredentialStore> store = make_credential_store();
};

TEST_F(SecretStoreWithoutBus, operations_fail_at_once_with_the_bus_error) {
    // The clock covers both operations, including the short settle wait after each, so the limit
    // at the end leaves ample room.
    const auto started = std::chrono::steady_clock::now();
    const LoadResult loaded = load(*store);
    const SaveResult saved = save(*store, "sk-nowhere");

    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("credential store: ")) << loaded.error();
    // The failure has to come from the missing bus and not from waiting for the time-out.
    EXPECT_NE(loaded.error(), "credential store: timed out");
    // The message must stay on one line, although the text of a bus error may come from elsewhere.
    EXPECT_EQ(loaded.error().find('\n'), std::string::npos);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("credential store: ")) << saved.error();
    // The error text must not repeat the key that was being saved.
    EXPECT_EQ(saved.error().find("sk-nowhere"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace lumera::platform
