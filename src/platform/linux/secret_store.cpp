/*
 * Loads, saves and removes one account's key in the Secret Service through libsecret, without
 * blocking the caller. SecretStore starts a request and passes an Operation to libsecret as a raw
 * pointer; the finishing callback takes it back into a unique_ptr, turns the outcome into a result
 * and answers. A timer inside the Operation may answer first, after which the late callback only
 * frees it. Timer and callback run on the context that was the thread's default when the request
 * began, so the Operation needs no lock.
 */
#include "platform/linux/secret_store.h"

#include "common/wipe.h"

#include <libsecret/secret.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

namespace lumera::platform {
namespace {

constexpr auto default_timeout = std::chrono::seconds(10);
constexpr const char* account_attribute = "account";

const SecretSchema* schema() {
    // Built field by field: the struct's reserved members would otherwise need spelling out.
    static const SecretSchema value = [] {
        // Zeroed first, because the empty entry after the single attribute ends the list for
        // libsecret.
        SecretSchema built{};
        built.name = "com.lumera.ai.Credentials";
        // Without flags libsecret matches the schema's name as well as the account, so changing
        // the name would leave keys already stored unfound.
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {account_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &value;
}

std::string failure(std::string_view fault) { return "credential store: " + std::string(fault); }

// Takes ownership of the error and frees it, so callers must not touch it afterwards.
std::string failure(GError* error) {
    std::string text = failure(error->message);
    g_error_free(error);
    return text;
}

// One request to the Secret Service. It lives until libsecret calls back, which it does
// exactly once even after a cancel; the time-out may have answered the caller before that.
class Operation {
public:
    using Done = std::variant<CredentialStore::LoadDone, CredentialStore::SaveDone>;

    Operation(Done done, std::chrono::milliseconds timeout)
        : done_(std::move(done)),
          cancellable_(g_cancellable_new()),
          context_(g_main_context_ref_thread_default()) {
        // The default of ten seconds becomes 10000 here.
        timer_ = g_timeout_source_new(static_cast<guint>(timeout.count()));
        // The source holds a bare pointer to this object, which is why the destructor must stop
        // it.
        g_source_set_callback(timer_, &Operation::on_timeout, this, nullptr);
        g_source_attach(timer_, context_);
    }

    ~Operation() {
        stop_timer();
        g_object_unref(cancellable_);
        g_main_context_unref(context_);
    }

    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    GCancellable* cancellable() const { return cancellable_; }

    void answer_load(std::expected<std::optional<std::string>, std::string> result) {
        if (auto done = take_done()) std::get<CredentialStore::LoadDone>(std::move(*done))(std::move(result));
    }

    void answer_save(std::expected<void, std::string> result) {
        if (auto done = take_done()) std::get<CredentialStore::SaveDone>(std::move(*done))(std::move(result));
    }

private:
    // Empties done_ before the callback runs, so whichever comes first, the time-out or libsecret,
    // answers and the other finds nothing. Stopping the timer here also keeps it from firing once
    // an answer is on its way.
    std::optional<Done> take_done() {
        stop_timer();
        return std::exchange(done_, std::nullopt);
    }

    void stop_timer() {
        if (timer_ == nullptr) return;
        // Destroying detaches the source from its context; the unref then drops the reference held
        // since its creation. Null marks it as stopped, so take_done and the destructor can both
        // call this.
        g_source_destroy(timer_);
        g_source_unref(timer_);
        timer_ = nullptr;
    }

    static gboolean on_timeout(gpointer data) {
        auto* self = static_cast<Operation*>(data);
        // Cancelling does not free the operation: libsecret's callback still arrives on a later
        // turn of the loop, and its answer is dropped.
        g_cancellable_cancel(self->cancellable_);
        std::string text = failure("timed out");
        if (auto done = self->take_done()) {
            // Load and save callbacks both accept an unexpected string, so one visitor serves
            // either.
            std::visit([&](auto& callback) { callback(std::unexpected(text)); }, *done);
        }
        return G_SOURCE_REMOVE;
    }

    std::optional<Done> done_;
    GCancellable* cancellable_;
    GMainContext* context_;
    GSource* timer_ = nullptr;
};

void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Operation> operation(static_cast<Operation*>(data));
    GError* error = nullptr;
    gchar* password = secret_password_lookup_finish(result, &error);
    if (error != nullptr) return operation->answer_load(std::unexpected(failure(error)));
    // A null password without an error means no entry was found. An empty one counts the same,
    // matching save, where an empty key removes the entry.
    if (password == nullptr || *password == '\0') {
        // secret_password_free clears the memory before releasing it, and accepts null.
        secret_password_free(password);
        return operation->answer_load(std::nullopt);
    }
    // The key goes to the page as JSON text, which must be UTF-8.
    if (!g_utf8_validate(password, -1, nullptr)) {
        secret_password_free(password);
        return operation->answer_load(std::unexpected(failure("the stored key is not valid UTF-8")));
    }
    std::string key(password);
    secret_password_free(password);
    operation->answer_load(std::move(key));
}

void on_store(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Operation> operation(static_cast<Operation*>(data));
    GError* error = nullptr;
    secret_password_store_finish(result, &error);
    if (error != nullptr) return operation->answer_save(std::unexpected(failure(error)));
    operation->answer_save({});
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Operation> operation(static_cast<Operation*>(data));
    GError* error = nullptr;
    // FALSE without an error means there was nothing to remove, which is what was asked.
    secret_password_clear_finish(result, &error);
    if (error != nullptr) return operation->answer_save(std::unexpected(failure(error)));
    operation->answer_save({});
}

// Each request gets its own Operation, so overlapping calls have separate timers and answers.
class SecretStore final : public CredentialStore {
public:
    SecretStore(std::chrono::milliseconds timeout, CredentialEntry entry)
        : timeout_(timeout), account_(entry.account), label_(entry.label) {}

    void load(LoadDone done) override {
        auto* operation = new Operation(std::move(done), timeout_);
        secret_password_lookup(schema(), operation->cancellable(), on_lookup, operation, account_attribute,
                               account_.c_str(), nullptr);
    }

    void save(std::string key, SaveDone done) override {
        // libsecret takes a C string: a NUL inside would silently cut the key short.
        if (key.find('\0') != std::string::npos) {
            common::wipe(key);
            // Answered without an Operation, since with no request made there would be no
            // libsecret callback to free it.
            return answer_later(std::move(done), failure("the key contains a NUL character"));
        }
        auto* operation = new Operation(std::move(done), timeout_);
        // An empty key asks for the entry to be removed; on_clear reports the outcome through the
        // same SaveDone.
        if (key.empty()) {
            secret_password_clear(schema(), operation->cancellable(), on_clear, operation, account_attribute,
                                  account_.c_str(), nullptr);
            return;
        }
        // libsecret copies the key into its own secure memory before this call returns.
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(), key.c_str(),
                              operation->cancellable(), on_store, operation, account_attribute,
                              account_.c_str(), nullptr);
        common::wipe(key);
    }

private:
    // Keeps the promise never to answer inside the call.
    static void answer_later(SaveDone done, std::string text) {
        struct Pending {
            SaveDone done;
            std::string text;
        };
        GSource* idle = g_idle_source_new();
        g_source_set_callback(
            idle,
            [](gpointer data) -> gboolean {
                auto* pending = static_cast<Pending*>(data);
                pending->done(std::unexpected(pending->text));
                return G_SOURCE_REMOVE;
            },
            new Pending{std::move(done), std::move(text)},
            [](gpointer data) { delete static_cast<Pending*>(data); });
        // With no thread default this passes null, which g_source_attach takes as the global
        // default context.
        g_source_attach(idle, g_main_context_get_thread_default());
        // The context now holds the source; removing it after its one run deletes the Pending.
        g_source_unref(idle);
    }

    std::chrono::milliseconds timeout_;
    std::string account_;
    std::string label_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_store(std::chrono::milliseconds timeout, CredentialEntry entry) {
    return std::make_unique<SecretStore>(timeout, entry);
}

std::unique_ptr<CredentialStore> make_credential_store(CredentialEntry entry) {
    return make_secret_store(default_timeout, entry);
}

}  // namespace lumera::platform
