#pragma once

#include <cstddef>
#include <string_view>

namespace ondrel::resources
{
// A named block of bytes compiled into the program.
struct EmbeddedResource
{
    std::string_view name;
    const unsigned char* data;
    std::size_t size;
};

// The resource with that name, or null.
const EmbeddedResource* findResource(std::string_view name);
} // namespace ondrel::resources
