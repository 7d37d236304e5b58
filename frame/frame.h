// The demo frame: what every program does around its effect. Start-up and shutdown, the frame
// loop's fixed steps, the two phase accumulators and position rounding.
#pragma once

#include <array>

#include "media.h"

// The display every demo opens.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kScreenDepth = 32;
inline constexpr const char* kTitle = "Exampe by ro!k aka 'Pelmir Ostrand' in 2007";

inline constexpr int kEscape = 1;  // the scan code that ends a program

// Angles in radians, advanced by one addition each per frame and never wrapped: the n-th
// frame draws with the sum of n - 1 steps, accumulated one addition at a time.
struct Phases {
  double a = 0.0;
  double b = 0.0;
};

inline constexpr double kPhaseStepA = 0.05;
inline constexpr double kPhaseStepB = 0.025;

void AdvancePhases(Phases& phases);
Phases PhasesOfFrame(int frame);  // frame 1 is the first

// Where one draw puts an image or a layer, by its number.
struct Placement {
  int number;
  int x;
  int y;
};

// Nearest integer, halves to the even neighbour, as IEEE arithmetic rounds by default.
int RoundPosition(double value);
// One coordinate of a path: the sine or cosine of a phase, times the radius, plus the offset.
int PathPosition(double radius, double sine_or_cosine, double offset);
// The two paths that most demos draw on, both of the same amplitude and offset: a figure-of-eight
// (x from cos B, y from sin A), then a circle (x from sin A, y from cos A), with the images or
// layers numbered `on_eight` and `on_circle`.
std::array<Placement, 2> FigureEightAndCircle(const Phases& phases, double amplitude, double offset,
                                              int on_eight, int on_circle);

// Start-up of the program's own runtime support, before any service. A demo's arguments choose
// only how it shows (media.h: DisplayAsSaver, DisplayInWindow): those of a screensaver where the
// platform starts one with arguments of its own (SaverArguments), otherwise --saver, or as an
// xscreensaver hack --root, --window-id ID, or XSCREENSAVER_WINDOW alone. --help or -h prints
// its usage on stdout and ends it with status 0, anything else prints a one-line usage on stderr
// and ends it with status 2. Then SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program after the frame in
// progress, through its normal shutdown.
void StartUp(int argc, char** argv);
// Opens the demo's display; false when it cannot be had, and then the reason is on stderr.
bool OpenScreen();
// Releases whatever the start-up got and gives the exit status of a program that cannot run:
// 2 when the display was set up wrong, as for a wrong argument, 1 otherwise.
int StartFailed();

// The fixed steps before a frame's draws: the black back buffer, then the keyboard snapshot.
void FrameBegin();
// The fixed steps after them, in this order: the phases advanced, then the frame presented.
void AdvanceAndPresent(Phases& phases);
// The loop's test, after presenting: Escape held, a saver's end (DisplayEnded), or one of the
// signals that StartUp catches.
bool EndRequested();
// 0 after Escape or a saver's end, 128 + the signal number after one of the signals that StartUp
// catches; in a screensaver's window that signal ends the program itself, as its screensaver
// expects of a hack.
int ExitStatus();
