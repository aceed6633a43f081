#pragma once

#include <cstddef>

namespace ondrel::resources
{
// The factory preset archive compiled into the program: a ZIP whose paths begin with
// "factory/", built from the preset sources at build time.
struct FactoryArchive
{
    const void* data;
    std::size_t size;
};
FactoryArchive factoryPresetArchive();
} // namespace ondrel::resources
