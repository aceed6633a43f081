/*
 * Draws one waveform cycle in a small rounded box, and specialises that view to show the frame a
 * wavetable oscillator is playing. WavePreview paints a stored vector of samples with a caption
 * and a note. WaveTableDisplay::refresh reads the oscillator's slot and its published or knob
 * position and works out the frame. When the frame or the table version has changed, it resamples
 * that frame into one value per drawn point and updates the caption and the note. The repaint
 * timer drives refresh through safeRepaintIfNeedRepaint.
 */
#include "gui/WaveViews.h"

#include "engine/PluginProcessor.h"
#include "script/FactoryExpressions.h"
#include "wavetables/WaveTableNames.h"

void WavePreview::setCycle(std::vector<float> samples)
{
    cycle = std::move(samples);
    safeRepaint();
}

void WavePreview::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const auto bounds = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(colours.get(ColorSet::track));
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(colours.get(ColorSet::rim));
    g.drawRoundedRectangle(bounds, 3.0f, 1.0f);
    g.setColour(colours.get(ColorSet::text).withAlpha(0.25f));
    // A faint line at the zero level of the wave.
    g.drawHorizontalLine(juce::roundToInt(bounds.getCentreY()), bounds.getX() + 2.0f, bounds.getRight() - 2.0f);
    // At least two values are needed, because step divides by size - 1; e.g. 5 values across a 100
    // px area give a step of 25.
    if (cycle.size() > 1)
    {
        const auto area = bounds.reduced(4.0f, 6.0f);
        const float step = area.getWidth() / static_cast<float>(cycle.size() - 1);
        juce::Path wave;
        for (size_t i = 0; i < cycle.size(); ++i)
        {
            // Values are clamped to -1..1; 1 reaches the top of the inset area and -1 the bottom.
            const float y = area.getCentreY() - juce::jlimit(-1.0f, 1.0f, cycle[i]) * area.getHeight() * 0.5f;
            const float x = area.getX() + static_cast<float>(i) * step;
            if (i == 0)
                wave.startNewSubPath(x, y);
            else
                wave.lineTo(x, y);
        }
        g.setColour(colours.get(ColorSet::accent));
        g.strokePath(wave, juce::PathStrokeType(1.4f));
    }
    g.setColour(colours.get(ColorSet::text).withAlpha(0.6f));
    g.setFont(juce::Font(11.0f));
    g.drawText(caption, bounds.reduced(3.0f), juce::Justification::topLeft, true);
    if (note.isNotEmpty())
        g.drawText(note, bounds.reduced(3.0f), juce::Justification::bottomRight, true);
}

WaveTableDisplay::WaveTableDisplay(OndrelAudioProcessor& owner, int osc)
    : WavePreview("wave table", owner.getEventAggregator()), processor(owner), oscillator(osc)
{
    // The display ignores mouse clicks, so they pass to what lies beneath and onClick is never
    // called from here.
    setInterceptsMouseClicks(false, false);
}

juce::String WaveTableDisplay::titleFor(const juce::String& tableName)
{
    switch (kindOfWaveTableName(tableName))
    {
        case WaveTableNameKind::Expression:
            // An expression table is shown by its factory menu text when its body matches a
            // factory expression, otherwise as "expression".
            for (const auto& factory : MirlScript::factoryExpressions)
                if (waveTableNameBody(tableName) == factory.expression)
                    return factory.menuText;
            return "expression";
        case WaveTableNameKind::Spline:
            return "spline";
        case WaveTableNameKind::File:
            break;
    }
    // A file name loses its folder and extension, e.g. "/tables/Basic.wav" gives "Basic"; a name
    // without '/' or '.' is kept whole on that side.
    return tableName.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false);
}

void WaveTableDisplay::refresh()
{
    const auto* slot = processor.getWaveTableSlot(oscillator);
    const auto playing = slot != nullptr ? slot->current() : SlotTable {};
    float position = processor.getPlayedWaveTablePosition(oscillator);
    // A negative published position means no value from a voice; the position knob's effective
    // value, clamped to 0..1, is used instead.
    if (position < 0.0f)
        position = static_cast<float>(juce::jlimit(0.0, 1.0,
                                                   processor.getParameterHandler().getEffectiveValue(params::osc_wt_pos(oscillator))));
    shownPosition = position;

    const int tableFrames = playing.table != nullptr ? playing.table->getFrames() : 0;
    // Position 0..1 is spread over frames 0..n-1, e.g. 0.25 with 5 frames rounds 1.0 to frame 1,
    // shown as "2/5"; -1 means there is no table.
    const int frame = tableFrames > 0 ? juce::jlimit(0, tableFrames - 1, juce::roundToInt(position * static_cast<float>(tableFrames - 1))) : -1;
    // With the frame and the table version unchanged, nothing is resampled and nothing is
    // repainted.
    if (frame == shownFrame && playing.version == lastVersion)
        return;
    shownFrame = frame;
    frames = tableFrames;
    lastVersion = playing.version;
    setCaption(titleFor(processor.getWaveTables().getPlayingName(oscillator)));
    // The frame number is shown only for tables with more than one frame.
    setNote(frames > 1 ? juce::String(frame + 1) + "/" + juce::String(frames) : juce::String());

    std::vector<float> cycle;
    if (playing.table != nullptr)
    {
        // Level 0 is the frame as given; it never changes once the table is shared.
        const float* samples = playing.table->level(frame, 0);
        // One point per pixel of the area that paint insets by 4 px on each side, but never fewer
        // than 2, so the divisor points - 1 is never zero.
        const int points = juce::jmax(2, getWidth() - 8);
        cycle.resize(static_cast<size_t>(points));
        for (int i = 0; i < points; ++i)
            cycle[static_cast<size_t>(i)] = samples[static_cast<size_t>(i) * (WaveTable::frameLength - 1) / static_cast<size_t>(points - 1)];
    }
    // Without a table the cycle is empty, so paint draws the box and caption but no curve.
    setCycle(std::move(cycle));
}

void WaveTableDisplay::safeRepaintIfNeedRepaint()
{
    // Each timer tick reads the state first, so the base class sees any repaint that refresh
    // requested.
    refresh();
    Colorable::safeRepaintIfNeedRepaint();
}

