/*
 * Builds the scrollable modulation list. It has one row per matrix slot of the first voice, one
 * per aux-modulated parameter and one per aux modulation of a matrix slot, followed by a fixed
 * "volume" row. Each row reads its bands (a source and an amount) and gives every band a knob,
 * mapping amounts to knob values on a square-root curve. Amount edits and removals go to the
 * processor or the parameters, and aux drops and removals announce themselves on the bus. The list
 * rebuilds only when a flag is set, and the panel's processPendingWork consumes that flag on the
 * page timer.
 */
#include "gui/ModulationListPanel.h"

#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "gui/EditorResources.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"

#include <cmath>

namespace
{
constexpr juce::uint32 matrixRowColour = 0xFF808080;
constexpr juce::uint32 auxRowColour = 0xFF9C9C9C;
constexpr juce::uint32 fixedRowColour = 0xFF606060;
constexpr juce::uint32 closeCrossColour = 0xFF804040;
// Bounds the search in matrixTargetOfParameter: targets from this value upward are never matched.
constexpr int firstEnvelopeStageTarget = 110;

// Every source id from Aux1 through ModWheel inclusive counts as aux here.
bool isAuxSource(int source)
{
    return source >= modulation::Aux1 && source <= modulation::ModWheel;
}

juce::String sourceName(int source)
{
    return juce::String(modulation::ModulationSourceToName(source));
}

juce::Font rowFont(EditorContext& context)
{
    return context.resources.getFont(0).withHeight(14.0f);
}
} // namespace

namespace modlist
{
// Square-root mapping from an amount in -1..1 to a knob value in 0..1: 0.25 gives root 0.5 and
// knob 0.75, -1 gives 0 and 0 gives 0.5. Amounts outside ±1 are clamped first.
double knobValueForAmount(float amount)
{
    const double a = juce::jlimit(-1.0, 1.0, static_cast<double>(amount));
    const double root = std::sqrt(std::abs(a));
    return ((a < 0.0 ? -root : root) + 1.0) / 2.0;
}

// Inverse of knobValueForAmount: knob 0.75 gives d = 0.5 and amount 0.25, while knob 0.25 gives d
// = -0.5 and amount -0.25. Squaring gives finer steps near zero.
float amountForKnobValue(double value)
{
    const double d = 2.0 * juce::jlimit(0.0, 1.0, value) - 1.0;
    return static_cast<float>(d < 0.0 ? -d * d : d * d);
}

// Shows percent with one decimal, so 0.25 becomes "25.0%"; the percent sign is passed as an
// argument rather than written into the format.
juce::String amountText(float amount)
{
    return juce::String::formatted("%.1f%s", static_cast<double>(amount) * 100.0, "%");
}

// Returns the first target below the limit whose parameter matches and whose name is valid, or -1
// when there is none.
int matrixTargetOfParameter(int parameter)
{
    // Only oscillator, filter and LFO rate targets name their own parameter: the envelope
    // stage targets are one envelope off (and cover the aux controllers).
    for (int target = 0; target < firstEnvelopeStageTarget; ++target)
    {
        if (modulation::ModulationTargetToParamNr(target) != parameter)
            continue;
        const auto name = modulation::ModulationTargetToName(target);
        // Targets named "unknown" or containing "BAD TARGET" are skipped.
        if (name != "unknown" && name.find("BAD TARGET") == std::string::npos)
            return target;
    }
    return -1;
}

// Uses the matrix target's name when there is one, otherwise the processor's parameter name.
juce::String parameterLabel(OndrelAudioProcessor& processor, int parameter)
{
    const int target = matrixTargetOfParameter(parameter);
    return target >= 0 ? juce::String(modulation::ModulationTargetToName(target)) : processor.getParameterName(parameter);
}
} // namespace modlist

// ---------------------------------------------------------------------------------------------
// Matrix rows and the fixed row

ModulationSlotGuiComponent::ModulationSlotGuiComponent(EditorContext& editorContext, int rowTarget, const juce::String& rowName)
    : Colorable("ModulationSlotGuiComponent", editorContext.bus),
      context(editorContext),
      target(rowTarget),
      name(rowName),
      colour(juce::Colour(rowTarget == modlist::fixedRowTarget ? fixedRowColour : matrixRowColour))
{
}

ModulationSlotGuiComponent::~ModulationSlotGuiComponent() = default;

// Rows that are not slots, and named rows such as "volume", get one placeholder band (Envelope1 at
// 1.0). Otherwise the first voice's slot with this target supplies one band per source.
std::vector<ModulationSlotGuiComponent::Band> ModulationSlotGuiComponent::readBands() const
{
    if (!isSlot() || name.isNotEmpty())
        return { { modulation::Envelope1, 1.0f } };
    for (const auto& slot : context.processor.getFirstVoice().getModulationList().getSlots())
        if (slot.target == target)
        {
            std::vector<Band> result;
            for (const auto& [source, amount] : slot.sources)
                result.push_back({ source, amount });
            return result;
        }
    // The slot went away since the rebuild: no bands, until the next rebuild drops the row.
    return {};
}

// Knobs are rebuilt from scratch, and the bands are read again before any knob is made.
void ModulationSlotGuiComponent::placeComponents()
{
    for (auto& knob : knobs)
        removeChildComponent(knob.get());
    knobs.clear();
    bands = readBands();

    // Only unnamed slot rows get knobs, so the fixed row shows its band without one.
    const bool withKnobs = isSlot() && name.isEmpty();
    if (withKnobs)
        for (int i = 0; i < getNumBands(); ++i)
        {
            auto knob = std::make_unique<MirlJuceImageKnob>("modList", "modList", true, context.resources.getFilmStrips(),
                                                            [this](MirlJuceKnob& k) { amountTurned(k); });
            // Knob i sits in band i, 5 px below the band's top.
            knob->setBounds(modlist::knobX, modlist::bandHeight * i + 5, modlist::knobSize, modlist::knobSize);
            // dontSendNotification keeps placement from writing the amount back.
            knob->setValue(modlist::knobValueForAmount(bands[static_cast<size_t>(i)].amount), juce::dontSendNotification);
            // A double click returns the knob to 0.5, which is amount 0.
            knob->setDoubleClickValue(0.5);
            knob->setVelocitySensitive(context.settings.getInt(EditorSettings::knobVelocitySensitive) != 0);
            knob->setTooltip("amount");
            // Dropping an aux source on a band adds an aux modulation of that band's slot.
            if (takesAuxDrops())
            {
                knob->acceptsDrop = [this] { return isAuxSource(context.dragHost.getDragSource()); };
                knob->onDrop = [this, i] { dropOnBand(i); };
            }
            addAndMakeVisible(*knob);
            knobs.push_back(std::move(knob));
        }
    // The row is bandHeight high per band, so a row with no bands has height 0. rebuild stacks
    // rows by these heights.
    setSize(getWidth(), modlist::bandHeight * getNumBands());
    repaint();
}

MirlJuceKnob* ModulationSlotGuiComponent::getKnob(int band) const
{
    // Returns null for a band without a knob.
    return juce::isPositiveAndBelow(band, static_cast<int>(knobs.size())) ? knobs[static_cast<size_t>(band)].get() : nullptr;
}

juce::Rectangle<float> ModulationSlotGuiComponent::getCloseArea(int band) const
{
    // The fixed row and out-of-range bands have an empty close area, which no click can hit.
    if (!isSlot() || !juce::isPositiveAndBelow(band, getNumBands()))
        return {};
    const float y0 = static_cast<float>(modlist::bandHeight * band);
    // The 8.75 px square that drawCloseButton crosses.
    return { 7.0f, y0 + 13.125f, 8.75f, 8.75f };
}

juce::String ModulationSlotGuiComponent::getLabel() const
{
    return name.isNotEmpty() ? name : juce::String(modulation::ModulationTargetToName(target));
}

juce::String ModulationSlotGuiComponent::getBandText(int band) const
{
    return juce::isPositiveAndBelow(band, getNumBands()) ? sourceName(bands[static_cast<size_t>(band)].source) : juce::String();
}

void ModulationSlotGuiComponent::onClose(int band)
{
    // The fixed row and out-of-range bands are ignored.
    if (!isSlot() || !juce::isPositiveAndBelow(band, getNumBands()))
        return;
    // Every voice and slave at once; the engine announces the change, and the list rebuilds.
    context.processor.removeModulation(target, bands[static_cast<size_t>(band)].source);
}

void ModulationSlotGuiComponent::onAmountChanged(int band, float amount)
{
    // Not range checked; amountTurned only calls it with an index below bands.size().
    context.processor.setModulationAmount(target, bands[static_cast<size_t>(band)].source, amount);
}

void ModulationSlotGuiComponent::showAmount(float amount)
{
    context.bus->setParameterDisplayText(modlist::amountText(amount).toStdString());
}

void ModulationSlotGuiComponent::amountTurned(MirlJuceKnob& knob)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Only the knob that turned counts, and only when its index still has a band.
        if (knobs[i].get() != &knob || i >= bands.size())
            continue;
        const float amount = modlist::amountForKnobValue(knob.getValue());
        // Only a changed amount is sent on, while the display shows the amount in either case.
        if (amount != bands[i].amount)
        {
            bands[i].amount = amount;
            onAmountChanged(static_cast<int>(i), amount);
            repaint();
        }
        showAmount(amount);
        return;
    }
}

void ModulationSlotGuiComponent::dropOnBand(int band)
{
    const int dragged = context.dragHost.getDragSource();
    // Only aux sources are accepted; the aux index is the offset from Aux1, so Aux1 + 2 gives 2.
    if (!isAuxSource(dragged) || !juce::isPositiveAndBelow(band, getNumBands()))
        return;
    context.parameters.addAuxModToModulationList(target, bands[static_cast<size_t>(band)].source, dragged - modulation::Aux1);
    // ModulationChanged makes the list rebuild, while LookChanged with 0 leaves MainGui's
    // background cache alone.
    context.bus->sendEvent(ModulationChanged, 0);
    context.bus->sendEvent(LookChanged, 0);
}

void ModulationSlotGuiComponent::mouseDown(const juce::MouseEvent& e)
{
    // The menu modifier opens the enclosing page's popup instead of closing a band.
    if (GuiPage::opensMenu(e.mods))
    {
        if (auto* page = findParentComponentOfClass<GuiPage>())
            page->rightClickPopupMenu();
        return;
    }
    // The hit area is the close square grown by 1 px on each side.
    for (int i = 0; i < getNumBands(); ++i)
        if (getCloseArea(i).expanded(1.0f).contains(e.position))
        {
            onClose(i);
            return;
        }
}

void ModulationSlotGuiComponent::paint(juce::Graphics& g)
{
    const bool fixedRow = !isSlot();
    // The fixed row draws at most one band, and never a close cross.
    const int shown = fixedRow ? 1 : getNumBands();
    g.setFont(rowFont(context));
    for (int i = 0; i < shown && i < getNumBands(); ++i)
    {
        const float y0 = static_cast<float>(modlist::bandHeight * i);
        drawPath(g, y0);
        drawText(g, y0, bands[static_cast<size_t>(i)].source);
        if (!fixedRow)
            drawCloseButton(g, y0);
    }
    g.setColour(juce::Colours::black);
    auto label = getLabel();
    // The row label is right-aligned over the row's full height, on top of the bands.
    g.drawText(label, juce::Rectangle<int>(0, 0, getWidth() - 4, getHeight()), juce::Justification::centredRight, true);
}

void ModulationSlotGuiComponent::drawPath(juce::Graphics& g, float y0) const
{
    // Every band of the row narrows into one common end at the right, centred on the row.
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // For a 400 px row, the band runs straight to x = 80, bends with control points at 266.7, and
    // ends at x = 396 inside a 29 px span centred on the row.
    const float bend = w * 2.0f / 3.0f, start = 0.2f * w;
    const float endTop = h / 2.0f - 14.5f, endBottom = h / 2.0f + 14.5f;
    juce::Path band;
    band.startNewSubPath(4.0f, y0 + 3.0f);
    band.lineTo(start, y0 + 3.0f);
    band.cubicTo(bend, y0 + 3.0f, bend, endTop, w - 4.0f, endTop);
    band.cubicTo(w, endTop, w, endBottom, w - 4.0f, endBottom);
    band.cubicTo(bend, endBottom, bend, y0 + 32.0f, start, y0 + 32.0f);
    band.lineTo(4.0f, y0 + 32.0f);
    band.cubicTo(0.0f, y0 + 32.0f, 0.0f, y0 + 3.0f, 4.0f, y0 + 3.0f);
    band.closeSubPath();
    g.setColour(colour);
    g.fillPath(band);
}

void ModulationSlotGuiComponent::drawText(juce::Graphics& g, float y0, int source) const
{
    g.setColour(juce::Colours::black);
    g.drawText(sourceName(source), juce::Rectangle<float>(22.0f, y0, static_cast<float>(getWidth()), 35.0f),
               juce::Justification::centredLeft, true);
}

void ModulationSlotGuiComponent::drawCloseButton(juce::Graphics& g, float y0) const
{
    g.setColour(juce::Colour(closeCrossColour));
    // The cross spans x 7 to 15.75 and y0 + 13.125 to y0 + 21.875, the same square as
    // getCloseArea.
    g.drawLine(7.0f, y0 + 13.125f, 15.75f, y0 + 21.875f, 2.5f);
    g.drawLine(7.0f, y0 + 21.875f, 15.75f, y0 + 13.125f, 2.5f);
}

// ---------------------------------------------------------------------------------------------
// Aux rows

AuxSlotGuiComponent::AuxSlotGuiComponent(EditorContext& editorContext, int param)
    : ModulationSlotGuiComponent(editorContext, modlist::matrixTargetOfParameter(param)), parameter(param)
{
    colour = juce::Colour(auxRowColour);
}

std::vector<ModulationSlotGuiComponent::Band> AuxSlotGuiComponent::readBands() const
{
    // The published table, read without waiting for a writer (the render reads it too).
    std::vector<Band> result;
    // One band per table entry for this parameter, with source Aux1 + auxIndex.
    for (const AuxModulation& entry : context.parameters.getAuxModulations().read())
        if (entry.moddedParam == parameter)
            result.push_back({ modulation::Aux1 + entry.auxIndex, entry.amount });
    return result;
}

juce::String AuxSlotGuiComponent::getLabel() const
{
    return modlist::parameterLabel(context.processor, parameter);
}

void AuxSlotGuiComponent::onAmountChanged(int band, float amount)
{
    // The aux index is recovered by subtracting Aux1 from the band's source.
    context.processor.setAuxModulationAmount(bands[static_cast<size_t>(band)].source - modulation::Aux1, parameter, amount);
}

void AuxSlotGuiComponent::onClose(int band)
{
    if (!juce::isPositiveAndBelow(band, getNumBands()))
        return;
    context.processor.removeAuxModulation(bands[static_cast<size_t>(band)].source - modulation::Aux1, parameter);
    // A value of 1 also marks MainGui's background dirty.
    context.bus->sendEvent(LookChanged, 1);
}

// ---------------------------------------------------------------------------------------------
// Slot-aux rows

AuxSlotModulationSlotGuiComponent::AuxSlotModulationSlotGuiComponent(EditorContext& editorContext,
                                                                     const modulation::ModulationSlotTarget& slotKey)
    : ModulationSlotGuiComponent(editorContext, slotKey.target), key(slotKey)
{
    colour = juce::Colour(auxRowColour);
}

std::vector<ModulationSlotGuiComponent::Band> AuxSlotModulationSlotGuiComponent::readBands() const
{
    const auto entry = context.parameters.getAuxModulationsForModulationSlotTarget(key);
    std::vector<Band> result;
    // One band per aux controller that modulates this slot, with its amount.
    for (int aux = 0; aux < params::numAuxControllers; ++aux)
        if (entry.isModulating[static_cast<size_t>(aux)])
            result.push_back({ modulation::Aux1 + aux, entry.modulation[static_cast<size_t>(aux)] });
    return result;
}

juce::String AuxSlotModulationSlotGuiComponent::getLabel() const
{
    // The label is the slot's source and target joined by "->".
    return sourceName(key.source) + "->" + juce::String(modulation::ModulationTargetToName(key.target));
}

void AuxSlotModulationSlotGuiComponent::onAmountChanged(int band, float amount)
{
    context.parameters.setAuxModToModulationList(key, bands[static_cast<size_t>(band)].source - modulation::Aux1, amount);
}

void AuxSlotModulationSlotGuiComponent::onClose(int band)
{
    if (!juce::isPositiveAndBelow(band, getNumBands()))
        return;
    context.parameters.removeAuxModToModulationList(key, bands[static_cast<size_t>(band)].source - modulation::Aux1);
    context.bus->sendEvent(ModulationChanged, 0);
    context.bus->sendEvent(LookChanged, 1);
}

// ---------------------------------------------------------------------------------------------
// The list

ModulationListGuiComponent::ModulationListGuiComponent(EditorContext& editorContext)
    : Colorable("ModulationListGuiComponent", editorContext.bus), context(editorContext)
{
    // Either event only sets the flag; the rebuild happens later in rebuildIfNeeded.
    listenTo(context.bus, ModulationChanged);
    listenTo(context.bus, PatchLoaded);
}

void ModulationListGuiComponent::receiveEvent(EventType type, int value)
{
    if (type == ModulationChanged || type == PatchLoaded)
        rebuildRequested = true;
    Colorable::receiveEvent(type, value);
}

void ModulationListGuiComponent::resized()
{
    // A new width only sets the flag, so rows are rebuilt at the new width on the next pass.
    if (getWidth() != builtWidth)
        rebuildRequested = true;
}

void ModulationListGuiComponent::rebuildIfNeeded()
{
    // exchange clears the flag before rebuilding, so a request raised during the rebuild is kept
    // for the next pass.
    if (rebuildRequested.exchange(false))
        rebuild();
}

void ModulationListGuiComponent::rebuild()
{
    for (auto& row : rows)
        removeChildComponent(row.get());
    rows.clear();

    // Row order is matrix slots, then aux parameters, then slot-aux rows, then the fixed volume
    // row last.
    for (const auto& slot : context.processor.getFirstVoice().getModulationList().getSlots())
        rows.push_back(std::make_shared<ModulationSlotGuiComponent>(context, slot.target));
    {
        // One row per parameter: the published table is sorted by parameter.
        int previous = -1;
        for (const AuxModulation& entry : context.parameters.getAuxModulations().read())
        {
            // Skipping only adjacent repeats works because the table is sorted by parameter.
            if (entry.moddedParam == previous)
                continue;
            previous = entry.moddedParam;
            rows.push_back(std::make_shared<AuxSlotGuiComponent>(context, entry.moddedParam));
        }
    }
    for (const auto& key : context.parameters.getModulationSlotAuxModulations())
        rows.push_back(std::make_shared<AuxSlotModulationSlotGuiComponent>(context, key));
    rows.push_back(std::make_shared<ModulationSlotGuiComponent>(context, modlist::fixedRowTarget, "volume"));

    builtWidth = getWidth();
    int y = 0;
    for (auto& row : rows)
    {
        // Each row starts at height 0, placeComponents sets its real height, and the next row
        // starts below it.
        row->setBounds(2, y, builtWidth - 4, 0);
        row->placeComponents();
        addAndMakeVisible(*row);
        y += row->getHeight();
    }
    // The viewport follows the new height.
    setSize(builtWidth, y);
    repaint();
}

// ---------------------------------------------------------------------------------------------
// The panel

ModulationListPanel::ModulationListPanel(EditorContext& editorContext) : GuiPage("modulation list", editorContext), list(editorContext)
{
    setBufferedToImage(false);
    viewport.setName("ModListViewport");
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    // false: the viewport does not own the list, which is a member of this panel.
    viewport.setViewedComponent(&list, false);
    addAndMakeVisible(viewport);
    // Whatever the engine changed while the editor opened shows shortly after.
    for (int delay : { 500, 1000 })
        SharedExtendedTimer::instance().setTimeout(this, [this] { list.requestRebuild(); }, delay);
}

ModulationListPanel::~ModulationListPanel()
{
    // The list is detached from the viewport in the destructor body, which runs before any member
    // is destroyed.
    viewport.setViewedComponent(nullptr, false);
}

void ModulationListPanel::resized()
{
    viewport.setBounds(getLocalBounds().reduced(6).withTrimmedTop(4));
    // The list is as wide as the viewport minus the scrollbar, so the vertical bar covers no row.
    // Its height is kept at 1 or more, and a width change sets the list's rebuild flag.
    list.setSize(viewport.getWidth() - viewport.getScrollBarThickness(), juce::jmax(list.getHeight(), 1));
}

void ModulationListPanel::processPendingWork()
{
    // The list's rebuild runs as part of the page's pending work, on MainGui's timer tick.
    list.rebuildIfNeeded();
    GuiPage::processPendingWork();
}
