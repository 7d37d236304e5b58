// PNG files of the media layer's colour values, for the tools and the tests on every platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tools {

// Writes `width` x `height` colour values (red in the low byte), row 0 at the top, as an 8-bit
// RGB PNG. Empty when written, otherwise why not.
std::string WritePng(const std::filesystem::path& file, const std::uint32_t* colours, int width, int height);

}  // namespace tools
