/*
 * Builds the window around one content component that holds the main page. Zoom transforms that
 * component and resizes the window to match. The zoom is the stored "gui_size" percentage: an
 * EditorContextCommand event stores a new one and applies it, and a LookChanged event repaints. It
 * also completes a modulation drag, joining the source set by setDragSource to the parameter it is
 * dropped on.
 */
#include "gui/PluginEditor.h"

#include "gui/MainGui.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"

juce::CriticalSection& OndrelAudioProcessorEditor::pluginEditorLock()
{
    // A function-local static is built on first use and shared by every editor in the process.
    static juce::CriticalSection lock;
    return lock;
}

OndrelAudioProcessorEditor::OndrelAudioProcessorEditor(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> aggregator)
    : juce::AudioProcessorEditor(processor),
      EventListener(EventThread::message),
      ondrelProcessor(processor),
      eventAggregator(std::move(aggregator)),
      settings(processor.getSettings()),
      context { processor, processor.getParameterHandler(), eventAggregator, *resources, repaintTimer, *this, settings }
{
    const juce::ScopedLock sl(pluginEditorLock());
    setDebugName("OndrelAudioProcessorEditor");
    setResizable(false, false);
    setSize(baseWidth, baseHeight);
    // The content keeps the base size and only its transform changes, so the page always lays out
    // at 920 x 700.
    content.setBounds(0, 0, baseWidth, baseHeight);
    addAndMakeVisible(content);
    mainGui = std::make_unique<MainGui>(context);
    content.addAndMakeVisible(*mainGui);
    listenTo(eventAggregator, EditorContextCommand);
    listenTo(eventAggregator, LookChanged);
    // Applies the stored zoom at once, so a reopened editor comes back at its stored size.
    updateGuiSize();
}

OndrelAudioProcessorEditor::~OndrelAudioProcessorEditor()
{
    const juce::ScopedLock sl(pluginEditorLock());
    // Stops the repaint timer before the main page is destroyed.
    repaintTimer.stop();
    mainGui.reset();
}

void OndrelAudioProcessorEditor::updateGuiSize()
{
    const juce::ScopedLock sl(pluginEditorLock());
    const double s = context.settings.getInt(EditorSettings::guiSize) / 100.0;
    // For example, a setting of 150 gives s = 1.5 and a 1380 x 1050 window, while 0 or 400 change
    // nothing.
    if (!(s > 0.1 && s < 3.0))
        return;
    // Within 1% of 1.0 the transform is cleared instead of set to a near-identity scale.
    if (std::abs(s - 1.0) < 0.01)
    {
        content.setTransform({});
        setSize(baseWidth, baseHeight);
        return;
    }
    content.setTransform(juce::AffineTransform::scale(static_cast<float>(s)));
    setSize(static_cast<int>(baseWidth * s), static_cast<int>(baseHeight * s));
}

void OndrelAudioProcessorEditor::receiveEvent(EventType type, int value)
{
    // Only 1..200 is stored. Values from 1 to 10 are stored but then ignored by updateGuiSize,
    // since s must exceed 0.1.
    if (type == EditorContextCommand && value >= 1 && value <= 200)
    {
        context.settings.setInt(EditorSettings::guiSize, value);
        updateGuiSize();
    }
    else if (type == LookChanged && value > 0)
    {
        const juce::ScopedLock sl(pluginEditorLock());
        repaint();
    }
}

void OndrelAudioProcessorEditor::onDragDropModulation(int parameterIndex)
{
    const int source = dragSource;
    if (!GuiPage::acceptsModulation(parameterIndex, source))
        return;
    int target = -1;
    // Finds the first modulation target whose parameter number matches; target stays -1 when none
    // does.
    for (int t = 0; t < modulation::numTargets && target < 0; ++t)
        if (modulation::ModulationTargetToParamNr(t) == parameterIndex)
            target = t;
    const juce::String targetName = target >= 0 ? juce::String(modulation::ModulationTargetToName(target))
                                                : juce::String(ondrelProcessor.getParameterName(parameterIndex));
    // Sources from Aux1 to ModWheel use the aux routing, indexed from Aux1. For example, Aux1 + 1
    // is aux index 1, shown as "aux 2", and params::modWheelAuxIndex is shown as "mod wheel".
    if (source >= modulation::Aux1 && source <= modulation::ModWheel)
    {
        const int aux = source - modulation::Aux1;
        ondrelProcessor.addAuxModulation(aux, parameterIndex);
        const juce::String sourceName = aux == params::modWheelAuxIndex ? juce::String("mod wheel") : "aux " + juce::String(aux + 1);
        eventAggregator->setParameterDisplayText((sourceName + " -> " + targetName).toStdString());
        return;
    }
    // Any other source gets a regular modulation with amount 0.75.
    ondrelProcessor.addModulation(target, source, 0.75f);
    eventAggregator->setParameterDisplayText((juce::String(modulation::ModulationSourceToName(source)) + " -> " + targetName).toStdString());
}
