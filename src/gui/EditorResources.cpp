/*
 * Decodes embedded artwork into images, caches knob film strips and their scaled copies, and owns
 * the look and feel, fonts and tooltip window that the editors share. A process-wide counter
 * tracks Handle objects: the first Handle builds the EditorResources, later ones get the same
 * pointer, and the last one to go destroys it. Destroying it also resets the process default look
 * and feel when it was still this one.
 */
#include "gui/EditorResources.h"

#include "ArtworkNames.h"
#include "GuiResources.h"

namespace
{
juce::Image decode(const char* name)
{
    // An unknown name, or data no image format can read, gives an invalid image instead of an
    // error.
    if (const auto* resource = ondrel::artwork::findGuiResource(name))
        return juce::ImageFileFormat::loadFrom(resource->data, resource->size);
    return {};
}

struct SharedState
{
    int users = 0;
    std::unique_ptr<EditorResources> resources;
};

SharedState& shared()
{
    static SharedState state;
    return state;
}
} // namespace

EditorImages::EditorImages()
    : textures { decode(ondrel::artwork::leather), decode(ondrel::artwork::brushedMetal), decode(ondrel::artwork::perforatedMetal) },
      icon(decode(ondrel::artwork::icon))
{
}

juce::Image FilmStripCache::getStrip(const juce::String& name)
{
    // Invalid results are cached as well, so a missing name is looked up only once.
    if (auto it = strips.find(name); it != strips.end())
        return it->second;
    auto image = decode(name.toRawUTF8());
    strips[name] = image;
    return image;
}

juce::Image FilmStripCache::getScaled(const juce::String& name, int frameSize)
{
    const auto key = std::make_pair(name, frameSize);
    // The key pairs the name with the frame size, so each size a knob is shown at has its own
    // copy.
    if (auto it = scaled.find(key); it != scaled.end())
        return it->second;
    const auto strip = getStrip(name);
    // A failed request is not cached, so it is tried again on the next call.
    if (!strip.isValid() || frameSize <= 0)
        return {};
    // The strip's short side is one frame's edge. Example: a 64 x 6400 vertical strip with
    // frameSize 32 gives factor 0.5 and a 32 x 3200 copy.
    const bool horizontal = strip.getWidth() > strip.getHeight();
    const int frameSide = horizontal ? strip.getHeight() : strip.getWidth();
    const double factor = static_cast<double>(frameSize) / frameSide;
    auto copy = strip.rescaled(juce::jmax(1, juce::roundToInt(strip.getWidth() * factor)),
                               juce::jmax(1, juce::roundToInt(strip.getHeight() * factor)), juce::Graphics::highResamplingQuality);
    scaled[key] = copy;
    return copy;
}

EditorResources::EditorResources()
{
    // Members are built before this body runs, so the images exist when their address is handed to
    // the look and feel.
    lookAndFeel.setImages(&images);
    if (const auto* font = ondrel::artwork::findGuiResource(ondrel::artwork::editorFont))
        typeface = juce::Typeface::createSystemTypefaceFor(font->data, font->size);
    const float heights[] = { 16.0f, 18.0f, 100.0f, 21.0f };
    // Without the embedded font, each slot falls back to JUCE's default font at the same height.
    for (size_t i = 0; i < fonts.size(); ++i)
        fonts[i] = typeface != nullptr ? juce::Font(typeface).withHeight(heights[i]) : juce::Font(heights[i]);
    lookAndFeel.setDefaultSansSerifTypeface(typeface);
    lookAndFeel.setPopupMenuFont(fonts[0].withHeight(15.0f));
    // Components without a look and feel of their own now draw with this one.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    // Made after the default is set and given the look and feel explicitly; the destructor
    // detaches it first.
    tooltipWindow = std::make_unique<juce::TooltipWindow>(nullptr, 700);
    tooltipWindow->setLookAndFeel(&lookAndFeel);
}

EditorResources::~EditorResources()
{
    // The tooltip window goes while the look and feel it points at still exists; the default is
    // cleared only if it is still this one, so a default set elsewhere is left alone.
    tooltipWindow->setLookAndFeel(nullptr);
    tooltipWindow.reset();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

EditorResources::Handle::Handle()
{
    auto& state = shared();
    // The count is tested before it rises, so only the first handle builds the resources.
    if (state.users++ == 0)
        state.resources = std::make_unique<EditorResources>();
    resources = state.resources.get();
}

EditorResources::Handle::~Handle()
{
    auto& state = shared();
    // The last handle destroys the resources; getIfOpen returns null from then on.
    if (--state.users == 0)
        state.resources.reset();
}

int EditorResources::getNumUsers()
{
    return shared().users;
}

EditorResources* EditorResources::getIfOpen()
{
    return shared().resources.get();
}
