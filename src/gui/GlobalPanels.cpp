/*
 * Builds the editor's bottom strip: a level meter, pitch and mod wheels, global knobs, note-mode,
 * bend and unison choices, preset buttons, and a row of foldable effect sections. Knobs write
 * through the processor or the parameter store and echo their values on the event bus; the wheels
 * also send MIDI through the context's playMidi. A patch-loaded event only raises a flag, and
 * processPendingWork then refolds each effect section to match whether its effect is on.
 * EffectsGuiGroup lays its sections out left to right from their fold state and puts the
 * compressor's gain bars on the compressor section.
 */
#include "gui/GlobalPanels.h"

#include "engine/OndrelSynthesizer.h"
#include "engine/PluginProcessor.h"
#include "gui/EditorResources.h"

#include <cmath>

VuMeter::VuMeter(OndrelAudioProcessor& p, std::shared_ptr<EventAggregator> bus) : Colorable("VuMeter", std::move(bus)), processor(p)
{
    // Clicks pass through to whatever lies beneath the meter.
    setInterceptsMouseClicks(false, false);
    startTimer(50);
}

float VuMeter::levelToFraction(float peak)
{
    // The negated test also catches NaN, so silence, negative peaks and NaN all show an empty bar.
    if (!(peak > 0.0f))
        return 0.0f;
    // Example: a peak of 0.5 is about -6 dB, and the fraction is its place between floorDb and
    // ceilingDb, clamped to 0..1.
    const float db = 20.0f * std::log10(peak);
    return juce::jlimit(0.0f, 1.0f, (db - floorDb) / (ceilingDb - floorDb));
}

void VuMeter::readMeters()
{
    bool changed = false;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float target = levelToFraction(processor.getMeter(channel));
        auto& bar = shown[static_cast<size_t>(channel)];
        // Rises at once, falls by about 20 dB per second.
        const float next = juce::jmax(target, bar - 0.015f);
        // Repaints only when a bar moved, so a steady or silent meter costs no paint.
        changed = changed || next != bar;
        bar = next;
    }
    // Called after both channels are read, so neither read sees the reset.
    processor.resetMeters();
    if (changed)
        repaint();
}

void VuMeter::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const float h = static_cast<float>(getHeight()) / 2.0f;
    // The x position of 0 dB; the part of a bar beyond it is drawn red.
    const float zeroDb = (0.0f - floorDb) / (ceilingDb - floorDb) * static_cast<float>(getWidth());
    for (int channel = 0; channel < 2; ++channel)
    {
        // The height is split into two rows with channel 0 on top, each inset one pixel above and
        // below.
        const juce::Rectangle<float> bar(0.0f, static_cast<float>(channel) * h + 1.0f, static_cast<float>(getWidth()), h - 2.0f);
        g.setColour(colours.get(ColorSet::track));
        g.fillRoundedRectangle(bar, 2.0f);
        const float length = shown[static_cast<size_t>(channel)] * bar.getWidth();
        g.setColour(colours.get(ColorSet::accent));
        // The accent part stops at 0 dB, and only the overshoot is red.
        g.fillRoundedRectangle(bar.withWidth(juce::jmin(length, zeroDb)), 2.0f);
        if (length > zeroDb)
        {
            g.setColour(juce::Colour(0xFFD04040));
            g.fillRect(bar.withX(zeroDb).withWidth(length - zeroDb));
        }
    }
    g.setColour(colours.get(ColorSet::text).withAlpha(0.5f));
    g.drawVerticalLine(juce::roundToInt(zeroDb), 0.0f, static_cast<float>(getHeight()));
}

// A centred wheel starts at 0.5, its rest; the other starts at the bottom.
WheelWidget::WheelWidget(const juce::String& name, std::shared_ptr<EventAggregator> bus, bool isCentred)
    : Colorable(name, std::move(bus)), centred(isCentred), position(isCentred ? 0.5f : 0.0f)
{
}

void WheelWidget::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const auto bounds = getLocalBounds().toFloat().reduced(1.0f);
    juce::ColourGradient shade(colours.get(ColorSet::buttonFill).darker(0.6f), bounds.getX(), bounds.getY(),
                               colours.get(ColorSet::buttonFill).darker(0.6f), bounds.getX(), bounds.getBottom(), false);
    shade.addColour(0.5, colours.get(ColorSet::buttonFill).brighter(0.3f));
    g.setGradientFill(shade);
    g.fillRoundedRectangle(bounds, 3.0f);
    // Maps a position of 0..1 to a line kept 4 pixels inside the ends. Example: bounds 46 high put
    // position 0.5 at 4 + 19 = 23 pixels above the bottom.
    const float y = bounds.getBottom() - 4.0f - position * (bounds.getHeight() - 8.0f);
    g.setColour(colours.get(ColorSet::accent));
    g.fillRoundedRectangle(bounds.getX() + 2.0f, y - 2.0f, bounds.getWidth() - 4.0f, 4.0f, 1.5f);
    if (centred)
    {
        g.setColour(colours.get(ColorSet::text).withAlpha(0.3f));
        g.drawHorizontalLine(juce::roundToInt(bounds.getCentreY()), bounds.getX() + 1.0f, bounds.getRight() - 1.0f);
    }
}

void WheelWidget::mouseDown(const juce::MouseEvent& e)
{
    mouseDrag(e);
}

void WheelWidget::mouseDrag(const juce::MouseEvent& e)
{
    // The inverse of the paint mapping, on the unreduced height: 4 pixels from the top gives 1,
    // and 4 from the bottom gives 0. onMove gets getPosition rather than p, so it sees whatever
    // setPosition kept.
    const float p = 1.0f - (e.position.y - 4.0f) / juce::jmax(1.0f, static_cast<float>(getHeight()) - 8.0f);
    setPosition(p);
    if (onMove)
        onMove(getPosition());
}

void WheelWidget::mouseUp(const juce::MouseEvent&)
{
    // Only a centred wheel springs back; the mod wheel stays where it is let go.
    if (!centred)
        return;
    setPosition(0.5f);
    if (onMove)
        onMove(0.5f);
}

MiscGuiGroup::MiscGuiGroup(EditorContext& editorContext)
    : GuiGroup("miscGuiGroup", editorContext, params::volume, 10),
      pitchWheel("pitchWheel", editorContext.bus, true),
      modWheel("modWHeel", editorContext.bus, false),
      meter(editorContext.processor, editorContext.bus),
      menuButton("menu", "menu"),
      presetsButton("presets", "presets"),
      previousPreset("previousPreset", "<"),
      nextPreset("nextPreset", ">")
{
    setSize(910, 70);
    auto& processor = context.processor;
    // Volume and velocity live on the processor, not in the parameter store, so these knobs call
    // its setters and echo the value on the bus.
    placeCallbackKnob("volume", 12, 10, 36, processor.getOutputGain(), [this](MirlJuceKnob& k) {
        context.processor.setOutputGain(static_cast<float>(k.getValue()));
        context.bus->writeToParameterShower(k.getValue());
    });
    placeCallbackKnob("velocity", 64, 10, 36, processor.getVelocity(), [this](MirlJuceKnob& k) {
        context.processor.setVelocity(static_cast<float>(k.getValue()));
        context.bus->writeToParameterShower(k.getValue());
    });

    placeKnobOrReposition("glide", params::glide, 115, 27, 25);
    setDisplayText(params::glide, glideText);

    placeLabel("note mode", 152, 2, 100, 12);
    // Index -1 means no store parameter; the note mode is read from and written to the
    // synthesizer.
    noteMode = placeMultiChoice("notesModeChoice", { { "polyphonic", "polyphonic" }, { "retrigger", "retrigger" }, { "monophonic", "monophonic" } },
                                -1, 152, 15, 100, 14);
    noteMode->setIndex(processor.getSynthesizer().getRequestedNoteMode());
    noteMode->setShowsTextInDisplay(true);
    // Changing the note mode can enable or disable the glide knob.
    noteMode->onChange = [this](MultiChoice& choice) {
        context.processor.getSynthesizer().setNoteMode(choice.getIndex());
        updateEnablement();
    };

    std::vector<MultiChoice::Item> ranges;
    // Item k holds k + 1 semitones, so the choices cover 1 to 25.
    for (int semitones = 1; semitones <= 25; ++semitones)
        ranges.push_back({ "pitch bend " + juce::String(semitones), "bend " + juce::String(semitones) });
    pitchBend = placeMultiChoice("pitchBendRangeChoice", ranges, params::pitch_bend_range, 152, 38, 100, 14);
    pitchBend->setShowsTextInDisplay(true);

    placeKnobOrReposition("spread", params::unison_spread, 275, 20, 25);
    placeLabel("unison", 318, 8, 50, 12);
    unison = placeMultiChoice("unisonChoice", { { "1", "1" }, { "2", "2" }, { "3", "3" }, { "4", "4" }, { "5", "5" } },
                              params::unison_voices, 318, 24, 50, 14);
    unison->onChange = [this](MultiChoice&) { updateEnablement(); };

    placeLabel("pitch", 384, 2, 48, 12);
    pitchWheel.setBounds(388, 16, 16, 48);
    modWheel.setBounds(410, 16, 16, 48);
    pitchWheel.onMove = [this](float p) {
        // The stored bend range is turned into semitones by pitchWheelSemitones for the display.
        const double range = context.parameters.getEffectiveValue(params::pitch_bend_range);
        context.bus->setParameterDisplayText(juce::String::formatted("%.3f", pitchWheelSemitones(p, range)).toStdString());
        // Channel 1 MIDI goes out only when the context has a playMidi function.
        if (context.playMidi)
            context.playMidi(juce::MidiMessage::pitchWheel(1, pitchWheelValue(p)));
    };
    modWheel.onMove = [this](float p) {
        context.bus->writeToParameterShower(p);
        // Controller 1, the mod wheel, scaled to 0..127.
        if (context.playMidi)
            context.playMidi(juce::MidiMessage::controllerEvent(1, 1, juce::roundToInt(p * 127.0f)));
    };
    addAndMakeVisible(pitchWheel);
    addAndMakeVisible(modWheel);
    // Wheel moves that arrive on the bus are mirrored on the widgets by receiveEvent.
    listenTo(context.bus, PitchWheelMovedEvent);
    listenTo(context.bus, ModWheelMovedEvent);

    placeLabel("level", 450, 2, 120, 12, juce::Justification::centredLeft);
    meter.setBounds(450, 18, 256, 30);
    addAndMakeVisible(meter);

    menuButton.setBounds(718, 20, 56, 26);
    menuButton.setCallback([this](MirlTextButton&) { rightClickPopupMenu(); });
    // The browser button between the buttons that step through the presets in its order.
    previousPreset.setBounds(782, 20, 24, 26);
    previousPreset.setCallback([this](MirlTextButton&) { stepPreset(-1); });
    presetsButton.setBounds(808, 20, 64, 26);
    presetsButton.setCallback([this](MirlTextButton&) { showPresetsBrowser(); });
    nextPreset.setBounds(874, 20, 24, 26);
    nextPreset.setCallback([this](MirlTextButton&) { stepPreset(1); });
    previousPreset.setTooltip("previous preset");
    nextPreset.setTooltip("next preset");
    // The fontHeight property sets the text size of these four buttons.
    for (auto* button : { &menuButton, &presetsButton, &previousPreset, &nextPreset })
    {
        button->getProperties().set("fontHeight", 14);
        addAndMakeVisible(button);
    }
    // Sets the glide and spread enablement from the choices' starting indices.
    updateEnablement();
}

juce::String MiscGuiGroup::glideText(double value)
{
    // Only the exact top value gets this text.
    if (value == 1.0)
        return "that's so much glide it will get slippery";
    return juce::String::formatted("%.3f", value);
}

double MiscGuiGroup::pitchWheelSemitones(double p, double rangeValue)
{
    // Example: a range value of 0.11 gives 12 semitones at each end, so p 1 gives +12, p 0 gives
    // -12 and p 0.5 gives 0.
    return (2.0 * p - 1.0) * (100.0 * rangeValue + 1.0);
}

// The two halves use different scales so that both ends are reached: p 0 gives 0, p 0.5 gives
// 8192, and p 1 gives 8192 + 8191 = 16383.
int MiscGuiGroup::pitchWheelValue(double p)
{
    // The middle is exactly 8192, the wheel's rest.
    return juce::jlimit(0, 16383, p <= 0.5 ? juce::roundToInt(p * 2.0 * 8192.0) : 8192 + juce::roundToInt((p - 0.5) * 2.0 * 8191.0));
}

void MiscGuiGroup::updateEnablement()
{
    // Glide is enabled only in monophonic mode.
    if (auto* glide = getOwnWidget(params::glide))
        glide->setEnabled(noteMode->getIndex() == OndrelSynthesizer::Monophonic);
    // Spread is enabled only with more than one unison voice; index 0 is the choice "1".
    if (auto* spread = getOwnWidget(params::unison_spread))
        spread->setEnabled(unison->getIndex() > 0);
}

void MiscGuiGroup::receiveEvent(EventType type, int value)
{
    // Example: a pitch value of 8192 shows at about 0.5, and a mod value of 127 shows at 1.
    if (type == PitchWheelMovedEvent)
        pitchWheel.setPosition(static_cast<float>(value) / 16383.0f);
    else if (type == ModWheelMovedEvent)
        modWheel.setPosition(static_cast<float>(value) / 127.0f);
    // The base class still handles every event, including these.
    GuiGroup::receiveEvent(type, value);
}

void MiscGuiGroup::processPendingWork()
{
    // The note mode has no store parameter, so a reread fetches it from the synthesizer.
    if (rereadRequested)
        noteMode->setIndex(context.processor.getSynthesizer().getRequestedNoteMode());
    GuiPage::processPendingWork();
    // Runs after the base work, so enablement follows any values that work just reread.
    updateEnablement();
}

FoldButton::FoldButton(const juce::String& name) : juce::Button(name)
{
    setClickingTogglesState(true);
    setTooltip("fold or unfold");
}

void FoldButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    ColorSet const* colours = nullptr;
    // The button is not a Colorable, so it looks up the set itself; under any other look and feel
    // the arrow is white.
    if (auto* orvelle = dynamic_cast<OrvelleLookAndFeel*>(&getLookAndFeel()))
        colours = &orvelle->getColorSet();
    const auto bounds = getLocalBounds().toFloat().reduced(3.0f);
    juce::Path arrow;
    // Unfolded (toggled on) the arrow points down; folded, it points right.
    if (getToggleState())
        arrow.addTriangle(bounds.getX(), bounds.getY() + 2.0f, bounds.getRight(), bounds.getY() + 2.0f, bounds.getCentreX(), bounds.getBottom() - 2.0f);
    else
        arrow.addTriangle(bounds.getX() + 2.0f, bounds.getY(), bounds.getX() + 2.0f, bounds.getBottom(), bounds.getRight() - 2.0f, bounds.getCentreY());
    g.setColour(colours != nullptr ? colours->get(highlighted ? ColorSet::accent : ColorSet::text) : juce::Colours::white);
    g.fillPath(arrow);
}

CompressorIndicator::CompressorIndicator(OndrelAudioProcessor& p, std::shared_ptr<EventAggregator> bus)
    : Colorable("CompressorIndicator", std::move(bus)), processor(p)
{
    setInterceptsMouseClicks(false, false);
}

float CompressorIndicator::reductionFraction(float gain)
{
    // A zero, negative or NaN gain shows full reduction.
    if (!(gain > 0.0f))
        return 1.0f;
    // A fraction of a 24 dB scale. Example: a gain of 0.5 is about 6 dB of reduction, a quarter of
    // the bar.
    return juce::jlimit(0.0f, 1.0f, -20.0f * std::log10(gain) / 24.0f);
}

void CompressorIndicator::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const float fraction = reductionFraction(engine_link::compressorMeterGain(processor));
    const float top = 5.0f, height = static_cast<float>(getHeight()) - 10.0f;
    // Two bars, 3 pixels wide at 10 and 5 pixels from the right edge, both show the same
    // reduction.
    for (float x : { static_cast<float>(getWidth()) - 10.0f, static_cast<float>(getWidth()) - 5.0f })
    {
        g.setColour(colours.get(ColorSet::track));
        g.fillRect(x, top, 3.0f, height);
        g.setColour(colours.get(ColorSet::accent));
        // The reduction fills down from the top of each bar.
        g.fillRect(x, top, 3.0f, height * fraction);
    }
}

EffectSection::EffectSection(EditorContext& editorContext, const juce::String& name, const juce::String& sectionTitle, int first, int count,
                             int onParam)
    : GuiGroup(name, editorContext, first, count), title(sectionTitle), onParameter(onParam), foldButton(name + "_foldbutton")
{
    setSize(unfoldedWidth, 60);
    foldButton.setBounds(4, 3, 16, 16);
    // The fold state is stored under the fold button's name; when nothing is stored, a section
    // starts unfolded exactly when its effect is on.
    const bool stored = context.processor.getEditorState().getBoolValue(foldButton.getName(), isEffectOn());
    foldButton.setToggleState(stored, juce::dontSendNotification);
    foldButton.onClick = [this] {
        context.processor.getEditorState().setValue(foldButton.getName(), foldButton.getToggleState() ? 1 : 0);
        if (onFoldChanged)
            onFoldChanged();
    };
    addAndMakeVisible(foldButton);
}

MirlJuceKnob* EffectSection::addKnob(const juce::String& label, int index)
{
    // Each knob is centred in a new column at the current right end, which then grows by one
    // column, so the order of calls sets the order of the knobs.
    const int x = unfoldedWidth - 4 + (columnWidth - knobSize) / 2;
    auto* knob = placeKnobOrReposition(label, index, x, 18, knobSize);
    unfoldedWidth += columnWidth;
    return knob;
}

void EffectSection::addChoiceColumn(MultiChoice* choice)
{
    choice->setTopLeftPosition(unfoldedWidth - 2, 25);
    // A choice takes its own width plus 4 pixels, in the same left-to-right order as addKnob.
    unfoldedWidth += choice->getWidth() + 4;
}

bool EffectSection::isEffectOn() const
{
    // The effect counts as on when its on-parameter is above zero.
    return context.parameters.getEffectiveValue(onParameter) > 0.0;
}

void EffectSection::setUnfolded(bool unfolded)
{
    // No notification, so onClick does not fire; the caller lays the sections out again itself.
    foldButton.setToggleState(unfolded, juce::dontSendNotification);
    context.processor.getEditorState().setValue(foldButton.getName(), unfolded ? 1 : 0);
}

void EffectSection::resized()
{
    // Folded, only the fold button and the title strip show.
    const bool open = getWidth() > 30;
    // 30 is the width EffectsGuiGroup gives a folded section, so any wider section counts as open.
    for (auto* child : getChildren())
        if (child != &foldButton)
            child->setVisible(open);
}

void EffectSection::parameterWidgetChanged(int index, double value)
{
    // The effect re-reads its settings after any change of its parameters.
    setParameterFromWidget(index, value);
    // The bus shows the new value as this section's display text for the parameter.
    context.bus->setParameterDisplayText(displayTextFor(index, value).toStdString());
}

void EffectSection::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    // An active effect gets the highlight fill and an accent title, so it stands out folded or
    // not.
    g.setColour(colours.get(isEffectOn() ? ColorSet::boxHighlight : ColorSet::boxFill));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    g.setColour(colours.get(isEffectOn() ? ColorSet::accent : ColorSet::text));
    g.setFont(getFont(0).withHeight(14.0f));
    if (getWidth() > 30)
        g.drawText(title, juce::Rectangle<int>(16, 2, getWidth() - 20, 16), juce::Justification::centredLeft);
    else
    {
        // Folded: the title runs up the strip.
        juce::Graphics::ScopedSaveState state(g);
        // A quarter turn back about a point near the bottom left makes the text box's length run
        // up the strip.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, 15.0f, static_cast<float>(getHeight()) - 4.0f));
        g.drawText(title.trim(), juce::Rectangle<int>(15, getHeight() - 4 - 13, getHeight() - 24, 26), juce::Justification::centredLeft);
    }
}

EffectsGuiGroup::EffectsGuiGroup(EditorContext& editorContext) : GuiPage("effectsGuiGroup", editorContext)
{
    setSize(910, 70);
    auto make = [this](const char* name, const char* title, int first, int count, int on) {
        return std::make_unique<EffectSection>(context, name, title, first, count, on);
    };
    // The leading spaces keep the title clear of the fold button; the rotated title trims them.
    sections[0] = make("reverbGuiGroup", "   reverb", params::reverb_size, 10, params::reverb_mix);
    sections[1] = make("echiGuiGroup", "   echo", params::echo_feedback, 10, params::echo_mix);
    // Distortion and chorus use their amount and mix as their on-parameter, which are also the
    // first parameters of their ranges.
    sections[2] = make("saturationGuiGroup", "   dist", params::saturation_amount, 2, params::saturation_amount);
    sections[3] = make("chorusGuiGroup", "   chorus", params::chorus_mix, 2, params::chorus_mix);
    sections[4] = make("compressorGuiGroup", "   comp", params::compressor_attack, 5, params::compressor_mix);

    auto& reverb = *sections[0];
    for (auto [label, index] : { std::pair { "size", params::reverb_size }, { "color", params::reverb_color }, { "gate", params::reverb_gate },
                                 { "ducking", params::reverb_ducking }, { "mix", params::reverb_mix } })
        reverb.addKnob(label, index);
    auto& echo = *sections[1];
    for (auto [label, index] : { std::pair { "feedback", params::echo_feedback }, { "time", params::echo_time }, { "stereo", params::echo_stereo },
                                 { "color", params::echo_color }, { "flutter", params::echo_flutter }, { "sat", params::echo_saturation },
                                 { "mix", params::echo_mix } })
        echo.addKnob(label, index);
    auto& saturation = *sections[2];
    // Placed at x 0 first; addChoiceColumn then moves it to the section's current right end.
    auto* type = saturation.placeMultiChoice("saturationTypeChoice",
                                             { { "dist 1", "dist 1" }, { "dist 2", "dist 2" }, { "tube", "tube" }, { "crush", "crush" }, { "quad tube", "quad tube" } },
                                             params::saturation_type, 0, 25, 62, 14);
    type->setShowsTextInDisplay(true);
    saturation.addChoiceColumn(type);
    saturation.addKnob("amount", params::saturation_amount);
    auto& chorus = *sections[3];
    chorus.addKnob("mix", params::chorus_mix);
    chorus.addKnob("depth", params::chorus_depth);
    auto& compressor = *sections[4];
    for (auto [label, index] : { std::pair { "attack", params::compressor_attack }, { "release", params::compressor_release },
                                 { "hold", params::compressor_hold }, { "threshold", params::compressor_threshold }, { "mix", params::compressor_mix } })
        compressor.addKnob(label, index);
    // The gain-reduction bars stand at the section's right edge, clear of the last knob.
    compressor.reserveRightEdge(6);

    for (auto& section : sections)
    {
        // Folding one section lays out all of them again, since every section to its right moves.
        section->onFoldChanged = [this] { placeComponents(); };
        addAndMakeVisible(*section);
    }
    indicator = std::make_unique<CompressorIndicator>(context.processor, context.bus);
    addAndMakeVisible(*indicator);
    // As a Colorable, the repaint timer repaints it only after a repaint was asked for off the
    // message thread.
    context.repaintTimer.add(indicator.get());
    listenTo(context.bus, PatchLoaded);
    placeComponents();
}

void EffectsGuiGroup::placeComponents()
{
    // Example: with all five sections folded, each is 30 wide, so they start at titleStripWidth +
    // 2 and step by 30 + sectionGap.
    int x = titleStripWidth + 2;
    for (auto& section : sections)
    {
        const int width = section->isUnfolded() ? section->getUnfoldedWidth() : 30;
        section->setBounds(x, 5, width, getHeight() - 10);
        x += width + sectionGap;
    }
    auto& compressor = *sections[4];
    // The bars take the compressor section's rightmost 14 pixels and hide when that section is
    // folded.
    indicator->setBounds(compressor.getBounds().removeFromRight(14));
    indicator->setVisible(compressor.isUnfolded());
    repaint();
}

void EffectsGuiGroup::paint(juce::Graphics& g)
{
    g.setColour(getColors().get(ColorSet::text));
    g.setFont(getFont(0));
    const auto strip = getTitleArea().toFloat();
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, strip.getCentreX(), strip.getCentreY()));
    // Rotated about the strip's centre, a box as long as the strip is high reads upwards.
    g.drawText("effects", juce::Rectangle<float>(strip.getCentreX() - strip.getHeight() / 2.0f, strip.getCentreY() - strip.getWidth() / 2.0f,
                                                 strip.getHeight(), strip.getWidth()),
               juce::Justification::centred, false);
}

void EffectsGuiGroup::receiveEvent(EventType type, int value)
{
    // Only a flag here; the refold happens in processPendingWork.
    if (type == PatchLoaded)
        patchLoaded = true;
    GuiPage::receiveEvent(type, value);
}

void EffectsGuiGroup::processPendingWork()
{
    // exchange clears the flag as it reads it, so each patch load refolds the sections once.
    if (patchLoaded.exchange(false))
    {
        for (auto& section : sections)
            section->setUnfolded(section->isEffectOn());
        placeComponents();
    }
    GuiPage::processPendingWork();
}
