#include "blended.h"

void PaintLayers(const RingImages& rings)
{
  PaintRings(rings);
  for (int n = 0; n < rings.count; ++n)
    LayerCreate(n, n);
}

// The factors go after BlendPassBegin, which starts every pass with its own pair.
void BlendPass(BlendFactors factors, std::span<const Placement> draws)
{
  BlendPassBegin();
  BlendFactorsSet(factors.source, factors.destination);
  for (const Placement& draw : draws)
    LayerDraw(draw.number, draw.x, draw.y);
  BlendPassEnd();
}
