// OpenGL through the loader that the media layer's GL renderer uses, whose context the floor
// draws in: epoxy on the Linux desktop, glad on Windows (the benchmarks have no browser build).
#pragma once

#ifdef _WIN32
#include <glad/gl.h>
#else
#include <epoxy/gl.h>
#endif
