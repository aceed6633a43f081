/*
 * Lays the per-note modulation sources out as a grid of chips below a title strip, paints them,
 * names the source under the mouse for the tooltip and starts a modulation drag when a chip is
 * dragged. chipBounds is the one geometry rule: sourceAt hit-tests against it and paint draws from
 * it, so drawn and clickable chips always match. Chip labels are indexed by a source's offset from
 * modulation::firstPerNoteSource, so their order must follow the source order and cover every
 * per-note source.
 */
#include "gui/NoteSourcesPanel.h"

#include "gui/ModulationPanels.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"

namespace
{
// Short enough for a chip; the drag shows the matrix's own name ("release velocity").
constexpr const char* chipLabels[] = { "velocity", "release", "key", "pressure", "slide", "random" };
// Chips per row; the row count is rounded up, so an odd source count leaves the last row half
// filled.
constexpr int columns = 2;
constexpr int gap = 4;
} // namespace

NoteSourcesPanel::NoteSourcesPanel(EditorContext& editorContext) : GuiPage("note sources", editorContext)
{
    setSize(108, 80);
    stopTimer();
}

juce::Rectangle<int> NoteSourcesPanel::chipBounds(int source) const
{
    const int k = source - modulation::firstPerNoteSource;
    // Example with six sources: rows = (6 + 1) / 2 = 3; at 108 x 80 a chip is (108 - 4) / 2 = 52
    // wide and (80 - 14 - 8) / 3 = 19 high (integer division), so chip k = 3 sits at x = 1 * 56 =
    // 56, y = 14 + 1 * 23 = 37.
    const int rows = (modulation::numPerNoteSources + columns - 1) / columns;
    const int width = (getWidth() - gap * (columns - 1)) / columns;
    const int height = (getHeight() - titleHeight - gap * (rows - 1)) / rows;
    return { (k % columns) * (width + gap), titleHeight + (k / columns) * (height + gap), width, height };
}

int NoteSourcesPanel::sourceAt(juce::Point<int> position) const
{
    // Linear scan of the same rectangles paint uses; the gaps and the title strip give -1.
    for (int k = 0; k < modulation::numPerNoteSources; ++k)
        if (chipBounds(modulation::firstPerNoteSource + k).contains(position))
            return modulation::firstPerNoteSource + k;
    return -1;
}

juce::String NoteSourcesPanel::tooltipAt(juce::Point<int> position) const
{
    const int source = sourceAt(position);
    if (source < 0)
        return "how each note is played: drag a source onto a knob to modulate it";
    return juce::String(modulation::ModulationSourceToName(source)) + ": drag onto a knob to modulate it";
}

void NoteSourcesPanel::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    g.setFont(getFont(0).withHeight(11.0f));
    g.setColour(colours.get(ColorSet::text).withAlpha(0.8f));
    g.drawText("per note", getLocalBounds().removeFromTop(titleHeight), juce::Justification::centred);
    // Drawn as the tab buttons are, so that they read as things to take hold of.
    for (int k = 0; k < modulation::numPerNoteSources; ++k)
    {
        const auto chip = chipBounds(modulation::firstPerNoteSource + k).toFloat().reduced(0.5f);
        g.setColour(colours.get(ColorSet::rim));
        g.fillRoundedRectangle(chip, 4.0f);
        g.setColour(colours.get(ColorSet::buttonFill));
        g.fillRoundedRectangle(chip.reduced(1.5f), 3.0f);
        g.setColour(colours.get(ColorSet::text));
        // chipLabels is indexed by the chip's position k, not by the source number.
        g.drawText(chipLabels[k], chip, juce::Justification::centred);
    }
}

void NoteSourcesPanel::mouseDown(const juce::MouseEvent& e)
{
    // The page menu, as on any panel's background.
    GuiPage::mouseDown(e);
}

void NoteSourcesPanel::mouseDrag(const juce::MouseEvent& e)
{
    // Uses the mouse-down position, so a drag that leaves its chip still carries the source it
    // began on, and a drag begun between chips does nothing.
    if (const int source = sourceAt(e.getMouseDownPosition()); source >= 0)
        startModulationDrag(*this, e, context, source);
}
