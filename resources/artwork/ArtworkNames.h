#pragma once

// File names of the generated artwork; the editor finds each by this name among the embedded
// resources. Film strips are named by knob kind, then "uniPolar" or "biPolar", then "2.png"
// (the mod list's bipolar strip is the exception).
namespace ondrel::artwork
{
inline constexpr const char* leather = "leather.jpg";                 // 1280 x 800
inline constexpr const char* brushedMetal = "brushedMetal.jpg";       // 900 x 900
inline constexpr const char* perforatedMetal = "perforatedMetal.jpg"; // 1280 x 800
inline constexpr const char* icon = "icon.png";                       // 24 x 24
inline constexpr const char* knobUniPolar = "knobuniPolar2.png";      // 7650 x 100, 76 frames
inline constexpr const char* knobBiPolar = "knobbiPolar2.png";
inline constexpr const char* fineKnobUniPolar = "fineKnobuniPolar2.png"; // 25500 x 100, 255 frames
inline constexpr const char* fineKnobBiPolar = "fineKnobbiPolar2.png";
inline constexpr const char* modListBiPolar = "modListBipolar1.png";  // 12750 x 50, 255 frames
} // namespace ondrel::artwork
