#include "gui/GuiPage.h"

#include "engine/ParameterInfo.h"
#include "engine/PluginProcessor.h"
#include "gui/AsyncMenu.h"
#include "gui/EditorResources.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"

#include <cmath>

namespace
{
// Menu item ids. handleMenuResult tells items apart by these values and ranges: colour schemes
// take menuFirstScheme + i, and GUI sizes take menuGuiSizeBase + percent.
constexpr int menuVelocitySensitive = 1;
constexpr int menuFirstScheme = 100;
constexpr int menuShowPresetBrowser = 22;
constexpr int menuSavePreset = 23;
constexpr int menuEditWaveTablePaths = 24;
constexpr int menuMpe = 25;
constexpr int menuLoadTuning = 26;
constexpr int menuLoadKeyboardMapping = 27;
constexpr int menuStandardTuning = 28;
constexpr int menuGuiSizeBase = 300;
// The sizes offered, in percent. Each gives a menu id from 325 to 500, which falls inside the
// range that handleMenuResult checks (base + 1 to base + 200).
constexpr int guiSizes[] = { 25, 50, 75, 100, 125, 150, 175, 200 };
// What the system and hosts add around a window (title bar, frame) that the window's own
// components do not show.
constexpr int windowDecoration = 40;

// The matrix target a parameter is modulated through, or -1. Only oscillator, filter and LFO
// rate targets qualify: the inverse rule sends the aux controllers to envelope 1's stage
// targets and each envelope's parameters to the next envelope's, so a drop there would
// modulate something else than the knob it landed on.
int matrixTargetOf(int parameterIndex)
{
    // Targets from here upward are skipped, for the reason given above. The scan is linear and the
    // first target that maps to the parameter decides the result.
    constexpr int firstEnvelopeStageTarget = 110;
    for (int target = 0; target < firstEnvelopeStageTarget; ++target)
        if (modulation::ModulationTargetToParamNr(target) == parameterIndex)
        {
            const auto name = modulation::ModulationTargetToName(target);
            // A matching target whose name marks it as unknown or bad counts as no target. The
            // scan does not go on to look for another match.
            return name == "unknown" || name.find("BAD TARGET") != std::string::npos ? -1 : target;
        }
    return -1;
}

// Walks up every ancestor and keeps the last GuiPage it meets, so the result is the outermost
// page. A page with no GuiPage ancestor is its own top.
GuiPage* topPageOf(GuiPage& page)
{
    GuiPage* top = &page;
    for (auto* parent = page.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* p = dynamic_cast<GuiPage*>(parent))
            top = p;
    return top;
}

// Depth-first over the whole subtree, nested pages included. A knob's own children are searched as
// well.
void forEachKnob(juce::Component& root, const std::function<void(MirlJuceKnob&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        if (auto* knob = dynamic_cast<MirlJuceKnob*>(child))
            visit(*knob);
        forEachKnob(*child, visit);
    }
}
} // namespace

// Every queue slot starts at -1, the empty marker. queueParameterChange and updateParameters both
// depend on it.
GuiPage::GuiPage(const juce::String& name, EditorContext& editorContext) : Colorable(name, editorContext.bus), context(editorContext)
{
    queue.fill(-1);
    setInterceptsMouseClicks(true, true);
    initialize();
}

GuiPage::~GuiPage()
{
    // Stops the page timer, the shared timeouts and the repaint registration, so none of them can
    // call back into a destroyed page.
    stopTimer();
    SharedExtendedTimer::instance().removeTimeoutsWithCaller(this);
    context.repaintTimer.remove(this);
}

void GuiPage::initialize()
{
    // Clears the index-to-widget table before any widget is bound. Settings are reloaded next, so
    // the knob mode and colour scheme read below are current.
    widgets.fill(nullptr);
    auto& settings = context.settings;
    settings.reload();
    setKnobSliderStyle();
    listenTo(context.bus, LookChanged);
    listenTo(context.bus, PatchLoaded);
    listenTo(context.bus, ChoiceChanged);
    setKnobVelocityBasedMode(settings.getInt(EditorSettings::knobVelocitySensitive) != 0);
    context.resources.getLookAndFeel().setColorScheme(settings.getInt(EditorSettings::colorSet));
    context.bus->sendEvent(LookChanged, 1);
    // Drives processPendingWork once a second, which is the only place a requested re-read is
    // carried out.
    startTimer(1000);
    setBufferedToImage(true);
}

juce::Font GuiPage::getFont(int i) const
{
    return context.resources.getFont(i);
}

void GuiPage::bindWidget(int index, juce::Component* widget)
{
    // Out-of-range indices, including the -1 used for unbound choices, are ignored and bind
    // nothing.
    if (isValidParameterIndex(index))
        widgets[static_cast<size_t>(index)] = widget;
}

bool GuiPage::acceptsModulation(int parameterIndex, int source)
{
    if (!isValidParameterIndex(parameterIndex))
        return false;
    // Aux and mod-wheel sources reach any parameter below kNumAuxModulatableParameters except the
    // aux controllers' own block. This stops a controller from being routed onto itself.
    if (source >= modulation::Aux1 && source <= modulation::ModWheel)
        return parameterIndex < kNumAuxModulatableParameters
               && !(parameterIndex >= params::auxBlockStart && parameterIndex < params::auxBlockStart + params::numAuxControllers);
    // Matrix sources need a matrix target. Any other source is refused.
    if (modulation::isMatrixSource(source))
        return matrixTargetOf(parameterIndex) >= 0;
    return false;
}

void GuiPage::bindKnob(MirlJuceKnob& knob, int index)
{
    // Shows the current value without a notification, so binding does not write the value back to
    // the host.
    knob.setValue(currentValue(index), juce::dontSendNotification);
    knob.setParameterIndex(index);
    knob.setVelocitySensitive(context.settings.getInt(EditorSettings::knobVelocitySensitive) != 0);
    // These callbacks capture the page pointer and the knob reference. The page must therefore
    // outlive the knob, which holds when the knob sits in this page's ownedWidgets.
    knob.acceptsDrop = [this, index] { return acceptsModulation(index, context.dragHost.getDragSource()); };
    knob.onDrop = [this, index] { context.dragHost.onDragDropModulation(index); };
    knob.textFromValueFunction = [this, index](double value) { return displayTextFor(index, value); };
    knob.onDragStart = [this, &knob] { sliderDragStarted(&knob); };
    knob.onDragEnd = [this, &knob] { sliderDragEnded(&knob); };
    bindWidget(index, &knob);
}

MirlJuceKnob* GuiPage::placeKnobOrReposition(const juce::String& name, int index, int x, int y, int size, bool bipolar)
{
    // If a knob is already bound to this index, it is only moved. Its label is not placed again,
    // so a second layout pass adds no duplicate label.
    if (auto* existing = dynamic_cast<MirlJuceKnob*>(getOwnWidget(index)))
    {
        existing->setBounds(x, y, size, size);
        return existing;
    }
    auto knob = std::make_unique<MirlJuceKnob>(name, bipolar, [this](MirlJuceKnob& k) { sliderValueChanged(&k); });
    auto* raw = knob.get();
    raw->setBounds(x, y, size, size);
    bindKnob(*raw, index);
    addAndMakeVisible(raw);
    // The label hangs 10 px past each side of the knob and overlaps its bottom pixel. For a 28 px
    // knob it is 48 px wide.
    placeLabel(name, x - 10, y + size - 1, size + 20, 12);
    ownedWidgets.push_back(std::move(knob));
    return raw;
}

MirlJuceImageKnob* GuiPage::placeImageKnob(const juce::String& name, const juce::String& kind, int index, int x, int y, int size,
                                           bool bipolar)
{
    // Same binding as an ordinary knob, but it draws from the shared film strips and no label is
    // placed.
    auto knob = std::make_unique<MirlJuceImageKnob>(name, kind, bipolar, context.resources.getFilmStrips(),
                                                    [this](MirlJuceKnob& k) { sliderValueChanged(&k); });
    auto* raw = knob.get();
    raw->setBounds(x, y, size, size);
    bindKnob(*raw, index);
    addAndMakeVisible(raw);
    ownedWidgets.push_back(std::move(knob));
    return raw;
}

MirlJuceKnob* GuiPage::placeCallbackKnob(const juce::String& name, int x, int y, int size, double value, MirlJuceKnob::Callback callback)
{
    // Not bound to a parameter index and not entered in the widget table. Its changes go only to
    // the given callback.
    auto knob = std::make_unique<MirlJuceKnob>(name, false, std::move(callback));
    auto* raw = knob.get();
    raw->setBounds(x, y, size, size);
    raw->setValue(value, juce::dontSendNotification);
    raw->setVelocitySensitive(context.settings.getInt(EditorSettings::knobVelocitySensitive) != 0);
    addAndMakeVisible(raw);
    placeLabel(name, x - 10, y + size - 1, size + 20, 12);
    ownedWidgets.push_back(std::move(knob));
    return raw;
}

juce::Label* GuiPage::placeLabel(const juce::String& text, int x, int y, int width, int height, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(text, text);
    auto* raw = label.get();
    raw->setBounds(x, y, width, height);
    raw->setJustificationType(justification);
    // The font is one pixel shorter than the label, so a 12 px label uses 11 px text.
    raw->setFont(getFont(0).withHeight(static_cast<float>(height) - 1.0f));
    raw->setBorderSize({});
    // Labels ignore the mouse, so clicks reach the widgets underneath.
    raw->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(raw);
    ownedWidgets.push_back(std::move(label));
    return raw;
}

MultiChoice* GuiPage::placeMultiChoice(const juce::String& name, std::vector<MultiChoice::Item> items, int index, int x, int y, int width,
                                       int height)
{
    auto choice = std::make_unique<MultiChoice>(name, context.bus, std::move(items), index);
    auto* raw = choice.get();
    raw->setBounds(x, y, width, height);
    // An index below 0 means the choice is not tied to a parameter. It then keeps its initial
    // value, and bindWidget skips it.
    if (index >= 0)
        raw->setValue(currentValue(index));
    addAndMakeVisible(raw);
    bindWidget(index, raw);
    ownedWidgets.push_back(std::move(choice));
    return raw;
}

void GuiPage::horizontalAlignKnobs(const std::vector<juce::Component*>& knobs, int y, int margin)
{
    if (knobs.empty())
        return;
    int total = 0;
    for (auto* knob : knobs)
        total += knob->getWidth();
    // There is one more gap than knobs, so the space left is shared between the gaps at both
    // margins and between the knobs. For example, a width of 200, a margin of 10 and three 28 px
    // knobs give (200 - 20 - 84) / 4 = 24. The knobs then sit at x 34, 86 and 138, and the last
    // one ends 24 px before the right margin.
    const int gaps = static_cast<int>(knobs.size()) + 1;
    const float gap = static_cast<float>(getWidth() - 2 * margin - total) / static_cast<float>(gaps);
    float x = static_cast<float>(margin) + gap;
    for (auto* knob : knobs)
    {
        // Positions are kept as floats and rounded one by one, so rounding errors do not build up
        // across the row.
        knob->setTopLeftPosition(juce::roundToInt(x), y);
        x += static_cast<float>(knob->getWidth()) + gap;
    }
}

juce::Component* GuiPage::getOwnWidget(int index) const
{
    return isValidParameterIndex(index) ? widgets[static_cast<size_t>(index)] : nullptr;
}

juce::Component* GuiPage::findWidgetForParameter(int index) const
{
    // The page's own widget wins. After that, child pages are searched in order and the first hit
    // is kept.
    if (auto* own = getOwnWidget(index))
        return own;
    juce::Component* found = nullptr;
    forEachChildPage([&](GuiPage& page) {
        if (found == nullptr)
            found = page.findWidgetForParameter(index);
    });
    return found;
}

void GuiPage::removeComponentsForParam(int index)
{
    if (auto* widget = getOwnWidget(index))
    {
        // The widget is only taken off screen and out of the table. It stays owned in ownedWidgets
        // and is not deleted here.
        removeChildComponent(widget);
        widgets[static_cast<size_t>(index)] = nullptr;
    }
}

void GuiPage::setDisplayText(int index, std::function<juce::String(double)> text)
{
    textFunctions[index] = std::move(text);
}

juce::String GuiPage::displayTextFor(int index, double value) const
{
    // A per-index override set through setDisplayText takes precedence over the generic parameter
    // text.
    if (auto it = textFunctions.find(index); it != textFunctions.end())
        return it->second(value);
    return parameterDisplayText(index, value);
}

void GuiPage::queueParameterChange(int index)
{
    if (index < 0)
        return;
    // Takes the first free slot. The same index may be queued more than once.
    for (auto& slot : queue)
        if (slot < 0)
        {
            slot = index;
            return;
        }
    // Full: dropped; a full refresh (event 1010) re-reads everything.
}

void GuiPage::updateParameters(int startSlot)
{
    // Stops at the first empty slot. Each slot it reaches is cleared before the widget is updated.
    for (int i = juce::jmax(0, startSlot); i < queueSize; ++i)
    {
        const int index = queue[static_cast<size_t>(i)];
        if (index < 0)
            break;
        queue[static_cast<size_t>(i)] = -1;
        // The index may belong to a nested page, so the search covers the whole tree.
        if (auto* widget = findWidgetForParameter(index))
            setWidgetValue(widget, currentValue(index));
    }
}

double GuiPage::currentValue(int index) const
{
    return context.processor.getParameter(index);
}

void GuiPage::setWidgetValue(juce::Component* widget, double value)
{
    // Sliders and buttons are set without notification, so showing a value never feeds it back
    // into the parameter. A button is on for any value above 0.
    if (auto* knob = dynamic_cast<juce::Slider*>(widget))
        knob->setValue(value, juce::dontSendNotification);
    else if (auto* choice = dynamic_cast<MultiChoice*>(widget))
        choice->setValue(value);
    else if (auto* button = dynamic_cast<juce::Button*>(widget))
        button->setToggleState(value > 0.0, juce::dontSendNotification);
    // The widget must be non-null. The callers check this before calling.
    widget->repaint();
}

void GuiPage::reReadAndRepaintSlidersAndKnobs(int)
{
    for (int index = 0; index < kNumParameters; ++index)
        if (auto* widget = widgets[static_cast<size_t>(index)])
            setWidgetValue(widget, currentValue(index));
    // The re-read covers the whole page tree, because each child page refreshes its own table.
    forEachChildPage([](GuiPage& page) { page.reReadAndRepaintSlidersAndKnobs(0); });
    repaint();
}

void GuiPage::setKnobSliderStyle()
{
    forEachKnob(*this, [](MirlJuceKnob& knob) { knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag); });
    // Every knob is forced to rotary drag, and the stored style setting is reset to its default.
    context.settings.setInt(EditorSettings::knobSliderStyle, EditorSettings::knobSliderStyle.defaultValue);
}

void GuiPage::setKnobVelocityBasedMode(bool on)
{
    forEachKnob(*this, [on](MirlJuceKnob& knob) { knob.setVelocitySensitive(on); });
}

void GuiPage::setParameterFromWidget(int index, double value)
{
    // An index with no parameter object is skipped, and nothing is sent.
    if (auto* parameter = context.processor.getParameters()[index])
        parameter->setValueNotifyingHost(static_cast<float>(value));
}

void GuiPage::parameterWidgetChanged(int index, double value)
{
    setParameterFromWidget(index, value);
    // After the value reaches the host, its text is posted on the bus.
    context.bus->setParameterDisplayText(displayTextFor(index, value).toStdString());
}

void GuiPage::sliderValueChanged(juce::Slider* slider)
{
    auto* knob = dynamic_cast<MirlJuceKnob*>(slider);
    if (knob == nullptr || knob->getParameterIndex() < 0)
        return;
    // Knobs without a parameter index, such as callback knobs, are ignored here.
    parameterWidgetChanged(knob->getParameterIndex(), knob->getValue());
}

void GuiPage::sliderDragStarted(juce::Slider* slider)
{
    // Pairs with sliderDragEnded, so the host records one drag as one gesture and not as many
    // separate automation points.
    if (auto* knob = dynamic_cast<MirlJuceKnob*>(slider); knob != nullptr && knob->getParameterIndex() >= 0)
        if (auto* parameter = context.processor.getParameters()[knob->getParameterIndex()])
            parameter->beginChangeGesture();
}

void GuiPage::sliderDragEnded(juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<MirlJuceKnob*>(slider); knob != nullptr && knob->getParameterIndex() >= 0)
        if (auto* parameter = context.processor.getParameters()[knob->getParameterIndex()])
            parameter->endChangeGesture();
}

bool GuiPage::opensMenu(const juce::ModifierKeys& mods)
{
    // A popup click opens the menu, and so does a click with shift, ctrl, alt or command held.
    return mods.isPopupMenu() || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}

void GuiPage::mouseDown(const juce::MouseEvent& e)
{
    if (opensMenu(e.mods))
        rightClickPopupMenu();
}

juce::PopupMenu GuiPage::buildRightClickMenu()
{
    auto& settings = context.settings;
    juce::PopupMenu menu;
    // The item ids added here must match the ranges that handleMenuResult checks.
    menu.addItem(menuVelocitySensitive, "Velocity-sensitive mode", true, settings.getInt(EditorSettings::knobVelocitySensitive) != 0);
    juce::PopupMenu schemes;
    const int current = context.resources.getLookAndFeel().getColorSet().getScheme();
    for (int i = 0; i < ColorSet::numSchemes; ++i)
        schemes.addItem(menuFirstScheme + i, ColorSet::schemeName(i), true, i == current);
    menu.addSubMenu("Color schema", schemes);
    menu.addSeparator();
    menu.addItem(menuShowPresetBrowser, "Show preset browser");
    menu.addSeparator();
    menu.addItem(menuSavePreset, "Save preset");
    menu.addSeparator();
    menu.addItem(menuEditWaveTablePaths, "Edit wavetable paths");
    menu.addSeparator();
    menu.addItem(menuMpe, "MPE", true, context.processor.getMpeSetting());
    juce::PopupMenu tuning;
    tuning.addItem(menuLoadTuning, "Load tuning...");
    tuning.addItem(menuLoadKeyboardMapping, "Load keyboard mapping...");
    tuning.addItem(menuStandardTuning, "Twelve-tone equal temperament", true, !context.processor.getTuning().has_value());
    menu.addSubMenu("Tuning: " + context.processor.getTuningDescription(), tuning);
    menu.addSeparator();
    juce::PopupMenu sizes;
    const int size = settings.getInt(EditorSettings::guiSize);
    // Only the sizes that fit the current display are listed. The current size is ticked only if
    // it is among them.
    for (int percent : guiSizesThatFit(screenAreaOfWindow(), windowExtras()))
        sizes.addItem(menuGuiSizeBase + percent, juce::String(percent) + "%", true, percent == size);
    menu.addSubMenu("Gui size", sizes);
    return menu;
}

std::vector<int> GuiPage::guiSizesThatFit(juce::Rectangle<int> screenArea, juce::Point<int> extras)
{
    std::vector<int> fitting;
    for (int percent : guiSizes)
    {
        // Integer percent of the base size, plus whatever the window adds around the editor. The
        // decoration allowance is added to the height only.
        const int width = baseEditorWidth * percent / 100 + extras.x;
        const int height = baseEditorHeight * percent / 100 + extras.y + windowDecoration;
        if (width <= screenArea.getWidth() && height <= screenArea.getHeight())
            fitting.push_back(percent);
    }
    // The smallest is offered on any screen.
    if (fitting.empty())
        fitting.push_back(guiSizes[0]);
    return fitting;
}

juce::Rectangle<int> GuiPage::screenAreaOfWindow() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A page shown in a window uses the display under it. A page that is not shown yet uses the
    // primary display, and the fixed rectangle below is used only if there is no display at all.
    const auto* display = isOnDesktop() || getPeer() != nullptr ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1920, 1080);
}

juce::Point<int> GuiPage::windowExtras() const
{
    // Around the editor: in the Standalone, its keyboard and frame; in a host, nothing of ours.
    const auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    const auto* window = getTopLevelComponent();
    if (editor == nullptr || window == nullptr)
        return {};
    // Each axis is clamped at 0. For example, a 1000×900 window around a 1000×800 editor gives (0,
    // 100).
    return { juce::jmax(0, window->getWidth() - editor->getWidth()), juce::jmax(0, window->getHeight() - editor->getHeight()) };
}

void GuiPage::rightClickPopupMenu()
{
    showMenuAsync(*this, buildRightClickMenu(), &GuiPage::handleMenuResult);
}

void GuiPage::handleMenuResult(int id)
{
    auto& settings = context.settings;
    // Id 0 means the menu was dismissed without a choice.
    if (id == 0)
        return;
    if (id > menuGuiSizeBase && id <= menuGuiSizeBase + 200)
    {
        // Passes the chosen percent on, so 450 sends 150.
        context.bus->sendEvent(EditorContextCommand, id - menuGuiSizeBase);
        return;
    }
    if (id == menuVelocitySensitive)
    {
        const bool on = settings.getInt(EditorSettings::knobVelocitySensitive) == 0;
        settings.setInt(EditorSettings::knobVelocitySensitive, on ? 1 : 0);
        // Applied through the outermost page, so every knob in the tree changes, not just this
        // page's knobs.
        topPageOf(*this)->setKnobVelocityBasedMode(on);
    }
    else if (id >= menuFirstScheme && id < menuFirstScheme + ColorSet::numSchemes)
    {
        context.resources.getLookAndFeel().setColorScheme(id - menuFirstScheme);
        // The scheme is applied at once and stored as a setting for later sessions.
        settings.setInt(EditorSettings::colorSet, id - menuFirstScheme);
    }
    else if (id == menuShowPresetBrowser)
        showPresetsBrowser();
    else if (id == menuSavePreset)
        savePreset();
    else if (id == menuEditWaveTablePaths)
        editWaveTablePaths();
    else if (id == menuMpe)
        context.processor.setMpeSetting(!context.processor.getMpeSetting());
    else if (id == menuLoadTuning || id == menuLoadKeyboardMapping)
        chooseTuningFile(id == menuLoadKeyboardMapping);
    else if (id == menuStandardTuning)
        context.processor.useStandardTuning();
    else
        return;
    // Every handled item broadcasts LookChanged with value 1, which also makes listening pages
    // request a re-read.
    context.bus->sendEvent(LookChanged, 1);
}

void GuiPage::showPresetsBrowser()
{
    // Only the outermost page keeps the browser flag. A nested page hands the toggle up.
    if (auto* top = topPageOf(*this); top != this)
    {
        top->showPresetsBrowser();
        return;
    }
    // Toggles the flag and broadcasts 1 for shown or 0 for hidden.
    showPresetBrowser = !showPresetBrowser;
    context.bus->sendEvent(ShowPresetBrowser, showPresetBrowser ? 1 : 0);
}

void GuiPage::savePreset()
{
    context.bus->sendEvent(SavePreset, 0);
}

void GuiPage::stepPreset(int direction)
{
    // A nested page hands the step up. In this body, the top page itself does nothing.
    if (auto* top = topPageOf(*this); top != this)
        top->stepPreset(direction);
}

void GuiPage::editWaveTablePaths()
{
    if (auto* top = topPageOf(*this); top != this)
        top->editWaveTablePaths();
}

void GuiPage::chooseTuningFile(bool keyboardMapping)
{
    if (auto* top = topPageOf(*this); top != this)
        top->chooseTuningFile(keyboardMapping);
}

void GuiPage::drawShadowOfPath(juce::Graphics& g, const juce::Path& path)
{
    // Uses the scheme's shadow colour with a radius of 6, offset 2 px right and 2 px down.
    juce::DropShadow(getColors().get(ColorSet::shadow), 6, { 2, 2 }).drawForPath(g, path);
}

void GuiPage::drawPrettyBox(juce::Graphics& g, float x, float y, float w, float h, float c, const juce::String& title, bool highlighted,
                            juce::Colour colour)
{
    juce::Path box;
    // Straight edges inset by c, joined by quadratic corners whose control points are the box's
    // own corners.
    box.startNewSubPath(x + c, y);
    box.lineTo(x + w - c, y);
    box.quadraticTo(x + w, y, x + w, y + c);
    box.lineTo(x + w, y + h - c);
    box.quadraticTo(x + w, y + h, x + w - c, y + h);
    box.lineTo(x + c, y + h);
    box.quadraticTo(x, y + h, x, y + h - c);
    box.lineTo(x, y + c);
    box.quadraticTo(x, y, x + c, y);
    box.closeSubPath();
    const auto& colours = getColors();
    juce::Colour fill = colours.get(highlighted ? ColorSet::boxHighlight : ColorSet::boxFill);
    // Only boxes that are not highlighted cast a shadow.
    if (!highlighted)
        drawShadowOfPath(g, box);
    // Pink means use the scheme colour. Any other colour replaces the fill.
    if (colour != juce::Colours::pink)
        fill = colour;
    g.setColour(fill);
    g.fillPath(box);
    if (title.isNotEmpty())
    {
        g.setColour(colours.get(ColorSet::text));
        g.setFont(getFont(0));
        // The title sits in an 18 px strip at the top, inset 8 px on each side.
        g.drawText(title, juce::Rectangle<float>(x + 8.0f, y + 3.0f, w - 16.0f, 18.0f), juce::Justification::centredLeft, true);
    }
}

void GuiPage::receiveEvent(EventType type, int value)
{
    // This only marks the request. The re-read happens later in processPendingWork, so several
    // events in a row cost one refresh.
    if ((type == LookChanged && value > 0) || type == PatchLoaded)
        rereadRequested = true;
    if (type == ChoiceChanged)
        if (auto* choice = dynamic_cast<MultiChoice*>(getOwnWidget(value)))
            if (auto* parameter = context.processor.getParameters()[value])
            {
                // A choice is one whole edit: the host records it as one gesture.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(static_cast<float>(choice->getValue()));
                parameter->endChangeGesture();
            }
    // The base handler still runs for every event.
    Colorable::receiveEvent(type, value);
}

void GuiPage::processPendingWork()
{
    const juce::ScopedLock sl(pageLock);
    // exchange consumes the request atomically, so a flag set by a later event is never lost.
    if (rereadRequested.exchange(false))
        reReadAndRepaintSlidersAndKnobs(0);
    // Runs on every tick, whether or not a re-read happened.
    safeRepaintIfNeedRepaint();
}

void GuiPage::timerCallback()
{
    processPendingWork();
}

GuiGroup::GuiGroup(const juce::String& name, EditorContext& editorContext, int first, int count)
    : GuiPage(name, editorContext), firstParameter(first), numParameters(count)
{
}

PlaceholderPanel::PlaceholderPanel(const juce::String& name, std::shared_ptr<EventAggregator> bus) : Colorable(name, std::move(bus))
{
    // Ignores the mouse, so it never hides clicks from what lies beneath.
    setInterceptsMouseClicks(false, false);
}

void PlaceholderPanel::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    const auto bounds = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(colours.get(ColorSet::boxHighlight).withAlpha(0.6f));
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(colours.get(ColorSet::rim));
    g.drawRoundedRectangle(bounds, 3.0f, 1.0f);
    g.setColour(colours.get(ColorSet::text).withAlpha(0.7f));
    g.setFont(juce::Font(14.0f));
    // Rotated only when the panel is more than twice as tall as wide. For example, 40×200 rotates
    // because 80 < 200.
    if (getWidth() * 2 < getHeight())
    {
        // Narrow: the name runs up the panel.
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(0.0f, static_cast<float>(getHeight())));
        // In the rotated frame the panel's height acts as the text width.
        g.drawFittedText(getName(), 0, 0, getHeight(), getWidth(), juce::Justification::centred, 1);
        return;
    }
    g.drawFittedText(getName(), getLocalBounds().reduced(4), juce::Justification::centred, 2);
}

GuiLayout::GuiLayout()
{
    struct Area
    {
        const char* name;
        int x, y, w, h;
    };
    // Each entry is a name plus its bounds in editor pixels. The two editor overlays are placed
    // over the panels they edit.
    static constexpr Area table[] = {
        { "osc0", 5, 5, 300, 150 },        { "osc1", 310, 5, 300, 150 },       { "osc2", 615, 5, 300, 150 },
        { "envelopes", 5, 160, 300, 150 }, { "lfos", 5, 315, 525, 230 },       { "filter", 310, 160, 300, 150 },
        { "modmatrix", 615, 160, 300, 385 }, { "logo", 580, 830, 300, 70 },    { "debugArea", 5, 700, 990, 90 },
        { "aux", 535, 315, 75, 230 },      { "misc", 5, 550, 910, 70 },        { "effects", 5, 625, 910, 70 },
        { "splineOscillatorEditor", 20, 20, 875, 505 }, { "waveTableEditor", 150, 160, 640, 200 },
        { "noteSources", 417, 458, 108, 80 },
    };
    for (const auto& area : table)
    {
        // The areas are invisible child components that exist only to be looked up by name. They
        // are owned by areas.
        auto* c = areas.add(new juce::Component(area.name));
        c->setBounds(area.x, area.y, area.w, area.h);
        addChildComponent(c);
    }
}

std::map<juce::String, juce::Component*> GuiLayout::getMap() const
{
    std::map<juce::String, juce::Component*> map;
    // If two areas shared a name, the last one would win.
    for (auto* area : areas)
        map[area->getName()] = area;
    return map;
}

juce::Rectangle<int> GuiLayout::getArea(const juce::String& name) const
{
    // The first match wins. An unknown name gives an empty rectangle.
    for (auto* area : areas)
        if (area->getName() == name)
            return area->getBounds();
    return {};
}

bool GuiLayout::isOverlayArea(const juce::String& name)
{
    // These two areas are laid over other panels rather than beside them.
    return name == "splineOscillatorEditor" || name == "waveTableEditor";
}

// noteSources lies within the lfos area: 417 + 108 = 525 ≤ 530 across and 458 + 80 = 538 ≤ 545
// down.
bool GuiLayout::liesInsideAPanel(const juce::String& name)
{
    // The per-note sources sit in the free corner of the LFO panel, on its box.
    return name == "noteSources";
}
