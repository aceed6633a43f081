#include "EmbeddedResources.h"

#include <array>

namespace ondrel::resources
{
namespace generated
{
// Written at build time by ondrel_minblep_generator.
extern const unsigned char minBlep_32_256_4[];
extern const std::size_t minBlep_32_256_4_size;
// Copied at build time from DefaultPatch.ondrelpreset.
extern const unsigned char defaultPatch[];
extern const std::size_t defaultPatch_size;
} // namespace generated

const EmbeddedResource* findResource(std::string_view name)
{
    static const std::array<EmbeddedResource, 2> resources { {
        { "minBlep_32_256_4", generated::minBlep_32_256_4, generated::minBlep_32_256_4_size },
        { "defaultPatch", generated::defaultPatch, generated::defaultPatch_size },
    } };

    for (const auto& resource : resources)
        if (resource.name == name)
            return &resource;
    return nullptr;
}
} // namespace ondrel::resources
