// The floor of a demo's frame: the leanest GL sequence that draws the same picture, one clear
// and one textured quad per draw with the demo's blend factors, straight to GL with none of the
// media layer's bookkeeping. It is there to measure the demos against, nothing else.
#pragma once

#include "programs.h"

namespace floor_path {

// Takes the demo's painted images into textures of its own, in the media layer's GL context
// of an open 640 x 480 screen, and sets the state that every frame keeps. False, with the
// reason on stderr, when that cannot be done.
bool FloorBegin(const tools::Program& program);

// The frame's clear and draws; presenting is the caller's.
void FloorFrame(const tools::Program& program, const Phases& phases);

// Releases what FloorBegin made and hands the GL context back as the media layer left it.
void FloorEnd();

}  // namespace floor_path
