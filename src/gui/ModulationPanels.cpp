/*
 * Builds the panels for modulation sources and the controls around them: AHDSR envelopes with a
 * knob that draws its curve, the filter, spline LFOs with shape-preview strips, and the aux
 * controllers. Envelope and aux panels start a modulation drag from their background through
 * startModulationDrag, which stores the source index on the drag host. Each tabbed page holds five
 * panels and shows exactly one of them. The filter type, LFO cycle mode, range and tempo mode are
 * written straight to the processor, and are read back in processPendingWork while rereadRequested
 * is set.
 */
#include "gui/ModulationPanels.h"

#include "dsp/EnvelopeCurve.h"
#include "dsp/EnvelopeTexts.h"
#include "dsp/FilterType.h"
#include "engine/PluginProcessor.h"
#include "gui/EngineLink.h"
#include "parameters/LFOHelper.h"
#include "persistence/ShapeFiles.h"

bool startModulationDrag(juce::Component& from, const juce::MouseEvent& e, EditorContext& context, int source)
{
    // A plain press or a menu-opening press stays a click; only a press followed by movement can
    // start a drag.
    if (!e.mouseWasDraggedSinceMouseDown() || GuiPage::opensMenu(e.mods))
        return false;
    // mouseDrag fires on every move, so a drag already in progress, or no drag container above the
    // panel, stops a second drag from starting in the same gesture.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(&from);
    if (container == nullptr || container->isDragAndDropActive())
        return false;
    // The source index goes on the drag host before dragging begins; the description handed to
    // startDragging is an empty var.
    context.dragHost.setDragSource(source);
    // A 1x1 image cleared to transparent, so no drag image follows the cursor.
    juce::Image transparent(juce::Image::ARGB, 1, 1, true);
    container->startDragging(juce::var(), &from, juce::ScaledImage(transparent));
    return true;
}

AhdsrCurvynessGui::AhdsrCurvynessGui(MirlJuceKnob::Callback callback) : MirlJuceKnob("curvyness", false, std::move(callback))
{
    setName("AhdsrCurvyNessGui");
    setTooltip("curvyness");
}

void AhdsrCurvynessGui::paint(juce::Graphics& g)
{
    // The track and accent colours come from the colour set only when the look and feel is that
    // type; otherwise black and orange are used.
    const ColorSet* colours = nullptr;
    if (auto* orvelle = dynamic_cast<OrvelleLookAndFeel*>(&getLookAndFeel()))
        colours = &orvelle->getColorSet();
    const auto bounds = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(colours != nullptr ? colours->get(ColorSet::track) : juce::Colours::black);
    g.fillRoundedRectangle(bounds, 3.0f);
    // Attack up, decay to half, release down, each stage bent as the envelope bends it.
    const double curvyness = getValue();
    juce::Path curve;
    // Inside a further 3-pixel margin the width is split among the stages. With w = 100: attack
    // covers 0..30, decay 30..60, a flat sustain runs to 75, and release covers 75..100.
    const float x0 = bounds.getX() + 3.0f, w = bounds.getWidth() - 6.0f, top = bounds.getY() + 3.0f, bottom = bounds.getBottom() - 3.0f;
    const float h = bottom - top;
    curve.startNewSubPath(x0, bottom);
    // Each curved stage is 24 segments with t running from 1/24 to 1, so each stage starts where
    // the previous one ended.
    constexpr int steps = 24;
    for (int i = 1; i <= steps; ++i)
    {
        const double t = static_cast<double>(i) / steps;
        curve.lineTo(x0 + w * 0.3f * static_cast<float>(t), bottom - h * static_cast<float>(envelope_curve::shape(t, curvyness)));
    }
    for (int i = 1; i <= steps; ++i)
    {
        const double t = static_cast<double>(i) / steps;
        // Decay starts at the top and moves toward half height as shape(t) grows.
        curve.lineTo(x0 + w * (0.3f + 0.3f * static_cast<float>(t)), top + h * 0.5f * static_cast<float>(envelope_curve::shape(t, curvyness)));
    }
    curve.lineTo(x0 + w * 0.75f, top + h * 0.5f);
    for (int i = 1; i <= steps; ++i)
    {
        const double t = static_cast<double>(i) / steps;
        // Release starts at half height and moves toward the bottom.
        curve.lineTo(x0 + w * (0.75f + 0.25f * static_cast<float>(t)), top + h * (0.5f + 0.5f * static_cast<float>(envelope_curve::shape(t, curvyness))));
    }
    g.setColour(colours != nullptr ? colours->get(ColorSet::accent) : juce::Colours::orange);
    g.strokePath(curve, juce::PathStrokeType(1.6f));
    if (isDragHovering())
    {
        // A green tint at alpha 0x3F (about a quarter) while a modulation drag hovers over the
        // knob.
        g.setColour(juce::Colours::green.withAlpha(static_cast<juce::uint8>(0x3F)));
        g.fillRect(getLocalBounds());
    }
}

EnvelopeGuiGroup::EnvelopeGuiGroup(EditorContext& editorContext, int k)
    : GuiGroup("env " + juce::String(k), editorContext, params::env_attack(k), params::envelopeUnitSize), envelope(k)
{
    // The size is set before build, which centres the curve knob on getWidth().
    setSize(300, 124);
}

void EnvelopeGuiGroup::visibilityChanged()
{
    // Knobs are made only the first time the group is shown, so envelopes on hidden tabs build
    // nothing until they are selected.
    if (isVisible() && !built)
        build();
}

void EnvelopeGuiGroup::build()
{
    // Set first so that build runs only once.
    built = true;
    const char* names[] = { "attack", "hold", "decay", "sustain", "release" };
    std::vector<juce::Component*> row;
    for (int stage = 0; stage < 5; ++stage)
    {
        // The five stage parameters follow attack in order: attack + 0 .. attack + 4.
        const int index = params::env_attack(envelope) + stage;
        row.push_back(placeKnobOrReposition(names[stage], index, 0, 15, 40));
        // Stage 3 (sustain, attack + 3) keeps its default display; the other four show time text.
        if (stage != 3)
            setDisplayText(index, [](double v) { return juce::String(envelopeStageTimeText(v)); });
    }
    // A label moves only if its text equals the name of one of the knobs; it is placed 10 pixels
    // left of that knob.
    horizontalAlignKnobs(row, 15);
    // The labels follow their knobs.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            for (auto* knob : row)
                if (label->getText() == knob->getName())
                    label->setTopLeftPosition(knob->getX() - 10, label->getY());

    const int curvyIndex = params::env_curvyness(envelope);
    // Changes of the curve knob go to the group's sliderValueChanged.
    auto curvy = std::make_unique<AhdsrCurvynessGui>([this](MirlJuceKnob& k) { sliderValueChanged(&k); });
    // 300 / 2 - 60 = 90, which centres the 120-wide knob.
    curvy->setBounds(getWidth() / 2 - 60, 74, 120, 40);
    bindKnob(*curvy, curvyIndex);
    addAndMakeVisible(*curvy);
    setDisplayText(curvyIndex, [](double v) { return juce::String(envelopeCurvynessText(v)); });
    // Moving the unique_ptr does not move the knob, so the child added above stays valid.
    curvyness = std::move(curvy);
}

void EnvelopeGuiGroup::mouseDrag(const juce::MouseEvent& e)
{
    // The source is 5 + envelope.
    startModulationDrag(*this, e, context, getModulationSource());
}

void EnvelopeGuiGroup::paint(juce::Graphics& g)
{
    g.setColour(getColors().get(ColorSet::text).withAlpha(0.45f));
    g.setFont(getFont(0).withHeight(11.0f));
    // Hint text in a 14-pixel strip along the bottom, 8 pixels in from the right.
    g.drawText("drag to modulate", getLocalBounds().removeFromBottom(14).withTrimmedRight(8), juce::Justification::centredRight);
}

TabbedEnvelopeGuiGroup::TabbedEnvelopeGuiGroup(EditorContext& editorContext)
    : GuiPage("TabbedEnvelopeGuiGroup", editorContext), tabs("envelopeTabs", editorContext.bus, { "env 1", "env 2", "env 3", "env 4", "env 5" })
{
    setSize(300, 150);
    tabs.setBounds(6, 5, 288, 20);
    tabs.onSelect = [this](int k) { showTab(k); };
    addAndMakeVisible(tabs);
    for (int k = 0; k < 5; ++k)
    {
        envelopes[static_cast<size_t>(k)] = std::make_unique<EnvelopeGuiGroup>(context, k);
        // y = 26 places each envelope below the 20-high tab strip at y = 5.
        envelopes[static_cast<size_t>(k)]->setTopLeftPosition(0, 26);
        // Added hidden; showTab(0) then shows envelope 0, which makes only that one build its
        // knobs.
        addChildComponent(*envelopes[static_cast<size_t>(k)]);
    }
    showTab(0);
}

void TabbedEnvelopeGuiGroup::showTab(int k)
{
    tabs.setSelected(k);
    // With k outside 0..4, no envelope stays visible.
    for (int i = 0; i < 5; ++i)
        envelopes[static_cast<size_t>(i)]->setVisible(i == k);
}

FilterGuiGroup::FilterGuiGroup(EditorContext& editorContext) : GuiGroup("filter", editorContext, 0, 10)
{
    setSize(300, 150);
    std::vector<juce::Component*> row {
        placeKnobOrReposition("cutoff", params::filter_cutoff, 0, 45, 40),
        placeKnobOrReposition("resonance", params::filter_resonance, 0, 45, 40),
        placeKnobOrReposition("drive", params::filter_overdrive, 0, 45, 40),
        placeKnobOrReposition("k.track", params::filter_key_track, 0, 45, 40),
    };
    horizontalAlignKnobs(row, 45);
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            for (auto* knob : row)
                if (label->getText() == knob->getName())
                    label->setTopLeftPosition(knob->getX() - 10, label->getY());

    std::vector<MultiChoice::Item> types;
    // Each type's menu text serves as both its short and its long text.
    for (const char* name : filter::typeMenuTexts)
        types.push_back({ name, name });
    // Parameter -1 means the choice sends no ChoiceChanged event (see MultiChoice::userChanged);
    // the filter type goes to the processor through onChange.
    typeChoice = placeMultiChoice("filterTypeChoice", types, -1, 90, 120, 150, 14);
    typeChoice->setShowsTextInDisplay(true);
    // setIndex does not call onChange, so this read does not write back to the processor.
    typeChoice->setIndex(context.processor.getFilterType());
    typeChoice->onChange = [this](MultiChoice& choice) {
        context.processor.setFilterType(choice.getIndex());
        // The drive knob's enablement follows every type change.
        updateDriveEnablement();
    };
    updateDriveEnablement();
}

void FilterGuiGroup::updateDriveEnablement()
{
    // The drive knob is enabled only for types where filter::takesDrive holds; nothing happens if
    // the group has no such widget.
    if (auto* drive = getOwnWidget(params::filter_overdrive))
        drive->setEnabled(filter::takesDrive(typeChoice->getIndex()));
}

void FilterGuiGroup::processPendingWork()
{
    if (rereadRequested)
    {
        // After a reread the choice and the drive enablement are set again from the processor's
        // current filter type.
        typeChoice->setIndex(context.processor.getFilterType());
        updateDriveEnablement();
    }
    GuiPage::processPendingWork();
}

SplineEnvelopeGuiGroup::SplineEnvelopeGuiGroup(EditorContext& editorContext, int k)
    : GuiGroup("spline lfo " + juce::String(k), editorContext, params::lfo_rate(k), params::lfoUnitSize),
      lfo(k),
      range("rangeChoiceButton", editorContext.bus, { "0..1", "-1..1" }),
      bpmButton("bpm", "bpm", {}, true),
      shape(editorContext, makeLfoShapeTarget(editorContext.processor, k), "spline editor"),
      builtInPreviews(
          "presetPreviewComponentForSplineEnvelope", editorContext.bus, [this](const juce::String& path) { shape.loadShapeFromPath(path); },
          [this](const juce::String& path) { shape.deleteShapeFile(path); }, {}, true),
      filePreviews(
          "presetPreviewComponentForSplineEnvelope", editorContext.bus, [this](const juce::String& path) { shape.loadShapeFromPath(path); },
          [this](const juce::String& path) { shape.deleteShapeFile(path); }, {}, false)
{
    setSize(525, 225);
    const int w = getWidth();
    auto& editor = shape.getEditor();
    // With w = 525: the editor spans 30..375, the file strip 375..405, and the controls start at w
    // - 112 = 413.
    editor.setBounds(30, 31, w - 180, getHeight() - 40);
    // The lambda captures the processor by reference and k by value, not this.
    editor.setPlayPositionSource([&processor = context.processor, k] { return processor.getLfoDisplayPosition(k); });
    builtInPreviews.setBounds(0, 31, 30, getHeight() - 40);
    filePreviews.setBounds(w - 150, 31, 30, getHeight() - 40);
    addAndMakeVisible(editor);
    addAndMakeVisible(builtInPreviews);
    addAndMakeVisible(filePreviews);
    shape.onShapeFilesChanged = [this] { updatePresetPreviews(); };
    shape.onShapeLoaded = [this](const juce::String& path) {
        // Loading a shape first asks for this LFO's tab to come to the front, then shows the
        // shape's display name.
        if (onShowRequested)
            onShowRequested();
        context.bus->setParameterDisplayText(shapefiles::displayName(path).toStdString());
    };

    cycleMode = placeMultiChoice("cycleModeChoice",
                                 { { "Host synced", "Host synced" },
                                   { "Note triggered loop", "Note trig. loop" },
                                   { "Note triggered one shot", "Note trig. 1 shot" },
                                   { "Free running", "Free" } },
                                 -1, w - 112, 40, 100, 14);
    cycleMode->setIndex(engine_link::getLfoCycleMode(context.processor, lfo));
    cycleMode->setShowsTextInDisplay(true);
    cycleMode->onChange = [this](MultiChoice& choice) { engine_link::setLfoCycleMode(context.processor, lfo, choice.getIndex()); };

    range.setBounds(w - 110, 60, 75, 20);
    // Segment 0 ("0..1") means unipolar and segment 1 ("-1..1") bipolar, both here and in
    // onSelect.
    range.setSelected(engine_link::isLfoUnipolar(context.processor, lfo) ? 0 : 1);
    range.onSelect = [this](int segment) { engine_link::setLfoUnipolar(context.processor, lfo, segment == 0); };
    addAndMakeVisible(range);

    bpmButton.setBounds(w - 110, 90, 50, 20);
    // The button is on when the rate is not free. dontSendNotification keeps this initial state
    // from triggering the callback.
    bpmButton.setToggleState(!context.processor.isLfoFreeRate(lfo), juce::dontSendNotification);
    bpmButton.getProperties().set("fontHeight", 13);
    bpmButton.setCallback([this](MirlTextButton& b) {
        context.processor.setLfoFreeRate(lfo, !b.getToggleState());
        // After a mode switch the display shows the same rate value in the new mode's text.
        context.bus->setParameterDisplayText(tempoText().toStdString());
    });
    addAndMakeVisible(bpmButton);

    placeKnobOrReposition("tempo", params::lfo_rate(lfo), w - 50, 90, 35);
    setDisplayText(params::lfo_rate(lfo), [this](double v) {
        // The rate is shown as a free rate when the bpm button is off, using the engine's current
        // tempo.
        return juce::String(LFOHelper::instance().toString(v, !bpmButton.getToggleState(), context.processor.getEngineContext().tempo()));
    });
}

juce::String SplineEnvelopeGuiGroup::tempoText() const
{
    // Reads the parameter's effective value rather than the knob, so the text matches what the
    // engine uses.
    const double v = context.parameters.getEffectiveValue(params::lfo_rate(lfo));
    return LFOHelper::instance().toString(v, !bpmButton.getToggleState(), context.processor.getEngineContext().tempo());
}

void SplineEnvelopeGuiGroup::processPendingWork()
{
    if (rereadRequested)
    {
        cycleMode->setIndex(engine_link::getLfoCycleMode(context.processor, lfo));
        range.setSelected(engine_link::isLfoUnipolar(context.processor, lfo) ? 0 : 1);
        // Same mapping as at construction, again without notification.
        bpmButton.setToggleState(!context.processor.isLfoFreeRate(lfo), juce::dontSendNotification);
    }
    // The shape binding gets its pending work every tick, before the group's own.
    shape.processPendingWork();
    GuiGroup::processPendingWork();
}

void SplineEnvelopeGuiGroup::parameterWidgetChanged(int index, double value)
{
    setParameterFromWidget(index, value);
    // Whichever widget of this group changed, the display then shows the rate text.
    context.bus->setParameterDisplayText(tempoText().toStdString());
}

void SplineEnvelopeGuiGroup::refreshPreviewStrips()
{
    // The built-in strip is filled only while it has no previews; the file strip is refilled every
    // time from the quick-load paths.
    if (builtInPreviews.getNumPreviews() == 0)
        builtInPreviews.setPreviewPaths({});
    filePreviews.setPreviewPaths(shape.getQuickLoadPaths());
}

void SplineEnvelopeGuiGroup::updatePresetPreviews()
{
    // Deferred through the shared timer rather than run inside the onShapeFilesChanged callback.
    SharedExtendedTimer::instance().runAsync(this, [this] { refreshPreviewStrips(); });
}

void SplineEnvelopeGuiGroup::visibilityChanged()
{
    // Files saved from another tab or instance show when this tab comes to the front.
    if (isVisible())
        refreshPreviewStrips();
}

TabbedSplineEnvelopeGroup::TabbedSplineEnvelopeGroup(EditorContext& editorContext)
    : GuiPage("splineEnvelopeGroup", editorContext), tabs("envelopeTabs", editorContext.bus, { "lfo 1", "lfo 2", "lfo 3", "lfo 4", "lfo 5" })
{
    setSize(525, 230);
    tabs.setBounds(30, 5, 300, 20);
    tabs.onSelect = [this](int k) { showTab(k); };
    addAndMakeVisible(tabs);
    for (int k = 0; k < 5; ++k)
    {
        auto& group = lfos[static_cast<size_t>(k)];
        group = std::make_unique<SplineEnvelopeGuiGroup>(context, k);
        // Each LFO panel covers the whole page, tab area included.
        group->setTopLeftPosition(0, 0);
        // Loading a shape into LFO k brings tab k to the front.
        group->onShowRequested = [this, k] { showTab(k); };
        addChildComponent(*group);
    }
    // The panels were added after the tabs and would cover them; this brings the tabs back on top.
    tabs.toFront(false);
    showTab(0);
}

void TabbedSplineEnvelopeGroup::showTab(int k)
{
    tabs.setSelected(k);
    for (int i = 0; i < 5; ++i)
        lfos[static_cast<size_t>(i)]->setVisible(i == k);
    // Changing visibility can reorder the panels, so the tabs are raised again.
    tabs.toFront(false);
}

AuxControllerComponent::AuxControllerComponent(EditorContext& editorContext, int i)
    : GuiGroup(i == 4 ? "mod wheel" : "aux " + juce::String(i + 1), editorContext, params::aux(i), 1), aux(i)
{
    setSize(75, 46);
    // Five of these fill the panel's 230 pixels: the knob ends inside its own 46.
    placeLabel(getName(), 0, 1, getWidth(), 13);
    // x = 75 / 2 - 15 = 22 in integer division. The 30-high knob at y = 15 ends at 45, inside the
    // 46-pixel panel.
    auto* knob = placeImageKnob(getName(), "knob", params::aux(i), getWidth() / 2 - 15, 15, 30);
    knob->setTooltip(getName() + ": drag the panel onto a knob to modulate it");
}

void AuxControllerComponent::mouseDrag(const juce::MouseEvent& e)
{
    startModulationDrag(*this, e, context, getModulationSource());
}

AuxGuiGroup::AuxGuiGroup(EditorContext& editorContext) : GuiGroup("auxGuiGroup", editorContext, params::aux1, params::numAuxControllers)
{
    setSize(75, 230);
    for (int i = 0; i < 5; ++i)
    {
        controllers[static_cast<size_t>(i)] = std::make_unique<AuxControllerComponent>(context, i);
        // Stacked at y = 0, 46, 92, 138 and 184, so the fifth ends at 230.
        controllers[static_cast<size_t>(i)]->setTopLeftPosition(0, i * 46);
        addAndMakeVisible(*controllers[static_cast<size_t>(i)]);
    }
}
