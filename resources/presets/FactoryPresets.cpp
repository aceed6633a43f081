#include "FactoryPresets.h"

#include <cstdint>

// Written by the assembler from the archive the builder made.
extern "C" const unsigned char ondrel_factory_presets[];
extern "C" const std::uint64_t ondrel_factory_presets_size;

namespace ondrel::resources
{
FactoryArchive factoryPresetArchive()
{
    return { ondrel_factory_presets, static_cast<std::size_t>(ondrel_factory_presets_size) };
}
} // namespace ondrel::resources
