#pragma once

#include "gui/Colorable.h"
#include "gui/EditorSettings.h"
#include "gui/Knobs.h"
#include "gui/MultiChoice.h"
#include "parameters/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>

class OndrelAudioProcessor;
class ParameterHandler;
class EditorResources;

// What the editor offers its pages for drag-to-modulate.
class ModulationDragHost
{
public:
    virtual ~ModulationDragHost() = default;
    // The modulation source being dragged, or -1.
    virtual int getDragSource() const = 0;
    virtual void setDragSource(int source) = 0;
    virtual void onDragDropModulation(int parameterIndex) = 0;
};

// Everything the pages of one editor share.
struct EditorContext
{
    OndrelAudioProcessor& processor;
    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> bus;
    EditorResources& resources;
    ComponentRepaintTimer& repaintTimer;
    ModulationDragHost& dragHost;
    EditorSettings& settings;
    // Where the editor's own controls (the wheels) play MIDI, when its window can take it: the
    // Standalone's. Empty in a plug-in host, whose MIDI drives the wheels instead.
    std::function<void(const juce::MidiMessage&)> playMidi = {};
};

// Base of every page and panel: binds widgets to parameters, keeps them in step with the
// store, and turns events (which only raise flags) into work on its timer.
class GuiPage : public Colorable, public juce::Timer, public juce::Slider::Listener
{
public:
    static constexpr int queueSize = 8;

    GuiPage(const juce::String& name, EditorContext& context);
    ~GuiPage() override;

    EditorContext& getContext() const { return context; }

    // --- widgets bound to parameters
    MirlJuceKnob* placeKnobOrReposition(const juce::String& name, int parameterIndex, int x, int y, int size, bool bipolar = false);
    MirlJuceImageKnob* placeImageKnob(const juce::String& name, const juce::String& kind, int parameterIndex, int x, int y, int size,
                                      bool bipolar = false);
    // A knob bound to no parameter; the callback gets every change.
    MirlJuceKnob* placeCallbackKnob(const juce::String& name, int x, int y, int size, double value, MirlJuceKnob::Callback callback);
    juce::Label* placeLabel(const juce::String& text, int x, int y, int width, int height,
                            juce::Justification justification = juce::Justification::centred);
    MultiChoice* placeMultiChoice(const juce::String& name, std::vector<MultiChoice::Item> items, int parameterIndex, int x, int y,
                                  int width, int height);
    // Spreads the knobs evenly across the page's width at y (their width is kept).
    void horizontalAlignKnobs(const std::vector<juce::Component*>& knobs, int y, int margin = 10);

    // The widget that shows a parameter here or in a page inside this one.
    juce::Component* findWidgetForParameter(int index) const;
    juce::Component* getOwnWidget(int index) const;
    void removeComponentsForParam(int index);
    // Text the display and the knob's value bubble show for a value (the default is the
    // parameter's display text, engine/ParameterInfo.h).
    void setDisplayText(int parameterIndex, std::function<juce::String(double)> text);
    juce::String displayTextFor(int parameterIndex, double value) const;

    // --- the change queue
    // Any index >= 0 takes the first free slot; a full queue drops it.
    void queueParameterChange(int index);
    const std::array<int, queueSize>& getQueue() const { return queue; }
    // Shows the queued changes in slot order, freeing each slot, up to the first free one.
    void updateParameters(int startSlot);
    // Reads every widget of this page (and of the pages inside it) from the store.
    void reReadAndRepaintSlidersAndKnobs(int unused);
    // What a parameter's widget should show now.
    double currentValue(int index) const;

    // --- settings applied to the page's knobs
    void setKnobSliderStyle();
    void setKnobVelocityBasedMode(bool on);

    // --- the page menu
    juce::PopupMenu buildRightClickMenu();
    // The "Gui size" percentages, smallest first, at which the window fits the screen area:
    // the editor at that size plus what its window adds (extras) and a title bar.
    static std::vector<int> guiSizesThatFit(juce::Rectangle<int> screenArea, juce::Point<int> extras);
    static constexpr int baseEditorWidth = 920;
    static constexpr int baseEditorHeight = 700;
    void rightClickPopupMenu();
    void handleMenuResult(int id);
    static bool opensMenu(const juce::ModifierKeys& mods);

    // --- drawing helpers
    void drawPrettyBox(juce::Graphics& g, float x, float y, float w, float h, float corner, const juce::String& title, bool highlighted,
                       juce::Colour colour = juce::Colours::pink);
    void drawShadowOfPath(juce::Graphics& g, const juce::Path& path);

    // --- overridable operations
    virtual void showPresetsBrowser();
    virtual void savePreset();
    // Loads the previous (-1) or next (+1) preset of the library; pages hand it to the main page.
    virtual void stepPreset(int direction);
    virtual void prepareForReady() {}
    virtual void editWaveTablePaths();
    // Asks for a scale file, or a keyboard mapping, and loads it (the main page does).
    virtual void chooseTuningFile(bool keyboardMapping);
    virtual void onSetParams() {}
    virtual void onLoadPreset() {}
    // Runs what events asked for; the page timer calls it.
    virtual void processPendingWork();
    // A widget of this page changed by the user.
    virtual void parameterWidgetChanged(int index, double value);

    void receiveEvent(EventType type, int value) override;
    void timerCallback() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void mouseDown(const juce::MouseEvent& e) override;

    bool getShowPresetBrowserToggle() const { return showPresetBrowser; }
    // Keeps the toggle in step when the browser closes itself.
    void setShowPresetBrowserToggle(bool shown) { showPresetBrowser = shown; }

    // Whether a dragged modulation source may land on a parameter's knob.
    static bool acceptsModulation(int parameterIndex, int source);

protected:
    void initialize();
    void bindWidget(int index, juce::Component* widget);
    // Shows the parameter on the knob and wires it for changes, gestures and drops.
    void bindKnob(MirlJuceKnob& knob, int index);
    void setParameterFromWidget(int index, double value);
    juce::Font getFont(int i) const;
    template <typename Visit>
    void forEachChildPage(Visit&& visit) const
    {
        for (auto* child : getChildren())
            if (auto* page = dynamic_cast<GuiPage*>(child))
                visit(*page);
    }

    EditorContext& context;
    juce::CriticalSection pageLock;
    std::atomic<bool> rereadRequested { false };

private:
    void setWidgetValue(juce::Component* widget, double value);
    // The usable area of the screen the window is on, and what the window holds beside the editor.
    juce::Rectangle<int> screenAreaOfWindow() const;
    juce::Point<int> windowExtras() const;

    std::array<juce::Component*, kNumParameters> widgets {};
    std::vector<std::unique_ptr<juce::Component>> ownedWidgets;
    std::map<int, std::function<juce::String(double)>> textFunctions;
    std::array<int, queueSize> queue;
    bool showPresetBrowser = false;
};

// A page over a contiguous block of parameters.
class GuiGroup : public GuiPage
{
public:
    GuiGroup(const juce::String& name, EditorContext& context, int firstParameter, int numParameters);

    int getFirstParameter() const { return firstParameter; }
    int getNumParameters() const { return numParameters; }
    bool ownsParameter(int index) const { return index >= firstParameter && index < firstParameter + numParameters; }

private:
    const int firstParameter, numParameters;
};

// A panel of an area whose real contents come later: its name, in a box.
class PlaceholderPanel : public Colorable
{
public:
    PlaceholderPanel(const juce::String& name, std::shared_ptr<EventAggregator> bus);
    void paint(juce::Graphics& g) override;
};

// The named areas of the main page (never shown).
class GuiLayout : public juce::Component
{
public:
    GuiLayout();
    std::map<juce::String, juce::Component*> getMap() const;
    juce::Rectangle<int> getArea(const juce::String& name) const;
    // The areas that hold overlays rather than panels.
    static bool isOverlayArea(const juce::String& name);
    // Areas drawn on another panel's box, with no box of their own.
    static bool liesInsideAPanel(const juce::String& name);

private:
    juce::OwnedArray<juce::Component> areas;
};
