// The Standalone application: JUCE's plug-in holder (audio and MIDI devices, settings, the
// saved state) in a window of our own, which shows the editor with a keyboard under it.

#include "gui/EditorWithKeyboard.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#if JucePlugin_Build_Standalone

namespace
{
// Owns the plug-in holder and shows the processor's editor wrapped with a keyboard. An Options
// button in the title bar opens the holder's device and state commands.
class StandaloneWindow : public juce::DocumentWindow
{
public:
    StandaloneWindow(const juce::String& title, juce::PropertySet* settings)
        : juce::DocumentWindow(title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                               juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        // The title bar buttons go on the right, which leaves the left end free for the Options
        // button that resized places at x 8.
        setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        Component::addAndMakeVisible(optionsButton);
        optionsButton.setTriggeredOnMouseDown(true);
        optionsButton.onClick = [this] { showOptions(); };

        // false: the holder does not take ownership of settings, which stay with the application's
        // ApplicationProperties. The holder must exist before updateContent, which reads its
        // processor.
        holder = std::make_unique<juce::StandalonePluginHolder>(settings, false);
        updateContent();

        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // The window is centred on the primary display, but its top is clamped to the usable area
        // so the title bar cannot sit above it.
        setTopLeftPosition(area.getCentreX() - getWidth() / 2, juce::jmax(area.getY(), area.getCentreY() - getHeight() / 2));
        setResizable(false, false);
    }

    ~StandaloneWindow() override
    {
        // Audio stops first, then the editor goes while its processor still exists, and only then
        // is the holder freed.
        holder->stopPlaying();
        clearContentComponent();
        holder.reset();
    }

    void closeButtonPressed() override
    {
        // The destructor does not save, so the state is written here before quitting.
        holder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        // The button is inset 8 pixels on the left and kept inside the title bar's height.
        optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
    }

    void savePluginState() { holder->savePluginState(); }

    // The computer keyboard plays from the start.
    void focusKeyboard()
    {
        // Nothing happens when the content is not an EditorWithKeyboard.
        if (auto* content = dynamic_cast<EditorWithKeyboard*>(getContentComponent()))
            content->getKeyboard().grabKeyboardFocus();
    }

    // Keys nothing inside took (the window itself may have the focus) play the keyboard too.
    bool keyPressed(const juce::KeyPress& key) override
    {
        auto* content = dynamic_cast<EditorWithKeyboard*>(getContentComponent());
        return content != nullptr ? content->keyPressed(key) : juce::DocumentWindow::keyPressed(key);
    }

    bool keyStateChanged(bool isKeyDown) override
    {
        auto* content = dynamic_cast<EditorWithKeyboard*>(getContentComponent());
        return content != nullptr ? content->keyStateChanged(isKeyDown) : juce::DocumentWindow::keyStateChanged(isKeyDown);
    }

private:
    void updateContent()
    {
        auto* processor = holder->processor.get();
        // The unique_ptr hands the editor to the EditorWithKeyboard, which then owns it.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        auto& collector = holder->player.getMidiMessageCollector();
        // Played keys join the device's MIDI on its way to the audio callback.
        auto sink = [&collector](const juce::MidiMessage& message) {
            // MidiMessageCollector expects timestamps in seconds on the getMillisecondCounterHiRes
            // clock. The message is copied because it arrives const. The collector is captured by
            // reference and lives in the holder's player, which outlives this content.
            collector.addMessageToQueue(juce::MidiMessage(message).withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
        };
        // true: the window resizes itself to fit the content.
        setContentOwned(new EditorWithKeyboard(std::move(editor), sink), true);
    }

    void showOptions()
    {
        juce::PopupMenu menu;
        menu.addItem(1, TRANS("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem(2, TRANS("Save current state..."));
        menu.addItem(3, TRANS("Load a saved state..."));
        menu.addSeparator();
        menu.addItem(4, TRANS("Reset to default state"));
        // The menu answers asynchronously, and the window may be gone by then, so the callback
        // checks first.
        juce::Component::SafePointer<StandaloneWindow> safe(this);
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton), [safe](int result) {
            if (safe != nullptr)
                safe->handleOption(result);
        });
    }

    void handleOption(int result)
    {
        // A dismissed menu gives 0 and falls to default.
        switch (result)
        {
            case 1: holder->showAudioSettingsDialog(); break;
            case 2: holder->askUserToSaveState(); break;
            case 3: holder->askUserToLoadState(); break;
            case 4: resetToDefaultState(); break;
            default: break;
        }
    }

    void resetToDefaultState()
    {
        // The teardown order follows the destructor: stop audio, drop the editor, then delete the
        // processor before a fresh one is made.
        holder->stopPlaying();
        clearContentComponent();
        holder->deletePlugin();
        if (auto* props = holder->settings.get())
            props->removeValue("filterState");
        holder->createPlugin();
        updateContent();
        // Audio restarts only after the new editor is in place.
        holder->startPlaying();
        focusKeyboard();
    }

    juce::TextButton optionsButton { "Options" };
    std::unique_ptr<juce::StandalonePluginHolder> holder;
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The holder's settings go to a file named after the application, with the suffix
        // ".settings", in a folder named "~/.config".
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // Each launch runs on its own, and a second start is ignored rather than handed to this one.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window = std::make_unique<StandaloneWindow>(getApplicationName(), appProperties.getUserSettings());
        window->setVisible(true);
        // Focus is taken after setVisible, because a component that is not showing cannot take
        // keyboard focus.
        window->focusKeyboard();
    }

    void shutdown() override
    {
        // The window goes first: its destructor stops audio and frees the holder, which uses the
        // settings that appProperties owns. Only then is the file flushed.
        window.reset();
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // A quit asked for by the system does not pass through closeButtonPressed, so the state is
        // saved here.
        if (window != nullptr)
            window->savePluginState();
        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}

#endif
