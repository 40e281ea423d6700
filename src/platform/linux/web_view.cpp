#include "common/origin.h"
#include "common/wipe.h"
#include "platform/gpu.h"
#include "platform/linux/crash_loop.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/sandbox.h"
#include "platform/linux/shell_parts.h"
#include "platform/main_thread.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <string_view>

namespace lumera::platform {
namespace {

struct ViewState {
    const ShellConfig* config;
    GtkWindow* window;
    WebKitWebView* view = nullptr;
    // Three stops within a minute: a page that crashes as it loads is not loaded for ever.
    CrashLoopGuard stops{3, std::chrono::minutes(1)};
};

// True for the origin itself and any address under it (not for "lumera://application").
bool on_origin(std::string_view uri, std::string_view origin) {
    return common::after_origin(uri, origin).has_value();
}

void answer(WebKitURISchemeRequest* request, const ShellConfig& config, PageResponse page) {
    const auto size = static_cast<gint64>(page.body.size());
    auto* body = new std::string(std::move(page.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), page.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
    // fetch() and WebAssembly streaming read the type from the headers, not from the call above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", config.app_origin.c_str());
    if (!page.content_security_policy.empty()) {
        soup_message_headers_append(headers, "Content-Security-Policy", page.content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Decompressing the chart library (4.7 MB) on the main thread froze the window for a frame or
// more (170 ms on a busy machine), so files are read on GLib's worker threads and only the
// finished answer comes back to the main thread.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    struct Job {
        const ShellConfig* config;
        std::string uri;
        PageResponse page;
    };
    auto* job =
        new Job{static_cast<const ShellConfig*>(data), webkit_uri_scheme_request_get_uri(request), {}};
    GTask* task = g_task_new(
        request, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
            answer(WEBKIT_URI_SCHEME_REQUEST(source), *job->config, std::move(job->page));
        },
        nullptr);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<Job*>(p); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        job->page = job->config->serve(job->uri);
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const auto& state = *static_cast<ViewState*>(data);
    // The handler is told nothing about the calling frame; the token in the message covers
    // subframes, and this covers a top frame that somehow left the page origin.
    const char* shown = webkit_web_view_get_uri(state.view);
    const bool trusted = shown != nullptr && on_origin(shown, state.config->page_origin);
    // A call or its answer may carry the OpenAI key: each copy here is wiped once it is read.
    std::string message;
    if (jsc_value_is_string(value)) {
        GCharPtr text(jsc_value_to_string(value));
        message = text.get();
        common::wipe(text.get(), message.size());
    }

    auto* held = webkit_script_message_reply_ref(reply);
    auto deliver = [held](std::string answer) {
        run_on_main([held, answer = std::move(answer)]() mutable {
            // The reply is serialised across to the page, so any JS context can carry it. One
            // context serves the whole process: tearing a JS VM down per reply is costly.
            static JSCContext* const context = jsc_context_new();
            GObjectPtr<JSCValue> wire(jsc_value_new_string(context, answer.c_str()));
            common::wipe(answer);
            webkit_script_message_reply_return_value(held, wire.get());
            webkit_script_message_reply_unref(held);
        });
    };
    state.config->on_message(message, trusted, std::move(deliver));
    common::wipe(message);
    return TRUE;
}

// The event travels as an argument, never as script text, so nothing in it is ever run.
PagePush page_push(WebKitWebView* view, std::string receiver) {
    auto held = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    });
    g_weak_ref_init(held.get(), view);
    return [held, receiver = std::move(receiver)](const std::string& event) {
        GObjectPtr<WebKitWebView> shown(static_cast<WebKitWebView*>(g_weak_ref_get(held.get())));
        if (!shown) return;
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        g_variant_dict_insert(&args, "event", "s", event.c_str());
        webkit_web_view_call_async_javascript_function(shown.get(), receiver.c_str(), -1,
                                                       g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    };
}

// Keeps every frame on the page origin and refuses new windows; links for the browser go
// through open_url. The page itself creates no frames, so about:blank, about:srcdoc, blob: and
// data: documents are refused too (a blob: of the origin is saved, never shown): each of them
// would share the origin, and with it the bridge, with content the page never wrote.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
    const auto& state = *static_cast<ViewState*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (on_origin(uri, state.config->page_origin)) return FALSE;
    // The chart's own download button goes to a data: address in this engine (a blob: link of the
    // page's origin in others). Those become downloads through the save dialog, never documents.
    constexpr std::string_view blob = "blob:";
    const bool link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const bool own_blob =
        link && uri.starts_with(blob) && on_origin(uri.substr(blob.size()), state.config->page_origin);
    if (own_blob || uri.starts_with("data:")) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The engine's reason for a stopped web process, as the page's notice names it.
const char* stopped_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "memory";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "ended";
    }
    return "unknown";
}

// A stopped web process (a crash, or the memory limit: answers run in it) leaves the window
// empty. The page is loaded afresh, with a new runtime, and told why, so it can say so; unless
// it keeps stopping, when the host says so itself and the user decides.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& state = *static_cast<ViewState*>(data);
    const char* why = stopped_reason(reason);
    if (!state.stops.reload_after_stop(CrashLoopGuard::Clock::now())) {
        std::fprintf(
            stderr, "the page's web process stopped (%s) again and again; not loading the page again\n", why);
        show_crash_loop_notice(view, reason, [&state] {
            state.stops.forget();
            webkit_web_view_load_uri(state.view, state.config->start_url.c_str());
        });
        return;
    }
    std::fprintf(stderr, "the page's web process stopped (%s); loading the page again\n", why);
    webkit_web_view_load_uri(view, (state.config->start_url + "?stopped=" + why).c_str());
}

// Files dragged in from other applications are swallowed here, before the web view would
// open them or hand the page a drop. Drags inside the page keep working.
gboolean refuse_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
    if (gtk_drag_get_source_widget(drag) != nullptr) return FALSE;
    gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
    return TRUE;
}
gboolean refuse_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
    if (gtk_drag_get_source_widget(drag) != nullptr) return FALSE;
    gtk_drag_finish(drag, FALSE, FALSE, time);
    return TRUE;
}

#ifdef LUMERA_AUTOMATION
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& state = *static_cast<ViewState*>(data);
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(state.config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state.config->app_name.c_str());
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                         return static_cast<WebKitWebView*>(view);
                     }),
                     state.view);
}
#endif

std::expected<GObjectPtr<WebKitWebContext>, std::string> create_context(const ShellConfig& config,
                                                                        ViewState* state) {
    GObjectPtr<WebKitWebsiteDataManager> data(
        webkit_website_data_manager_new("base-data-directory", config.data_directory.c_str(),
                                        "base-cache-directory", config.cache_directory.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
    // Model-written code can run script in the web process; the sandbox keeps it from the
    // user's files and session.
    if (auto sandboxed = enable_sandbox(context.get()); !sandboxed) return std::unexpected(sandboxed.error());

    webkit_web_context_register_uri_scheme(context.get(), config.scheme.c_str(), serve,
                                           const_cast<ShellConfig*>(&config), nullptr);
    // Secure and CORS-enabled so fetch, module workers and WebAssembly work from the app origin.
    // Not "local": WebKitGTK then fails every Blob/File read and module worker on the origin.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
    route_downloads(context.get(), config);
    // One page that never navigates: the engine's in-memory cache of what the page fetched
    // would only hold megabytes no one asks for again (3-6 MB once the runtime has loaded), and
    // the runtime's files are kept on disk by the host already.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
#ifdef LUMERA_AUTOMATION
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), state);
#else
    (void)state;
#endif
    return context;
}

// The web inspector, too, is for development and automation builds only: in a release it
// would let anyone at the keyboard read the page's memory, the key included.
#ifdef LUMERA_AUTOMATION
constexpr gboolean controlled_by_automation = TRUE;
constexpr gboolean developer_extras = TRUE;
#else
constexpr gboolean controlled_by_automation = FALSE;
constexpr gboolean developer_extras = FALSE;
#endif

}  // namespace

std::expected<WebKitWebView*, std::string> create_web_view(const ShellConfig& config, GtkWindow* window) {
    auto* state = new ViewState{&config, window};
    g_object_set_data_full(G_OBJECT(window), "lumera-view", state,
                           [](gpointer data) { delete static_cast<ViewState*>(data); });

    auto context = create_context(config, state);
    if (!context) return std::unexpected(context.error());
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const auto& source : config.top_frame_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), config.message_handler.c_str(), nullptr);
    const std::string signal = "script-message-with-reply-received::" + config.message_handler;
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_message), state);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context->get(), "user-content-manager",
                     content.get(), "is-controlled-by-automation", controlled_by_automation, nullptr));
    if (view == nullptr) return std::unexpected(std::string("the web view could not be created"));
    state->view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, developer_extras);
    // Composited, the software renderer puts every frame together, and each kind of drawing it
    // has not met yet waits for its shader compiler: a streaming answer's frames stalled for
    // 250-450 ms as it began. Drawn without compositing, WebGL charts still draw.
    if (renders_in_software()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), state);
    handle_file_choosers(view, config);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
    g_signal_connect(view, "drag-motion", G_CALLBACK(refuse_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(refuse_drop), nullptr);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    if (config.connect_push) config.connect_push(page_push(view, config.push_receiver));
    return view;
}

}  // namespace lumera::platform
