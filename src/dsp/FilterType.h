#pragma once

#include <array>
#include <cmath>

// The voice filter's types, in menu order. Patches store the index; the editor's menu value is
// the index x 0.01.
namespace filter
{
enum Type : int
{
    Off = 0,
    TransistorLadderLowPass = 1,
    TwoPoleLowPass = 2,
    DiodeLadderLowPass = 3,
    StateVariableLowPass = 4,
    StateVariableHighPass = 5,
    StateVariableBandPass = 6,
    BasicLowPass = 7,
};

inline constexpr int numTypes = 8;

inline constexpr std::array<const char*, numTypes> typeMenuTexts {
    "off", "Transistor ladder", "K 2pole", "Diode ladder",
    "SVF 2p low pass", "SVF 2p high pass", "SVF 2p band pass", "Basic 2p low pass",
};

inline constexpr bool isValidType(int type) { return type >= 0 && type < numTypes; }

// Only the ladders and the two-pole have drive gain staging.
inline constexpr bool takesDrive(int type) { return type >= TransistorLadderLowPass && type <= DiodeLadderLowPass; }

inline constexpr bool isStateVariable(int type) { return type >= StateVariableLowPass && type <= StateVariableBandPass; }

// Menu value (index x 0.01) to type, clamped to the menu.
inline int typeFromMenuValue(double value)
{
    if (!std::isfinite(value))
        return Off;
    const double index = std::round(100.0 * value);
    return index < 0.0 ? 0 : index > numTypes - 1 ? numTypes - 1 : static_cast<int>(index);
}
} // namespace filter
