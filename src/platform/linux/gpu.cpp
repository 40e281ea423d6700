#include "platform/gpu.h"

#include "platform/linux/early_result.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string_view>

namespace lumera::platform {
namespace {

bool lists(const char* extensions, std::string_view name) {
    std::string_view rest = extensions != nullptr ? extensions : "";
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

template <typename Function>
Function egl(const char* name) {
    return reinterpret_cast<Function>(eglGetProcAddress(name));
}

// Mesa's surfaceless platform loads the driver the web process would: the graphics card's
// when there is one, the software renderer otherwise, whose device Mesa marks as such.
bool check_software() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!lists(client, "EGL_MESA_platform_surfaceless") || !lists(client, "EGL_EXT_device_query"))
        return false;
    auto get_display = egl<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    auto display_attribute = egl<PFNEGLQUERYDISPLAYATTRIBEXTPROC>("eglQueryDisplayAttribEXT");
    auto device_string = egl<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    if (get_display == nullptr || display_attribute == nullptr || device_string == nullptr) return false;

    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    // Left initialised: Mesa's eglTerminate loses some of what it allocated, which the leak
    // checker of sanitised builds reports at every exit.
    EGLAttrib device = 0;
    return display_attribute(display, EGL_DEVICE_EXT, &device) &&
           lists(device_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS),
                 "EGL_MESA_device_software");
}

EarlyResult<bool>& software_check() {
    static EarlyResult<bool> check(check_software);
    return check;
}

}  // namespace

void start_gpu_check() { software_check().start(); }

bool renders_in_software() { return software_check().get(); }

}  // namespace lumera::platform
