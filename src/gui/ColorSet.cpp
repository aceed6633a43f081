/*
 * Turns a scheme number into a table of stored colours and writes it into the set's entries. Any
 * int is folded onto a scheme by remainder, and schemes 3 and 4 reuse the dusk table with every
 * colour's channels turned once or twice. applyScheme sets the three flags and writes the table
 * through entryPointers in index order.
 */
#include "gui/ColorSet.h"

namespace
{
using Table = std::array<juce::uint32, ColorSet::numColours>;

// Entries 0..11 of each stored scheme. The three "Dusk" schemes share one table and differ by
// turns of the colour channels.
constexpr Table orvelleBlue { 0xFFE6F0FF, 0xFF90AEC8, 0xFFE6A064, 0xFF5A788C, 0xFF41535F, 0xFF1E2832,
                              0xC430323C, 0xFF506478, 0xFF64788C, 0xFF3C4650, 0x30000000, 0xFF000000 };
constexpr Table velvetDiva { 0xFFB4B4B4, 0xFF5A5A5A, 0xFFB49646, 0xFF643030, 0xFF282828, 0xFF1C1C1C,
                             0xC4828282, 0xFF464646, 0xFF323232, 0xFF964646, 0x20000000, 0xFFE4E4DC };
constexpr Table dusk { 0xFF8282FF, 0xFF5A5A5A, 0xFF9696A0, 0xFF1E1E1E, 0xFF464646, 0xFF000000,
                       0xC48282FF, 0xFF323232, 0xFF3C3C3C, 0xFF964646, 0x20000000, 0xFFE4E4DC };
constexpr Table velvetBlue { 0xFFAABED2, 0xFF5A5A5A, 0xFFB4A858, 0xFF304664, 0xFF282828, 0xFF1C1C1C,
                             0xC4828282, 0xFF3C3C3C, 0xFF323232, 0xFF964646, 0x20000000, 0xFFE4E4DC };
constexpr Table crimsonAndBlue { 0xFFA5BEFF, 0xFF505FA5, 0xFFA06E8A, 0xFF340815, 0xFF55557D, 0xFF000F19,
                                 0xFFB4BEFF, 0xFF788CB9, 0xFF87A0CD, 0xFFB44141, 0x2000001E, 0xFFFFE6EB };
constexpr Table anvilBlue { 0xFFAABED2, 0xFF464646, 0xFFB4A858, 0xFF141E32, 0xFF323232, 0xFF1C0A00,
                            0xC4828282, 0xFF46505A, 0xFF50555A, 0xFF964646, 0x20000000, 0xFFE4E4DC };
constexpr Table neoRetro { 0xFF192D37, 0xFF466E82, 0xFF55AAB9, 0xFFA0A096, 0xFF413C37, 0xFF413C37,
                           0x40000000, 0xFF824B41, 0xFF78413C, 0xFF964646, 0x20000000, 0xFFFAFAFA };

constexpr const char* names[ColorSet::numSchemes] = {
    "Orvelle blue", "Velvet diva", "Dusk and blue", "Dusk and green", "Dusk and pink",
    "Velvet blue", "Crimson and blue", "Anvil blue", "Neo retro",
};
} // namespace

// Keeps alpha and moves green into red, blue into green and red into blue: 0xFF112233 becomes
// 0xFF223311.
juce::uint32 ColorSet::rotateChannels(juce::uint32 argb)
{
    const juce::uint32 alpha = argb & 0xFF000000u;
    const juce::uint32 red = (argb >> 16) & 0xFFu, green = (argb >> 8) & 0xFFu, blue = argb & 0xFFu;
    return alpha | (green << 16) | (blue << 8) | red;
}

int ColorSet::normaliseScheme(int scheme)
{
    // The C++ remainder keeps the dividend's sign, so a negative number whose remainder is not
    // zero maps to scheme 8, and one that divides evenly maps to 0.
    const int remainder = scheme % numSchemes;
    return remainder < 0 ? 8 : remainder;
}

const char* ColorSet::schemeName(int scheme)
{
    return names[normaliseScheme(scheme)];
}

std::array<juce::uint32, ColorSet::numColours> ColorSet::schemeColours(int scheme)
{
    switch (normaliseScheme(scheme))
    {
        case 0: return orvelleBlue;
        case 1: return velvetDiva;
        case 2: return dusk;
        case 3:
        case 4:
        {
            Table table = dusk;
            // Scheme 3 turns each colour once and scheme 4 twice; alpha never changes.
            const int turns = normaliseScheme(scheme) - 2;
            for (auto& colour : table)
                for (int i = 0; i < turns; ++i)
                    colour = rotateChannels(colour);
            return table;
        }
        case 5: return velvetBlue;
        case 6: return crimsonAndBlue;
        case 7: return anvilBlue;
        default: return neoRetro;
    }
}

void ColorSet::applyScheme(int newScheme)
{
    scheme = normaliseScheme(newScheme);
    // All three flags are set first, so a scheme that clears none leaves them true whatever the
    // previous scheme was.
    flagA = flagB = true;
    flagC = true;
    const auto table = schemeColours(scheme);
    for (size_t i = 0; i < table.size(); ++i)
        *entryPointers[i] = table[i];
    // Scheme 6 runs with flagA and flagB off and scheme 8 with flagC off; the table is written the
    // same way for every scheme.
    if (scheme == 6)
        flagA = flagB = false;
    if (scheme == 8)
        flagC = false;
}
