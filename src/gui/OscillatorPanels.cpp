/*
 * Builds the per-oscillator editor panels: a shared base with a type choice and a knob row, and
 * variants for classic, spline and wave-table oscillators that makeOscillatorPanel picks from the
 * type index. Changing the type choice sends OscillatorTypeChanged on the bus for that oscillator.
 * The classic panel keeps its wave shape in the processor rather than in a parameter and re-reads
 * it during pending work; the spline panel renders a one-cycle preview from the processor's spline
 * points; the wave-table panel picks tables from a menu and repaints its display on
 * WaveTableChanged. Type indices 0, 1 and 2 must agree between typeItems, the onChange handler and
 * makeOscillatorPanel.
 */
#include "gui/OscillatorPanels.h"

#include "engine/PluginProcessor.h"
#include "gui/EngineLink.h"
#include "gui/MainGui.h"
#include "oscillators/ClassicOscillator.h"
#include "oscillators/PhaseModulation.h"
#include "splines/SplineOscillator.h"

namespace
{
// Matches the four texts of the shape button and of onSwitchShape; processor values are clamped
// into 0..3.
constexpr int numShapes = 4;

// The four classic waves, drawn into a segment of the shape button.
void paintShape(juce::Graphics& g, int shape, juce::Rectangle<float> area, juce::Colour ink)
{
    juce::Path wave;
    // Each wave spans one cycle across the area with a 2 px vertical margin; mid is the zero line.
    const float x0 = area.getX(), w = area.getWidth(), top = area.getY() + 2.0f, bottom = area.getBottom() - 2.0f;
    const float mid = (top + bottom) / 2.0f;
    switch (shape)
    {
        case ClassicOscillator::Sine:
            wave.startNewSubPath(x0, mid);
            for (int i = 1; i <= 24; ++i)
            {
                const float t = static_cast<float>(i) / 24.0f;
                // 24 segments per cycle; screen y grows downwards, hence the minus that makes the
                // sine rise first.
                wave.lineTo(x0 + t * w, mid - std::sin(t * juce::MathConstants<float>::twoPi) * (mid - top));
            }
            break;
        case ClassicOscillator::Triangle:
            wave.startNewSubPath(x0, mid);
            wave.lineTo(x0 + w * 0.25f, top);
            wave.lineTo(x0 + w * 0.75f, bottom);
            wave.lineTo(x0 + w, mid);
            break;
        case ClassicOscillator::Saw:
            wave.startNewSubPath(x0, bottom);
            wave.lineTo(x0 + w * 0.5f, top);
            wave.lineTo(x0 + w * 0.5f, bottom);
            wave.lineTo(x0 + w, top);
            break;
        // Any shape other than the three named ones draws as the square.
        default:
            wave.startNewSubPath(x0, bottom);
            wave.lineTo(x0, top);
            wave.lineTo(x0 + w * 0.5f, top);
            wave.lineTo(x0 + w * 0.5f, bottom);
            wave.lineTo(x0 + w, bottom);
            wave.lineTo(x0 + w, top);
            break;
    }
    g.setColour(ink);
    g.strokePath(wave, juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
} // namespace

std::vector<MultiChoice::Item> OscillatorGuiGroup::typeItems()
{
    // The order fixes the stored indices 0 classic, 1 spline, 2 wave table.
    return { { "classic", "classic" }, { "spline", "spline" }, { "wave table", "wave table" } };
}

std::vector<MultiChoice::Item> OscillatorGuiGroup::modTypeItems()
{
    std::vector<MultiChoice::Item> items;
    // One item per PhaseModulation value from 0 through BendMinus, so the enum's order defines the
    // stored indices and values after BendMinus are not offered.
    for (int kind = 0; kind <= static_cast<int>(PhaseModulation::BendMinus); ++kind)
        items.push_back({ phaseModulationMenuLabel(static_cast<PhaseModulation>(kind)),
                          phaseModulationButtonLabel(static_cast<PhaseModulation>(kind)) });
    return items;
}

OscillatorGuiGroup::OscillatorGuiGroup(const juce::String& name, EditorContext& editorContext, int osc)
    : GuiGroup(name, editorContext, params::oscillatorField(osc, 0), params::oscillatorUnitSize), oscillator(osc)
{
    // The size is set first because the choice's x depends on getWidth: 300 - 90 = 210.
    setSize(300, 150);
    // Bound to osc_type: a choice reaches the host like any knob (ChoiceChanged), and host
    // automation of the type shows here and rebuilds the panel.
    typeChoice = placeMultiChoice("oscTypeMultiChoice", typeItems(), params::osc_type(oscillator), getWidth() - 90, 10, 80, 14);
    typeChoice->onChange = [this](MultiChoice& choice) {
        // The value is index / 100, so multiplying back by 100 and rounding recovers the index; 2
        // is the wave table, whose last table is restored before the event is sent.
        if (juce::roundToInt(choice.getValue() * 100.0) == 2)
            engine_link::restoreLastWaveTable(context.processor, oscillator);
        context.bus->sendEvent(OscillatorTypeChanged, oscillator);
    };
}

void OscillatorGuiGroup::placeKnobRow(const std::array<std::pair<const char*, int>, 5>& knobs)
{
    // Fixed slots 50 px apart; a nullptr name leaves its slot empty, as in the spline panel's
    // third slot.
    const int xs[] = { 10, 60, 110, 160, 210 };
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i].first != nullptr)
        {
            const int index = knobs[i].second;
            // Tune and fine tune are the centred knobs: drawn bipolar and reset to 0.5 on double
            // click.
            const bool bipolar = index == params::osc_tune(oscillator) || index == params::osc_fine_tune(oscillator);
            auto* knob = placeKnobOrReposition(knobs[i].first, index, xs[i], knobY, knobSize, bipolar);
            if (bipolar)
                knob->setDoubleClickValue(0.5);
        }
}

void OscillatorGuiGroup::placeModTypeChoice()
{
    // Placed under the fifth knob slot (x 210), and the chosen text is also written to the
    // parameter display.
    placeMultiChoice("modTypeMultiChoice", modTypeItems(), params::osc_mod_type(oscillator), 210 - 9, knobY + 42, 54, 14)
        ->setShowsTextInDisplay(true);
}

ClassicOscillatorGuiGroup::ClassicOscillatorGuiGroup(EditorContext& editorContext, int osc)
    : OscillatorGuiGroup("osc " + juce::String(osc + 1), editorContext, osc),
      shapeButton("shapeChoiceButton", editorContext.bus, { "sine", "triangle", "saw", "square" })
{
    placeKnobRow({ { { "tune", params::osc_tune(osc) },
                     { "fine tune", params::osc_fine_tune(osc) },
                     { "pwm", params::osc_pulse_width(osc) },
                     { "volume", params::osc_volume(osc) },
                     { "sync", params::osc_sync(osc) } } });

    // Indexed by target oscillator number, so it must hold an entry for every slot below
    // numOscillatorSlots.
    const int syncParameters[] = { params::osc_sync_to_0(osc), params::osc_sync_to_1(osc), params::osc_sync_to_2(osc) };
    int place = 0;
    // The panel's own oscillator is skipped and place counts only buttons made, so buttons pack
    // left in 75 px steps: oscillator 1 gets buttons for 0 and 2 at x 10 and 85.
    for (int n = 0; n < params::numOscillatorSlots; ++n)
    {
        if (n == osc)
            continue;
        const int index = syncParameters[n];
        auto button = std::make_unique<MirlTextButton>("syncTo" + juce::String(n), "sync to " + juce::String(n),
                                                       [this, index](MirlTextButton& b) {
                                                           // juce::Array's [] gives nullptr for an index out of
                                                           // range, so a missing parameter is skipped; a toggle
                                                           // writes 1 or 0 with host notification.
                                                           if (auto* p = context.processor.getParameters()[index])
                                                               p->setValueNotifyingHost(b.getToggleState() ? 1.0f : 0.0f);
                                                       },
                                                       true);
        button->setBounds(place * 75 + 10, 90, 65, 20);
        // dontSendNotification keeps the initial state from being written back as a click.
        button->setToggleState(currentValue(index) > 0.0, juce::dontSendNotification);
        button->getProperties().set("fontHeight", 13);
        addAndMakeVisible(*button);
        bindWidget(index, button.get());
        syncButtons.push_back(std::move(button));
        ++place;
    }

    shapeButton.setBounds(160, 90, 130, 20);
    shapeButton.setSegmentPainter(paintShape);
    // Clamped so an out-of-range stored shape still selects a segment.
    shapeButton.setSelected(juce::jlimit(0, numShapes - 1, context.processor.getClassicShape(osc)));
    shapeButton.onSelect = [this](int shape) { onSwitchShape(shape); };
    shapeButton.setTooltip("sine, triangle, saw, square");
    addAndMakeVisible(shapeButton);
    updateSyncKnobEnablement();
}

MirlTextButton* ClassicOscillatorGuiGroup::getSyncButton(int toOscillator) const
{
    // Matches the component names set in the constructor; the panel's own oscillator, or a number
    // without a button, gives nullptr.
    for (const auto& b : syncButtons)
        if (b->getName() == "syncTo" + juce::String(toOscillator))
            return b.get();
    return nullptr;
}

void ClassicOscillatorGuiGroup::onSwitchShape(int shape)
{
    // Written straight to the processor, not through a parameter; juce::StringArray's [] gives an
    // empty string for a shape outside 0..3.
    context.processor.setClassicShape(oscillator, shape);
    context.bus->setParameterDisplayText(juce::StringArray { "sine", "triangle", "saw", "square" }[shape].toStdString());
    updateSyncKnobEnablement();
}

void ClassicOscillatorGuiGroup::updateSyncKnobEnablement()
{
    if (auto* pwm = getOwnWidget(params::osc_pulse_width(oscillator)))
        pwm->setEnabled(shapeButton.getSelected() == ClassicOscillator::Square);
}

void ClassicOscillatorGuiGroup::processPendingWork()
{
    // When a re-read is flagged the shape is refreshed before the base page's pending work, and
    // enablement runs last so it sees the new shape.
    if (rereadRequested)
        shapeButton.setSelected(juce::jlimit(0, numShapes - 1, context.processor.getClassicShape(oscillator)));
    GuiPage::processPendingWork();
    updateSyncKnobEnablement();
}

SplineOscillatorGuiGroup::SplineOscillatorGuiGroup(EditorContext& editorContext, int osc)
    : OscillatorGuiGroup("osc " + juce::String(osc + 1), editorContext, osc), preview("spline", editorContext.bus)
{
    placeKnobRow({ { { "tune", params::osc_tune(osc) },
                     { "fine tune", params::osc_fine_tune(osc) },
                     { nullptr, 0 },
                     { "volume", params::osc_volume(osc) },
                     { "mod", params::osc_mod(osc) } } });
    placeModTypeChoice();
    preview.setBounds(10, 100, 180, 42);
    preview.setTooltip("spline shape: click to edit");
    preview.onClick = [this] {
        if (auto* page = findParentComponentOfClass<MainGui>())
            page->showSplineOscillatorEditor(oscillator);
    };
    addAndMakeVisible(preview);
    refreshPreview();
}

void SplineOscillatorGuiGroup::refreshPreview()
{
    // One point per pixel column is as fine as the preview can show. The renderer copies the
    // shape's points first, so the processor's copy is only read.
    SplineOscillator renderer(3);
    renderer.setSource(context.processor.getOscillatorSplinePoints(oscillator), &context.processor.getOscillatorSplineShared(oscillator));
    renderer.copyOsc4Data();
    renderer.reset();
    // One sample per pixel column less 8 px, at least two: the 180 px preview gets 172.
    std::vector<float> samples(static_cast<size_t>(juce::jmax(2, preview.getWidth() - 8)));
    renderer.calculateFullEnvelope(static_cast<int>(samples.size()), samples.data(), false);
    // A disabled shape sends an empty cycle to the preview.
    if (!renderer.isEnabled())
        samples.clear();
    preview.setCycle(std::move(samples));
}

WaveTableOscillatorGuiGroup::WaveTableOscillatorGuiGroup(EditorContext& editorContext, int osc)
    : OscillatorGuiGroup("osc " + juce::String(osc + 1), editorContext, osc),
      menuButton("menu", "menu", [this](MirlTextButton&) { showWaveTableMenu(); }),
      waveDisplay(editorContext.processor, osc)
{
    placeKnobRow({ { { "tune", params::osc_tune(osc) },
                     { "fine tune", params::osc_fine_tune(osc) },
                     { "pos", params::osc_wt_pos(osc) },
                     { "volume", params::osc_volume(osc) },
                     { "mod", params::osc_mod(osc) } } });
    placeModTypeChoice();
    // A 40 x 40 button 10 px in from the bottom-right corner: x 250, y 100 at 300 x 150.
    menuButton.setBounds(getWidth() - 50, getHeight() - 50, 40, 40);
    menuButton.getProperties().set("fontHeight", 13);
    addAndMakeVisible(menuButton);
    waveDisplay.setBounds(10, 100, 180, 42);
    addAndMakeVisible(waveDisplay);
    // Paired with the removal in the destructor, so the timer never keeps a pointer to a destroyed
    // display.
    context.repaintTimer.add(&waveDisplay);
    listenTo(context.bus, WaveTableChanged);
}

WaveTableOscillatorGuiGroup::~WaveTableOscillatorGuiGroup()
{
    context.repaintTimer.remove(&waveDisplay);
}

juce::PopupMenu WaveTableOscillatorGuiGroup::buildWaveTableMenu()
{
    auto built = wavetable_menu::buildWaveTableMenu(context.processor.getWaveTablePathsAndNames(),
                                                    context.processor.getStoredWaveTableName(oscillator));
    // Kept so the callback can map ids back to entries; each build replaces it, so ids are only
    // meaningful for the latest menu.
    menuTree = std::move(built.root);
    return built.menu;
}

void WaveTableOscillatorGuiGroup::showWaveTableMenu()
{
    auto menu = buildWaveTableMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    // The menu is asynchronous: if the panel is deleted before a choice, safe is null and the
    // choice is dropped.
    juce::Component::SafePointer<WaveTableOscillatorGuiGroup> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&menuButton), [safe](int id) {
        if (safe != nullptr)
            safe->waveTableMenuChooseCallback(id);
    });
}

void WaveTableOscillatorGuiGroup::waveTableMenuChooseCallback(int id)
{
    // 0 means the menu was dismissed.
    if (id == 0)
        return;
    if (id == wavetable_menu::enterExpressionId)
    {
        if (auto* main = findParentComponentOfClass<MainGui>())
            main->showWaveTableEditor(oscillator);
        return;
    }
    if (menuTree == nullptr)
        return;
    // Folder entries and unknown ids do nothing; only a file entry requests a table.
    if (const auto* entry = wavetable_menu::getEntryFromId(*menuTree, id); entry != nullptr && !entry->isFolder)
    {
        // The loader thread reads the file; the display follows when the table arrives.
        context.processor.requestWaveTable(oscillator, entry->path);
        waveDisplay.refresh();
    }
}

void WaveTableOscillatorGuiGroup::receiveEvent(EventType type, int value)
{
    // A negative value concerns every oscillator; the base class still receives every event.
    if (type == WaveTableChanged && (value == oscillator || value < 0))
        waveDisplay.safeRepaint();
    GuiGroup::receiveEvent(type, value);
}

std::unique_ptr<OscillatorGuiGroup> makeOscillatorPanel(EditorContext& context, int oscillator, int type)
{
    // Indices follow typeItems; any other value, including out-of-range ones, gives the classic
    // panel.
    if (type == 1)
        return std::make_unique<SplineOscillatorGuiGroup>(context, oscillator);
    if (type == 2)
        return std::make_unique<WaveTableOscillatorGuiGroup>(context, oscillator);
    return std::make_unique<ClassicOscillatorGuiGroup>(context, oscillator);
}
