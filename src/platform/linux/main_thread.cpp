#include "platform/main_thread.h"

#include "common/contained.h"

#include <glib.h>

namespace lumera::platform {

void run_on_main(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // An exception must not unwind into the event loop's C frames, which would end the
            // process; a call the task held is answered when the task is freed.
            common::run_contained(*static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lumera::platform
