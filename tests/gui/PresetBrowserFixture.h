#pragma once

#include "EditorFixture.h"

#include "gui/PresetsBrowser.h"
#include "oscillators/UserDataFolder.h"
#include "persistence/PresetLibrary.h"
#include "persistence/SettingsKeys.h"

// A user data folder of the test's own, in place before the processor reads its settings: the
// library starts without a presets folder, and the factory set is unpacked into it the first
// time this process looks at that folder.
struct FreshUserDataFolder
{
    FreshUserDataFolder()
    {
        folder.createDirectory();
        setUserDataFolderOverride(folder);
    }
    ~FreshUserDataFolder()
    {
        setUserDataFolderOverride({});
        folder.deleteRecursively();
    }
    const juce::File folder = juce::File::createTempFile("ondrel-user-data");
};

class PresetBrowserFixture : protected FreshUserDataFolder, public EditorFixture
{
protected:
    juce::File library() const { return folder.getChildFile("localpresets"); }

    // Asks for the browser as the presets button does and lets the page act on it.
    PresetsBrowser& openBrowser()
    {
        if (editor == nullptr)
            openEditor();
        if (mainGui().getPresetBrowser() == nullptr)
        {
            mainGui().getMisc().showPresetsBrowser();
            tick();
        }
        auto* browser = mainGui().getPresetBrowser();
        EXPECT_NE(browser, nullptr);
        return *browser;
    }
    void closeBrowser()
    {
        if (mainGui().getPresetBrowser() != nullptr)
        {
            mainGui().getMisc().showPresetsBrowser();
            tick();
        }
    }
    PresetsBrowser* browser() { return mainGui().getPresetBrowser(); }

    // A user preset holding the default patch with these comments.
    juce::File writeUserPreset(const juce::String& fileName, const juce::String& comments)
    {
        const auto file = library().getChildFile("user").getChildFile(fileName);
        file.getParentDirectory().createDirectory();
        patch::Patch p;
        p.comments = comments;
        file.replaceWithText(patch::writePatch(p));
        return file;
    }

    int rowOf(const juce::String& folderName, const juce::String& name)
    {
        const auto& listed = browser()->getListed();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].getFolder() == folderName && listed[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    // What the message loop does between events: the text editors tell their listeners of
    // changes asynchronously, the table header its sort order.
    static void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    // Types into a text editor as the keyboard would.
    static void type(juce::TextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed(juce::KeyPress(static_cast<int>(c), {}, c));
        deliverMessages();
    }
};
