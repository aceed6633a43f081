#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>

// A plug-in instance's handle on the user's settings file.
//
// Every instance in a process shares one open file: the first proxy opens it, the last one
// closes it, which writes what is still pending. Instances in other processes write the same
// file; an inter-process lock around each read and write of the file keeps their saves whole,
// and the last save of a key wins. Writes go to disk at once.
//
// Message thread (or any thread but the render's): reads and writes take the process-wide
// lock, which a save may hold while the disk works. The render never reads settings; the
// processor hands it cached copies of what it needs.
//
// Hosts build and destroy instances on threads of their own, and some wait on their message
// thread for that to finish: nothing here waits for the message thread (no JUCE change
// broadcaster, whose listener lists belong to it). Listeners are kept under a lock of their
// own and hear of changes from the message thread.
class PropertyProxy
{
public:
    // Told on the message thread that a value changed, in this process or, after reload(), in
    // another.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void settingsChanged() = 0;
    };

    explicit PropertyProxy(std::string applicationName = "Ondrel");
    ~PropertyProxy();
    PropertyProxy(const PropertyProxy&) = delete;
    PropertyProxy& operator=(const PropertyProxy&) = delete;

    // The folder that holds the settings file and the user's shapes and presets, without a
    // trailing separator.
    std::string getParentFolder() const;
    // On Linux $XDG_CONFIG_HOME/Ondrel/Ondrel.settings, or ~/.config/Ondrel/Ondrel.settings;
    // elsewhere where JUCE puts an application's settings.
    static juce::File getSettingsFile();

    // The shared file, null when none is open. Callers that use it directly hold getLock().
    juce::PropertiesFile* getProperties() const;
    // Guards the shared file, the count of proxies and every access to the file's values.
    static juce::CriticalSection& getLock();
    static int getNumProxies();

    // Each read takes the lock; without an open file it gives the fallback.
    juce::String getValue(const juce::String& key, const juce::String& fallback = {}) const;
    int getIntValue(const juce::String& key, int fallback) const;
    double getDoubleValue(const juce::String& key, double fallback) const;
    bool getBoolValue(const juce::String& key, bool fallback) const;
    bool containsKey(const juce::String& key) const;

    // Sets the value and writes the file at once. Skipped without an open file.
    void setValue(const juce::String& key, const juce::var& value);
    // Reads the file again, for values another process wrote, and tells this process's
    // listeners.
    void reload();
    bool save();

    // Any thread but the render's. Once removeSettingsListener returns, the listener is not
    // called any more, and a call under way has finished.
    void addSettingsListener(Listener* listener);
    void removeSettingsListener(Listener* listener);

    struct Listeners;

private:
    std::string applicationName;
    std::shared_ptr<Listeners> listeners;
};
