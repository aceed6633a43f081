#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The twelve colours everything in the editor is drawn with, filled from one of nine schemes.
// Components may keep a pointer to one entry: the entry stays where it is when the scheme
// changes, so they see the new colour at their next paint.
class ColorSet
{
public:
    enum Entry
    {
        pointer = 0,
        knobBody,
        accent,
        background,
        buttonFill,
        track,
        rim,
        boxFill,
        boxHighlight,
        extra,
        shadow,
        text,
    };
    static constexpr int numColours = 12;
    static constexpr int numSchemes = 9;
    static constexpr int standardScheme = 0;

    ColorSet() { setStandardColors(); }
    ColorSet(const ColorSet&) = delete;
    ColorSet& operator=(const ColorSet&) = delete;

    // Scheme 0, the set of a fresh look and feel.
    void setStandardColors() { applyScheme(standardScheme); }
    // Any integer: taken modulo 9, a negative remainder selects scheme 8.
    void applyScheme(int scheme);

    juce::Colour get(Entry entry) const { return juce::Colour(colours[static_cast<size_t>(entry)]); }
    juce::uint32 argb(Entry entry) const { return colours[static_cast<size_t>(entry)]; }
    const juce::uint32* pointerTo(Entry entry) const { return entryPointers[static_cast<size_t>(entry)]; }

    // A: pressed buttons write their text in the text colour (off: in the knob body colour).
    bool pressedTextInTextColour() const { return flagA; }
    bool flagBSet() const { return flagB; }
    // C: slider thumbs in the pointer colour (off: in the knob body colour).
    bool thumbInPointerColour() const { return flagC; }
    int getScheme() const { return scheme; }

    static const char* schemeName(int scheme);
    // The twelve ARGB colours of a scheme 0..8.
    static std::array<juce::uint32, numColours> schemeColours(int scheme);
    // One turn of the colour channels: red takes green, green takes blue, blue takes red.
    static juce::uint32 rotateChannels(juce::uint32 argb);
    static int normaliseScheme(int scheme);

private:
    std::array<juce::uint32, numColours> colours {};
    std::array<juce::uint32*, numColours> entryPointers {
        &colours[0], &colours[1], &colours[2], &colours[3], &colours[4], &colours[5],
        &colours[6], &colours[7], &colours[8], &colours[9], &colours[10], &colours[11],
    };
    bool flagA = true, flagB = true, flagC = true;
    int scheme = standardScheme;
};
