// What the three blended demos share: ring images made into layers of the same numbers, and
// the one blend pass of every frame.
#pragma once

#include <span>

#include "frame.h"
#include "rings.h"

// The Direct3D 7 blend factor numbers that the demos choose from.
inline constexpr int kInverseSourceColour = 4;
inline constexpr int kDestinationAlpha = 7;
inline constexpr int kInverseDestinationColour = 10;

struct BlendFactors {
  int source;
  int destination;
};

// Creates and paints the images of a ring table row, then makes layer n from image n.
void PaintLayers(const RingImages& rings);

// One blend pass: the factors, then the draws in order, each blended over what the earlier
// ones left.
void BlendPass(BlendFactors factors, std::span<const Placement> draws);
