/*
 * Builds the editor's main page: each fixed panel is placed at its named layout area, and three
 * oscillator panels are built from the stored oscillator types. receiveEvent only records requests
 * in atomic flags and codes. The timer callback then takes each one with exchange under the page
 * lock and does the component work: rebuilding oscillators, refreshing wavetable displays, showing
 * the preset browser, the save dialog or an overlay, and running the pending work of every nested
 * GuiPage. The background is drawn once into a cached image, and an arrow is painted over the
 * children while a modulation drag is under way.
 */
#include "gui/MainGui.h"

#include "engine/PluginProcessor.h"
#include "gui/EditorResources.h"
#include "gui/WaveTableOverlays.h"
#include "gui/SplineOscillatorGui.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"

namespace
{
// Drag description used by the preset preview; dragOperationStarted compares against it so that
// such drags draw no modulation arrow.
constexpr const char* presetPreviewDrag = "PresetPreviewComponentDragAndDrop";

} // namespace

LogoComponent::LogoComponent(std::shared_ptr<EventAggregator> bus, const juce::Image& leatherImage, const juce::Font& logoFont)
    : Colorable("logo", std::move(bus)), leather(leatherImage), font(logoFont)
{
    // Neither the logo nor any child takes clicks, so they reach whatever lies beneath.
    setInterceptsMouseClicks(false, false);
}

void LogoComponent::paint(juce::Graphics& g)
{
    // Without a valid texture only the text is drawn.
    if (leather.isValid())
        g.drawImage(leather, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    g.setColour(getColors().get(ColorSet::text).withAlpha(0.8f));
    // The text height is 70% of the component height, so a 40 px tall logo uses a 28 px font.
    g.setFont(font.withHeight(static_cast<float>(getHeight()) * 0.7f));
    g.drawText("Ondrel", getLocalBounds(), juce::Justification::centred);
}

MainGui::MainGui(EditorContext& editorContext)
    : GuiPage("main gui", editorContext),
      envelopes(editorContext),
      filter(editorContext),
      lfos(editorContext),
      aux(editorContext),
      noteSources(editorContext),
      misc(editorContext),
      effects(editorContext),
      modList(editorContext),
      shower(editorContext.bus),
      logo(editorContext.bus, editorContext.resources.getImages().getTexture(0), editorContext.resources.getFont(2)),
      tuningFiles(editorContext.processor, editorContext.bus),
      presetSaveDialog(editorContext.processor, editorContext.bus)
{
    setSize(width, height);
    setOpaque(true);
    setBufferedToImage(false);
    // Each fixed panel is paired with its layout area name; the oscillator panels are placed by
    // setOscillator instead, because they are replaced whenever the type changes.
    const std::pair<juce::Component*, const char*> placements[] = {
        { &envelopes, "envelopes" }, { &filter, "filter" }, { &lfos, "lfos" },     { &aux, "aux" },
        { &misc, "misc" },           { &effects, "effects" }, { &modList, "modmatrix" }, { &logo, "logo" },
        { &noteSources, "noteSources" },
    };
    for (auto [component, area] : placements)
    {
        component->setBounds(layout.getArea(area));
        addAndMakeVisible(component);
    }
    // Slot n takes its bounds from the layout area "osc" + n, for example "osc0" for the first.
    for (int n = 0; n < 3; ++n)
        setOscillator(n);

    shower.setBounds(parameterDisplayArea());
    shower.setFont(getFont(1));
    shower.setLongTimeText("Ondrel");
    addAndMakeVisible(shower);
    // The shared repaint timer drives the parameter display's repaints, and the destructor removes
    // it again.
    context.repaintTimer.add(&shower);
    // Added hidden; it only appears when a knob shows it.
    addChildComponent(valueBubble);

    // receiveEvent turns these events into flags that the next timer tick acts on.
    listenTo(context.bus, ParameterChanged);
    listenTo(context.bus, OscillatorTypeChanged);
    listenTo(context.bus, ShowPresetBrowser);
    listenTo(context.bus, SavePreset);
    listenTo(context.bus, WaveTableChanged);

    startTimer(timerIntervalMs);
    shower.start();
    // The block size can be 0 before playback is prepared; 4096 is then assumed when choosing the
    // repaint interval.
    const int blockSize = context.processor.getBlockSize() > 0 ? context.processor.getBlockSize() : 4096;
    context.repaintTimer.start(ComponentRepaintTimer::intervalForBlockSize(blockSize));
}

MainGui::~MainGui()
{
    // The page unregisters itself as well, because it is added to the repaint timer while a drag
    // is under way.
    context.repaintTimer.remove(&shower);
    context.repaintTimer.remove(this);
    removeOverlay();
}

void MainGui::chooseTuningFile(bool keyboardMapping)
{
    if (keyboardMapping)
        tuningFiles.chooseKeyboardMapping();
    else
        tuningFiles.chooseScale();
}

void MainGui::setOscillator(int n)
{
    // n must be 0, 1 or 2, since the array has three slots and is indexed without a check.
    auto& slot = oscillators[static_cast<size_t>(n)];
    if (slot != nullptr)
        removeChildComponent(slot.get());
    // The old panel is destroyed before the new one is made.
    slot.reset();
    const int type = context.parameters.getOscillatorType(n);
    slot = makeOscillatorPanel(context, n, type);
    slot->setName("osc " + juce::String(n + 1));
    slot->setBounds(layout.getArea("osc" + juce::String(n)));
    addAndMakeVisible(*slot);
    // Sent to the back, so that overlays and the preset browser added later stay above it.
    slot->toBack();
    // A fresh wavetable panel (type 2) announces WaveTableChanged. On this page that sets
    // waveDisplaysDirty, so the display is refreshed on a timer tick.
    if (type == 2)
        context.bus->sendEvent(WaveTableChanged, n);
}

// Maps the panel's class back to the type numbering so it can be compared with the stored
// parameter; an empty slot or a classic panel counts as 0.
int MainGui::getOscillatorPanelType(int n) const
{
    const auto* panel = oscillators[static_cast<size_t>(n)].get();
    if (dynamic_cast<const SplineOscillatorGuiGroup*>(panel) != nullptr)
        return 1;
    return dynamic_cast<const WaveTableOscillatorGuiGroup*>(panel) != nullptr ? 2 : 0;
}

void MainGui::receiveEvent(EventType type, int value)
{
    // Each case only sets a flag or a request code; nothing here touches child components.
    switch (type)
    {
        case ParameterChanged:
            queueParameterChange(value);
            // The host automates the oscillator type too: the panel follows.
            for (int n = 0; n < params::numOscillatorSlots; ++n)
                if (value == params::osc_type(n) && context.parameters.getOscillatorType(n) != getOscillatorPanelType(n))
                    rebuildOscillators = true;
            break;
        case PatchLoaded:
        // A loaded patch or a type change rebuilds all three oscillator panels on the next tick.
        case OscillatorTypeChanged: rebuildOscillators = true; break;
        case LookChanged:
            // Value 0, as sent by dropOnBand, leaves the cached background alone; only a positive
            // value redraws it.
            if (value > 0)
                backgroundDirty = true;
            break;
        // browserRequest is -1 for no request, 1 to show and 0 to hide.
        case ShowPresetBrowser: browserRequest = value != 0 ? 1 : 0; break;
        case SavePreset: saveRequested = true; break;
        case WaveTableChanged: waveDisplaysDirty = true; break;
        default: break;
    }
    // The base page still receives every event, including those handled above.
    GuiPage::receiveEvent(type, value);
}

void MainGui::timerCallback()
{
    const juce::ScopedLock sl(pageLock);
    updateParameters(0);

    // exchange(-1) takes the request and marks it consumed in one step, so a request that arrives
    // during this tick is kept for the next one.
    if (const int browser = browserRequest.exchange(-1); browser >= 0)
        showPresetBrowserNow(browser == 1);
    if (saveRequested.exchange(false))
        presetSaveDialog.open();

    // Rebuilding comes before the wavetable refresh, so the refresh loop walks the new panels.
    if (rebuildOscillators.exchange(false))
        for (int n = 0; n < 3; ++n)
            setOscillator(n);
    if (waveDisplaysDirty.exchange(false))
        for (auto& panel : oscillators)
            if (auto* wave = dynamic_cast<WaveTableOscillatorGuiGroup*>(panel.get()))
                wave->getWaveDisplay().refresh();

    // At most one overlay request is applied per tick.
    if (const int request = overlayRequest.exchange(noOverlayRequest); request != noOverlayRequest)
        applyOverlayRequest(request);

    processPendingWork();
    // The std::function is captured by reference so the lambda can call itself; it runs a page's
    // pending work and then, depth first, that of every nested GuiPage below it.
    std::function<void(GuiPage&)> work = [&work](GuiPage& page) {
        page.processPendingWork();
        for (auto* child : page.getChildren())
            if (auto* inner = dynamic_cast<GuiPage*>(child))
                work(*inner);
    };
    forEachChildPage([&work](GuiPage& page) { work(page); });
}

// Nothing changes unless the requested state differs from the current one and the processor allows
// a dialog. The toggle is set from the real state in every case.
void MainGui::showPresetBrowserNow(bool show)
{
    // While a file dialog is open the browser stays as it is; the user asks again.
    if (show != (presetBrowser != nullptr) && context.processor.tryEnterDialog())
    {
        if (show)
        {
            // The close callback only sets browserRequest to 0; the next tick removes the browser,
            // so it is never destroyed from inside its own callback.
            presetBrowser = std::make_unique<PresetsBrowser>(context, [this] {
                browserRequest = 0;
                setShowPresetBrowserToggle(false);
            });
            // The browser covers the whole page and stays above later children.
            presetBrowser->setBounds(getLocalBounds());
            addAndMakeVisible(*presetBrowser);
            presetBrowser->setAlwaysOnTop(true);
            presetBrowser->toFront(false);
            presetBrowser->focusList();
        }
        else
        {
            removeChildComponent(presetBrowser.get());
            presetBrowser.reset();
        }
        // Pairs with the successful tryEnterDialog above.
        context.processor.exitDialog();
    }
    setShowPresetBrowserToggle(presetBrowser != nullptr);
}

void MainGui::stepPreset(int direction)
{
    // While the browser is shown, stepping goes through it; otherwise presetactions steps on the
    // processor.
    if (presetBrowser != nullptr)
        presetBrowser->step(direction);
    else
        presetactions::stepPreset(context.processor, *context.bus, direction);
}

void MainGui::showEditWaveTablePaths()
{
    // Only recorded here; the timer callback opens it.
    overlayRequest = waveTablePathsOverlay;
}

void MainGui::showWaveTableEditor(int oscillator)
{
    // Clamped to a valid slot so the editor never gets an index out of range.
    expressionOscillator = juce::jlimit(0, params::numOscillatorSlots - 1, oscillator);
    overlayRequest = waveTableEditorOverlay;
}

void MainGui::showSplineOscillatorEditor(int oscillator)
{
    // Stored unclamped; applyOverlayRequest clamps it to 0..2.
    splineOverlayOscillator = oscillator;
    overlayRequest = splineEditorOverlay;
}

void MainGui::refreshSplinePreview(int oscillator)
{
    // Does nothing when the slot no longer holds a spline panel, for example after its type
    // changed.
    if (auto* panel = dynamic_cast<SplineOscillatorGuiGroup*>(getOscillatorPanel(oscillator)))
        panel->refreshPreview();
}

void MainGui::showSplineOverlay(int oscillator)
{
    auto panel = std::make_unique<SplineOscillatorGui>(context, oscillator);
    panel->onClose = [this] { requestOverlayClose(); };
    panel->onShapeChanged = [this, oscillator] {
        // Once now, and once more when the slot has caught up with the shape.
        refreshSplinePreview(oscillator);
        // The timeout is keyed by this page, so removeTimeoutsWithCaller in dragOperationEnded
        // also cancels it.
        SharedExtendedTimer::instance().setTimeout(this, [this, oscillator] { refreshSplinePreview(oscillator); }, 100);
    };
    showOverlay(std::move(panel), "splineOscillatorEditor");
}

void MainGui::applyOverlayRequest(int request)
{
    // While any overlay is shown, every request closes it. For example, asking for the wavetable
    // editor while the spline editor is open only closes the spline editor.
    if (request == closeOverlay || overlay != nullptr)
    {
        removeOverlay();
        return;
    }
    if (request == waveTablePathsOverlay)
        showOverlay(std::make_unique<EditWaveTablePathsGui>(context), "splineOscillatorEditor");
    else if (request == waveTableEditorOverlay)
        showOverlay(std::make_unique<WaveTableEditor>(context, expressionOscillator), "waveTableEditor");
    else if (request == splineEditorOverlay)
        showSplineOverlay(juce::jlimit(0, 2, splineOverlayOscillator.load()));
}

void MainGui::showOverlay(std::unique_ptr<juce::Component> panel, const juce::String& area)
{
    // The catcher covers the whole page and is added before the panel, so the panel lies above it
    // and only clicks outside the panel reach the catcher.
    catcher = std::make_unique<OverlayCatcher>();
    catcher->setBounds(getLocalBounds());
    catcher->onPressOutside = [this] { requestOverlayClose(); };
    addAndMakeVisible(*catcher);
    overlay = std::move(panel);
    overlay->setBounds(layout.getArea(area));
    addAndMakeVisible(*overlay);
}

// Calling this with nothing shown does nothing.
void MainGui::removeOverlay()
{
    if (overlay != nullptr)
        removeChildComponent(overlay.get());
    if (catcher != nullptr)
        removeChildComponent(catcher.get());
    overlay.reset();
    catcher.reset();
    // The preset browser has a toggle of its own and stays until that closes it.
}

void MainGui::rebuildBackground()
{
    // A cleared RGB image the size of the page (920 by 700).
    background = juce::Image(juce::Image::RGB, width, height, true);
    juce::Graphics g(background);
    const auto& colours = getColors();
    g.fillAll(colours.get(ColorSet::background));
    const auto& texture = context.resources.getImages().getTexture(2);
    if (texture.isValid())
    {
        // The texture is tiled over the whole image at 15% opacity.
        g.setTiledImageFill(texture, 0, 0, 0.15f);
        g.fillAll();
    }
    // Radial gradient centred at one third of the width and height, about (306.7, 233.3), with a
    // radius reaching x = 613.3, that is 306.7 px.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x20FFFFFF), width / 3.0f, height / 3.0f, juce::Colour(0x10000000),
                                           width * 2.0f / 3.0f, height / 3.0f, true));
    g.fillAll();
    // Overlay areas and areas lying inside a panel get no box; every other area gets one.
    for (const auto& [name, area] : layout.getMap())
    {
        if (GuiLayout::isOverlayArea(name) || GuiLayout::liesInsideAPanel(name))
            continue;
        juce::String title = name;
        // For example, area "osc0" is titled "osc 1".
        if (name.startsWith("osc"))
            title = "osc " + juce::String(name.getTrailingIntValue() + 1);
        else if (name == "aux" || name == "envelopes" || name == "lfos" || name == "modmatrix" || name == "misc" || name == "effects")
            title = {};
        const auto b = area->getBounds().toFloat();
        const bool dark = name == "modmatrix" || name == "effects";
        drawPrettyBox(g, b.getX(), b.getY(), b.getWidth(), b.getHeight(), 3.0f, title, false,
                      dark ? juce::Colour(0xFF202020) : juce::Colours::pink);
    }
    backgroundDirty = false;
}

void MainGui::paint(juce::Graphics& g)
{
    // The background is rebuilt lazily, on the first paint after it was marked dirty.
    if (backgroundDirty || !background.isValid())
        rebuildBackground();
    g.drawImageAt(background, 0, 0);
}

juce::String MainGui::dragSourceName(int source)
{
    // The mod wheel gets its own label here instead of the name from the modulation table.
    if (source == modulation::ModWheel)
        return "mod wheel";
    return modulation::ModulationSourceToName(source);
}

void MainGui::paintOverChildren(juce::Graphics& g)
{
    // Only modulation drags draw the arrow; preset preview drags draw nothing.
    if (!modulationDrag)
        return;
    const auto mouse = getMouseXYRelative().toFloat();
    const auto start = dragStart.toFloat();
    const juce::Line<float> line(start, mouse);
    g.setColour(juce::Colour(0x60C4C4C4));
    g.drawLine(line, 5.0f);
    if (line.getLength() > 1.0f)
    {
        juce::Path head;
        // The head is 14 px long and ends at the mouse; on a line shorter than 14 px it starts at
        // the drag start.
        const auto tail = line.getPointAlongLine(juce::jmax(0.0f, line.getLength() - 14.0f));
        head.addArrow({ tail, mouse }, 0.0f, 14.0f, 14.0f);
        g.setColour(juce::Colours::black);
        g.fillPath(head);
    }
    // The 100 by 40 label is centred on the midpoint and appears only past 30 px, so it does not
    // hide the source knob at the start of a drag.
    if (line.getLength() > 30.0f)
    {
        const auto middle = line.getPointAlongLineProportionally(0.5f);
        const juce::Rectangle<float> label(middle.x - 50.0f, middle.y - 20.0f, 100.0f, 40.0f);
        g.setColour(juce::Colour(0xE0202020));
        g.fillRoundedRectangle(label, 3.0f);
        g.setColour(juce::Colour(0xFFC4C4C4));
        g.setFont(getFont(0));
        g.drawText(dragSourceName(context.dragHost.getDragSource()), label, juce::Justification::centred);
    }
}

void MainGui::safeRepaintIfNeedRepaint()
{
    // During a drag the page repaints on every timer tick so the arrow follows the mouse.
    if (modulationDrag)
        repaint();
    else
        GuiPage::safeRepaintIfNeedRepaint();
}

void MainGui::dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details)
{
    modulationDrag = details.description.toString() != presetPreviewDrag;
    dragStart = getMouseXYRelative();
    // Removed again in dragOperationEnded.
    context.repaintTimer.add(this);
    // Knob highlighting runs three times, at 25, 100 and 500 ms; each pass asks every knob again
    // whether it takes the current drop.
    for (int delay : { 25, 100, 500 })
        SharedExtendedTimer::instance().setTimeout(this, [this] { findKnobsAndShowInterestInCurrentDragAndDrop(this, true); }, delay);
}

void MainGui::dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&)
{
    // Cancels every highlight pass still pending, together with any spline preview timeout keyed
    // to this page.
    SharedExtendedTimer::instance().removeTimeoutsWithCaller(this);
    context.repaintTimer.remove(this);
    findKnobsAndShowInterestInCurrentDragAndDrop(this, false);
    modulationDrag = false;
    // -1 clears the drag source, so no knob accepts a drop afterwards.
    context.dragHost.setDragSource(-1);
    repaint();
}

// Walks the whole component tree depth first. With show false, every knob loses its highlight;
// with show true, only knobs that take the current drop get one.
void MainGui::findKnobsAndShowInterestInCurrentDragAndDrop(juce::Component* root, bool show)
{
    for (auto* child : root->getChildren())
    {
        if (auto* knob = dynamic_cast<MirlJuceKnob*>(child))
            knob->setInterestInCurrentDrag(show && knob->takesCurrentDrop());
        findKnobsAndShowInterestInCurrentDragAndDrop(child, show);
    }
}
