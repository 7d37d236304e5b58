// The media layer: a full-screen display, off-screen images with disc painting, colour-keyed
// copies and a keyboard snapshot, as a handful of free functions over one platform (SDL2 on the
// Linux desktop, the Win32 API on Windows, the browser's APIs through emscripten) and one of two
// renderers (OpenGL 3.3 core or ES 3.0, WebGL 2 in the browser; the CPU's own integer loops).
//
// Every operation that can fail returns nonzero for success and 0 for failure. Images are named
// by small numbers that the caller chooses. A colour value holds red in bits 0-7, green in
// bits 8-15 and blue in bits 16-23; black (0) is the transparent colour of every image.
#pragma once

#include <cstdint>

// Display service: the window, the full-screen display and its back buffer.
int DisplayInit();
// Nonzero when the last DisplayInit failed on how the user set it up (MOIRE_RENDERER naming no
// renderer) rather than on what the machine offers; it has said so on stderr.
int DisplayMisconfigured();
int ScreenOpen(int width, int height, int depth, const char* title);
int ScreenClear(std::uint32_t colour);
void ScreenPresent();
void DisplayShutdown();

// How the display shows, chosen before DisplayInit (the programs' arguments choose it): by
// default a window of its own, full screen in the program's mode. As a saver, for idle daemons:
// full screen in the desktop's mode, asking the desktop for no wake-up, and ended by a key, a
// click or the pointer moved. In a window that a screensaver hands over by its id (an X window;
// 0, the screen's root window): drawn at that window's size, which it follows, and nothing else
// done to it; ended when the window goes, and the keyboard reads no keys.
void DisplayAsSaver();
void DisplayInWindow(std::uint64_t window);
// Nonzero once a saver should end: the input that ends it has come, or its window is gone.
int DisplayEnded();
// Where the platform starts screensavers with arguments of its own (Windows: a program named
// NAME.scr, with /s, /p HWND or /c), takes them, before anything else: nonzero when they make the
// program a saver (DisplayAsSaver) or show it in a window (DisplayInWindow), 0 when they are not
// the platform's and the program takes them by its own rules. Settings asked for are answered
// here, and a screensaver's arguments given wrong are refused with one line on stderr: both end
// the process, with status 0 and 2.
int SaverArguments(int argc, char** argv);

// Keyboard snapshot: 256 PC scan codes (set 1, Escape is 1), read only while the program is in front.
int KeyboardInit();
int KeyboardPoll();
int KeyHeld(int key);
void KeyboardShutdown();

// Images: created black, painted with discs between DrawBegin and DrawEnd, kept for the whole run.
inline constexpr int kImageTexture = 4;  // image flag: the image may become a blended layer

int ImageCreate(int image, int width, int height, int flags = 0);
int DrawBegin(int image);
void DrawDisc(int x, int y, int radius, std::uint32_t colour);
void DrawEnd();
std::uint32_t ColourPack(int red, int green, int blue);

// Copies an image with its top-left corner at (x, y) onto the back buffer, leaving out black pixels.
int KeyedDraw(int image, int x, int y);

// Blended layers: an image made with kImageTexture drawn as a textured rectangle, one texel per
// pixel, each pixel combined with the back buffer through a pair of Direct3D 7 blend factor
// numbers (1 zero ... 13 both inverse source alpha; any other number keeps its factor as it
// is). The back buffer counts as opaque: destination alpha is 1. Black texels leave it alone.
// Layer numbers are their own name space; a layer shows its image's pixels as they are when it
// is drawn and owns nothing of the image. Draws happen only inside a blend pass, which starts
// with the factors 5 and 6 (source alpha, inverse source alpha).
int LayerInit();
int LayerCreate(int layer, int image);
int BlendPassBegin();
void BlendFactorsSet(int source, int destination);
void LayerDraw(int layer, int x, int y);
void BlendPassEnd();
void LayerShutdown();
