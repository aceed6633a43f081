#pragma once

#include "persistence/PropertyProxy.h"
#include "persistence/SettingsKeys.h"

// The user's settings as the editor reads and writes them: the instance's own settings store,
// with each key paired with what it reads as when the file lacks it. Every write goes to the
// file at once, so another instance's editor opens with it.
class EditorSettings
{
public:
    struct Key
    {
        const char* name;
        int defaultValue;
    };
    static constexpr Key guiSize { settings::guiSize, settings::defaultGuiSize };
    static constexpr Key colorSet { settings::colorSet, settings::defaultColorSet };
    static constexpr Key knobVelocitySensitive { settings::knobVelocitySensitive, settings::defaultKnobVelocitySensitive };
    static constexpr Key knobSliderStyle { settings::knobSliderStyle, settings::knobSliderStyleWritten };
    // Stored as a boolean, which reads back as 0 or 1.
    static constexpr Key gridLocked { settings::gridLocked, settings::defaultGridLocked ? 1 : 0 };

    explicit EditorSettings(PropertyProxy& store) : store(store) {}

    int getInt(const Key& key) const { return store.getIntValue(key.name, key.defaultValue); }
    void setInt(const Key& key, int value) { store.setValue(key.name, value); }
    // Picks up what other processes wrote since the last read.
    void reload() { store.reload(); }

private:
    PropertyProxy& store;
};
