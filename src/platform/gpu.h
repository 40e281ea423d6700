#pragma once
// Whether the page is drawn by a graphics card or by the processor standing in for one.

namespace lumera::platform {

// Starts finding out on a thread of its own: asking means loading the graphics driver (some
// 40 ms), so it runs beside GTK's start. Called once, before GTK starts.
void start_gpu_check();

// True when the only renderer is a software one. Waits for the check started above, or makes
// it here when none was started. False when the renderer cannot be asked.
bool renders_in_software();

}  // namespace lumera::platform
