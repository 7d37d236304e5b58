#include "png.h"

#include <cerrno>
#include <cstring>
#include <vector>

// File names are UTF-8 on Windows too, where stb then opens them by their wide name.
#define STBIW_WINDOWS_UTF8
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace tools {

std::string WritePng(const std::filesystem::path& file, const std::uint32_t* colours, int width, int height)
{
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t at = 0; at < rgb.size() / 3; ++at)
    for (std::size_t channel = 0; channel < 3; ++channel)
      rgb[at * 3 + channel] = static_cast<unsigned char>(colours[at] >> (8 * channel));
  const std::u8string name = file.u8string();
  errno = 0;
  if (stbi_write_png(reinterpret_cast<const char*>(name.c_str()), width, height, 3, rgb.data(), width * 3))
    return "";
  return errno != 0 ? std::strerror(errno) : "the PNG could not be made";
}

}  // namespace tools
