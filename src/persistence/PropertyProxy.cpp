/*
 * Keeps one juce::PropertiesFile shared by every PropertyProxy in the process: the first proxy
 * creates it and the last one to be destroyed frees it. Every read and write takes the shared
 * settings lock, and writes and reloads then schedule one coalesced settingsChanged call per proxy
 * on the message thread. Each proxy's listener list is held by a shared_ptr both in the proxy and
 * in the shared registry, while posted callbacks keep only a weak_ptr, so a callback that runs
 * after both have let go does nothing.
 */
#include "persistence/PropertyProxy.h"

#include "oscillators/UserDataFolder.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

// Held by the proxy and by SharedSettings::listeners; a queued callback holds only a weak_ptr to
// it.
struct PropertyProxy::Listeners
{
    juce::CriticalSection lock; // held while listeners are added, removed or called
    std::vector<Listener*> list;
    std::atomic<bool> callPending { false };

    void call()
    {
        // Cleared before the listeners run, so a change a listener makes during the call queues a
        // fresh call instead of being lost.
        callPending = false;
        const juce::ScopedLock held(lock);
        for (auto* listener : list)
            listener->settingsChanged();
    }

    // Any thread: one call on the message thread, however many changes come before it.
    static void callLater(const std::shared_ptr<Listeners>& listeners)
    {
        // exchange returns the old flag: if a call is already queued it covers this change too, so
        // five setValue calls before the message thread runs still give each listener one
        // settingsChanged.
        if (listeners->callPending.exchange(true))
            return;
        // A weak_ptr keeps the queued lambda from holding the listeners alive; once every owner
        // has released them, lock() yields null and nothing is called.
        const std::weak_ptr<Listeners> alive = listeners;
        if (!juce::MessageManager::callAsync([alive] {
                if (const auto still = alive.lock())
                    still->call();
            }))
            listeners->callPending = false; // no message loop: nobody to tell
    }
};

namespace
{
struct SharedSettings
{
    juce::CriticalSection lock;
    std::unique_ptr<juce::PropertiesFile> file;
    int proxies = 0;
    // Every proxy's listeners, told of every change of the shared file.
    std::vector<std::shared_ptr<PropertyProxy::Listeners>> listeners;
};

SharedSettings& shared()
{
    // A function-local static, built on first use; C++ makes that first construction thread-safe.
    static SharedSettings settings;
    return settings;
}

// Serialises reads and saves of the file with Ondrel instances in other processes.
juce::InterProcessLock& fileLock()
{
    static juce::InterProcessLock lock("propertyFileLock");
    return lock;
}

juce::PropertiesFile::Options fileOptions(const std::string& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.folderName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The PropertiesFile takes this lock around its own reads and saves of the file.
    options.processLock = &fileLock();
    return options;
}

// Under the settings lock.
void tellEveryProxy()
{
    for (const auto& listeners : shared().listeners)
        PropertyProxy::Listeners::callLater(listeners);
}

juce::File settingsFileFor(const std::string& applicationName)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own choice on Linux is a folder in the home directory; the settings belong in the
    // user's configuration folder, beside the rest of Ondrel's user data.
    return getUserDataFolder().getChildFile(applicationName + ".settings");
#else
    return fileOptions(applicationName).getDefaultFile();
#endif
}
} // namespace

PropertyProxy::PropertyProxy(std::string name) : applicationName(std::move(name)), listeners(std::make_shared<Listeners>())
{
    auto& settings = shared();
    const juce::ScopedLock lock(settings.lock);
    // Only the first proxy creates the file; the count restarts from zero with it.
    if (settings.file == nullptr)
    {
        // The file path comes from settingsFileFor, which on Linux and BSD differs from the
        // options' default.
        settings.file = std::make_unique<juce::PropertiesFile>(settingsFileFor(applicationName), fileOptions(applicationName));
        settings.proxies = 0;
    }
    ++settings.proxies;
    // Registered so a change made through any proxy reaches this proxy's listeners.
    settings.listeners.push_back(listeners);
}

PropertyProxy::~PropertyProxy()
{
    {
        // A call already posted finds no listener.
        const juce::ScopedLock held(listeners->lock);
        listeners->list.clear();
    }
    auto& settings = shared();
    const juce::ScopedLock lock(settings.lock);
    // Unregistered under the settings lock, so tellEveryProxy no longer schedules calls for this
    // proxy.
    settings.listeners.erase(std::remove(settings.listeners.begin(), settings.listeners.end(), listeners), settings.listeners.end());
    // The last proxy frees the file; clamping keeps the count from going negative.
    if (--settings.proxies <= 0)
    {
        settings.proxies = 0;
        settings.file.reset(); // writes what is pending
    }
}

void PropertyProxy::addSettingsListener(Listener* listener)
{
    const juce::ScopedLock held(listeners->lock);
    // Null and duplicate listeners are ignored, so one remove always takes a listener out
    // entirely.
    if (listener != nullptr && std::find(listeners->list.begin(), listeners->list.end(), listener) == listeners->list.end())
        listeners->list.push_back(listener);
}

void PropertyProxy::removeSettingsListener(Listener* listener)
{
    const juce::ScopedLock held(listeners->lock);
    listeners->list.erase(std::remove(listeners->list.begin(), listeners->list.end(), listener), listeners->list.end());
}

juce::File PropertyProxy::getSettingsFile()
{
    // Static and with a fixed name, so it needs no open proxy.
    return settingsFileFor("Ondrel");
}

std::string PropertyProxy::getParentFolder() const
{
    const juce::ScopedLock lock(getLock());
    // With no proxy holding the file, the path is worked out without creating the file.
    const auto file = shared().file != nullptr ? shared().file->getFile() : settingsFileFor(applicationName);
    return file.getParentDirectory().getFullPathName().toStdString();
}

juce::PropertiesFile* PropertyProxy::getProperties() const
{
    return shared().file.get();
}

juce::CriticalSection& PropertyProxy::getLock()
{
    return shared().lock;
}

int PropertyProxy::getNumProxies()
{
    const juce::ScopedLock lock(getLock());
    return shared().proxies;
}

juce::String PropertyProxy::getValue(const juce::String& key, const juce::String& fallback) const
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    // With no file open the fallback is returned unchanged.
    return file != nullptr ? file->getValue(key, fallback) : fallback;
}

int PropertyProxy::getIntValue(const juce::String& key, int fallback) const
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    return file != nullptr ? file->getIntValue(key, fallback) : fallback;
}

double PropertyProxy::getDoubleValue(const juce::String& key, double fallback) const
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    return file != nullptr ? file->getDoubleValue(key, fallback) : fallback;
}

bool PropertyProxy::getBoolValue(const juce::String& key, bool fallback) const
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    return file != nullptr ? file->getBoolValue(key, fallback) : fallback;
}

bool PropertyProxy::containsKey(const juce::String& key) const
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    return file != nullptr && file->containsKey(key);
}

void PropertyProxy::setValue(const juce::String& key, const juce::var& value)
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    if (file == nullptr)
        return;
    file->setValue(key, value);
    {
        // Saving at once under the file's own lock, rather than waiting for the delayed save in
        // the options.
        const juce::ScopedLock fileLock(file->getLock());
        if (file->needsToBeSaved())
            file->save();
    }
    // Every proxy is told, the one that made the change included.
    tellEveryProxy();
}

void PropertyProxy::reload()
{
    const juce::ScopedLock lock(getLock());
    if (auto* file = getProperties())
        file->reload();
    // Listeners are told even when no file is open.
    tellEveryProxy();
}

bool PropertyProxy::save()
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    // False when no file is open or the save fails.
    return file != nullptr && file->save();
}
