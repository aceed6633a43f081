#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The user preferences the editor reads and writes, shared by every editor of the process.
// Each write is stored at once; reads fall back to the defaults below when a key is missing.
class EditorSettings
{
public:
    struct Key
    {
        const char* name;
        int defaultValue;
    };
    static constexpr Key guiSize { "gui_size", 100 };
    static constexpr Key colorSet { "color_set", 8 };
    static constexpr Key knobVelocitySensitive { "knobVelocitySensitive", 0 };
    static constexpr Key knobSliderStyle { "knobSliderStyle", 7 };

    virtual ~EditorSettings() = default;

    virtual int getInt(const Key& key) = 0;
    // Stores the value and writes the settings out.
    virtual void setInt(const Key& key, int value) = 0;
    // Picks up what other processes wrote since the last read.
    virtual void reload() = 0;

    // The store the editors of this process use.
    static EditorSettings& shared();
    // Tests put a store of their own in place; null restores the default one.
    static void replaceShared(std::unique_ptr<EditorSettings> replacement);
};

// A store held in memory only, with the defaults above.
class InMemoryEditorSettings : public EditorSettings
{
public:
    int getInt(const Key& key) override;
    void setInt(const Key& key, int value) override;
    void reload() override {}

private:
    juce::CriticalSection lock;
    juce::NamedValueSet values;
};
