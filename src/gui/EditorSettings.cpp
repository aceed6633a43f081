/*
 * Keeps one process-wide settings object, an in-memory store until replaceShared installs another;
 * passing null installs a fresh in-memory store. The in-memory store keeps values in a named
 * property set under a lock.
 */
#include "gui/EditorSettings.h"

namespace
{
std::unique_ptr<EditorSettings>& sharedStore()
{
    static std::unique_ptr<EditorSettings> store = std::make_unique<InMemoryEditorSettings>();
    return store;
}
} // namespace

EditorSettings& EditorSettings::shared()
{
    return *sharedStore();
}

void EditorSettings::replaceShared(std::unique_ptr<EditorSettings> replacement)
{
    sharedStore() = replacement != nullptr ? std::move(replacement) : std::make_unique<InMemoryEditorSettings>();
}

int InMemoryEditorSettings::getInt(const Key& key)
{
    const juce::ScopedLock sl(lock);
    // A missing key reads as its default, and the default is not written back.
    if (const auto* value = values.getVarPointer(key.name))
        return static_cast<int>(*value);
    return key.defaultValue;
}

void InMemoryEditorSettings::setInt(const Key& key, int value)
{
    const juce::ScopedLock sl(lock);
    values.set(key.name, value);
}
