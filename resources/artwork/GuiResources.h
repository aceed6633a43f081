#pragma once

#include <cstddef>
#include <string_view>

namespace ondrel::artwork
{
struct GuiResource
{
    std::string_view name;
    const unsigned char* data;
    std::size_t size;
};

// The embedded picture or font with that file name, or null.
const GuiResource* findGuiResource(std::string_view name);

inline constexpr const char* editorFont = "OpenSans-Semibold.ttf";
} // namespace ondrel::artwork
