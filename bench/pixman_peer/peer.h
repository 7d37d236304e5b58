// The pixman peer of a demo's frame: the same picture composed by pixman, the library the X
// server composes with, with the operation of its own that gives exactly the demo's pixels. It
// is there to measure the CPU renderer against, nothing else.
#pragma once

#include <cstdint>

#include "programs.h"

namespace pixman_peer {

// Takes the demo's painted images (the media layer's, through ImagePixels) into pixman images
// of its own, made for the operation that stands for the demo's draws. False, with the reason
// on stderr, where no pixman operation gives the demo's picture exactly.
bool PeerBegin(const tools::Program& program);

// The frame's clear and draws, into a kScreenWidth x kScreenHeight picture of the peer's own.
void PeerFrame(const tools::Program& program, const Phases& phases);

// The last frame's picture, row by row: colour values in the low 24 bits; the top byte is
// pixman's alpha.
const std::uint32_t* PeerPicture();

void PeerEnd();

}  // namespace pixman_peer
