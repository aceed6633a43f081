#pragma once

#include "gui/Buttons.h"
#include "gui/GuiPage.h"
#include "gui/WaveViews.h"
#include "gui/WaveTableMenu.h"

// The panel of one oscillator slot; which one depends on the slot's type. All three share a
// row of knobs at y = 40 and the type choice at the top right.
class OscillatorGuiGroup : public GuiGroup
{
public:
    static constexpr int knobY = 40;
    static constexpr int knobSize = 40;

    int getOscillator() const { return oscillator; }
    MultiChoice* getTypeChoice() const { return typeChoice; }

    static std::vector<MultiChoice::Item> typeItems();
    static std::vector<MultiChoice::Item> modTypeItems();

protected:
    OscillatorGuiGroup(const juce::String& name, EditorContext& context, int oscillator);
    // Knobs at the given x places; a null name leaves a place empty.
    void placeKnobRow(const std::array<std::pair<const char*, int>, 5>& knobs);
    void placeModTypeChoice();

    const int oscillator;
    MultiChoice* typeChoice = nullptr;
};

class ClassicOscillatorGuiGroup : public OscillatorGuiGroup
{
public:
    ClassicOscillatorGuiGroup(EditorContext& context, int oscillator);

    MirlTextMultiButton& getShapeButton() { return shapeButton; }
    MirlTextButton* getSyncButton(int toOscillator) const;
    // The pulse width only shapes the square.
    void updateSyncKnobEnablement();
    void onSwitchShape(int shape);

    void processPendingWork() override;

private:
    MirlTextMultiButton shapeButton;
    std::vector<std::unique_ptr<MirlTextButton>> syncButtons;
};

class SplineOscillatorGuiGroup : public OscillatorGuiGroup
{
public:
    SplineOscillatorGuiGroup(EditorContext& context, int oscillator);
    WavePreview& getPreview() { return preview; }
    // Draws the oscillator's shape again, after it changed.
    void refreshPreview();

private:
    WavePreview preview;
};

class WaveTableOscillatorGuiGroup : public OscillatorGuiGroup
{
public:
    WaveTableOscillatorGuiGroup(EditorContext& context, int oscillator);
    ~WaveTableOscillatorGuiGroup() override;
    MirlTextButton& getMenuButton() { return menuButton; }
    WaveTableDisplay& getWaveDisplay() { return waveDisplay; }

    // Builds the wavetable menu (and the tree its ids belong to); the "menu" button shows it.
    juce::PopupMenu buildWaveTableMenu();
    void showWaveTableMenu();
    // A choice from the last menu built: 0 nothing, 1 the expression editor, else a table.
    void waveTableMenuChooseCallback(int id);

    void receiveEvent(EventType type, int value) override;

private:
    MirlTextButton menuButton;
    WaveTableDisplay waveDisplay;
    std::shared_ptr<WaveTableTreeEntry> menuTree;
};

// The panel for oscillator N of the slot's current type.
std::unique_ptr<OscillatorGuiGroup> makeOscillatorPanel(EditorContext& context, int oscillator, int type);
