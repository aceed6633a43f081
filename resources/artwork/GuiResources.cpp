/*
 * Maps a file name to its embedded bytes. The resource table is expanded once into extern
 * declarations and once into a static array, which findGuiResource searches in order.
 */
#include "GuiResources.h"

#include <array>
#include <cstdint>

#define ONDREL_GUI_RESOURCE(symbol, fileName) \
    extern "C" const unsigned char symbol[];  \
    extern "C" const std::uint64_t symbol##_size;
#include "GuiResourceTable.inc"
#undef ONDREL_GUI_RESOURCE

namespace ondrel::artwork
{
const GuiResource* findGuiResource(std::string_view name)
{
#define ONDREL_GUI_RESOURCE(symbol, fileName) GuiResource { fileName, symbol, static_cast<std::size_t>(symbol##_size) },
    static const GuiResource resources[] = {
#include "GuiResourceTable.inc"
    };
#undef ONDREL_GUI_RESOURCE
    // The first entry with a matching name wins, and an unknown name gives null.
    for (const auto& resource : resources)
        if (resource.name == name)
            return &resource;
    return nullptr;
}
} // namespace ondrel::artwork
