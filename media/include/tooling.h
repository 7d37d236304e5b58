// Switches, read-back and hooks for the project's tools, tests and benchmarks. The programs
// never use them: a program always takes the full screen of a real display and is paced by it.
#pragma once

#include <cstdint>

// Call before DisplayInit: accept SDL's video drivers that show nothing (offscreen, dummy),
// open a plain window of the screen's size instead of taking the full screen, and present
// frames as fast as they come instead of waiting for the display.
void MediaToolMode();

// Call before DisplayInit where a tool's "--renderer" option, not the user, set MOIRE_RENDERER:
// a renderer that cannot be had is then blamed on the option.
void MediaRendererFromOption();

// The back buffer as it stands, as width x height colour values with row 0 at the top.
int ScreenRead(std::uint32_t* colours);

// An image's pixels as colour values, row by row; null when the number names no image.
const std::uint32_t* ImagePixels(int image, int* width, int* height);

// "gl" or "cpu": the renderer that DisplayInit chose; null before it has succeeded.
const char* MediaRendererName();

// For a tool that draws in the GL renderer's context itself: the first line that its shaders
// need, and its back buffer shown at once as drawn, without the renderer's frame or pacing.
const char* MediaShaderVersion();
void ScreenSwapGl();

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The desktop's window resized to width x height, each at least 1, as a window manager may size
// it; nothing while the display has no window. The display hears of it at the next ScreenPresent.
void WindowResize(int width, int height);
#endif
