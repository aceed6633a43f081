#pragma once

#include "gui/OrvelleLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>

// The background textures and the icon, decoded from the embedded artwork.
class EditorImages
{
public:
    EditorImages();

    // 1280 x 800 leather, 900 x 900 brushed metal, 1280 x 800 perforated metal.
    const juce::Image& getTexture(int i) const { return textures[static_cast<size_t>(juce::jlimit(0, 2, i))]; }
    const juce::Image& getIcon() const { return icon; }

private:
    std::array<juce::Image, 3> textures;
    juce::Image icon;
};

// Knob film strips and their copies scaled to the sizes knobs are shown at.
class FilmStripCache
{
public:
    // The embedded strip of that file name (invalid when there is none).
    juce::Image getStrip(const juce::String& name);
    // The strip scaled so that one frame is frameSize pixels square.
    juce::Image getScaled(const juce::String& name, int frameSize);
    int getNumScaledCopies() const { return static_cast<int>(scaled.size()); }

private:
    std::map<juce::String, juce::Image> strips;
    std::map<std::pair<juce::String, int>, juce::Image> scaled;
};

// What every editor of the process shares: one look and feel (also the process default while
// an editor is open), one tooltip window, the images, the typeface and its fonts, and the film
// strip cache. Made by the first editor that opens, gone with the last one that closes, so
// nothing outlives the editors or leaks between them.
class EditorResources
{
public:
    // Message thread. Each editor holds one handle for its lifetime.
    class Handle
    {
    public:
        Handle();
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        EditorResources* operator->() const { return resources; }
        EditorResources& operator*() const { return *resources; }

    private:
        EditorResources* resources;
    };

    static int getNumUsers();
    // The resources while any editor is open, else null.
    static EditorResources* getIfOpen();

    OrvelleLookAndFeel& getLookAndFeel() { return lookAndFeel; }
    const EditorImages& getImages() const { return images; }
    FilmStripCache& getFilmStrips() { return filmStrips; }
    juce::TooltipWindow& getTooltipWindow() { return *tooltipWindow; }
    // Heights 16, 18, 100 and 21.
    const juce::Font& getFont(int i) const { return fonts[static_cast<size_t>(juce::jlimit(0, 3, i))]; }
    juce::Typeface::Ptr getTypeface() const { return typeface; }

    EditorResources();
    ~EditorResources();

private:
    OrvelleLookAndFeel lookAndFeel;
    EditorImages images;
    FilmStripCache filmStrips;
    juce::Typeface::Ptr typeface;
    std::array<juce::Font, 4> fonts;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
};
