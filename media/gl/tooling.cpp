// What the GL renderer lends a tool that draws in its context itself.
#include "gl.h"
#include "tooling.h"

const char* MediaShaderVersion()
{
  return media::ShaderVersion();
}
