#include "persistence/PropertyProxy.h"

#include "oscillators/UserDataFolder.h"

#include <memory>

namespace
{
struct SharedSettings
{
    juce::CriticalSection lock;
    std::unique_ptr<juce::PropertiesFile> file;
    int proxies = 0;
};

SharedSettings& shared()
{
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
    options.processLock = &fileLock();
    return options;
}

// A broadcaster's listener list belongs to the message thread. Linux hosts create and delete
// plug-ins on a thread of their own while JUCE's message loop runs on another one of the
// plug-in's, so there a change waits until that loop is between messages.
template <typename Change>
void withMessageThreadHeld(Change&& change)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
    {
        change();
        return;
    }
    const juce::MessageManagerLock held;
    change();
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

PropertyProxy::PropertyProxy(std::string name) : applicationName(std::move(name))
{
    // The message thread is held before the settings lock, always in this order.
    withMessageThreadHeld([this] {
        auto& settings = shared();
        const juce::ScopedLock lock(settings.lock);
        if (settings.file == nullptr)
        {
            settings.file = std::make_unique<juce::PropertiesFile>(settingsFileFor(applicationName), fileOptions(applicationName));
            settings.proxies = 0;
        }
        ++settings.proxies;
        settings.file->addChangeListener(this);
    });
}

PropertyProxy::~PropertyProxy()
{
    withMessageThreadHeld([this] {
        auto& settings = shared();
        const juce::ScopedLock lock(settings.lock);
        if (settings.file != nullptr)
            settings.file->removeChangeListener(this);
        if (--settings.proxies <= 0)
        {
            settings.proxies = 0;
            settings.file.reset(); // writes what is pending
        }
    });
}

void PropertyProxy::addSettingsListener(juce::ChangeListener* listener)
{
    withMessageThreadHeld([&] { addChangeListener(listener); });
}

void PropertyProxy::removeSettingsListener(juce::ChangeListener* listener)
{
    withMessageThreadHeld([&] { removeChangeListener(listener); });
}

juce::File PropertyProxy::getSettingsFile()
{
    return settingsFileFor("Ondrel");
}

std::string PropertyProxy::getParentFolder() const
{
    const juce::ScopedLock lock(getLock());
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
    const juce::ScopedLock fileLock(file->getLock());
    if (file->needsToBeSaved())
        file->save();
}

void PropertyProxy::reload()
{
    {
        const juce::ScopedLock lock(getLock());
        if (auto* file = getProperties())
        {
            file->reload();
            // Every instance of the process follows what another process wrote, not only the
            // one that read it: the shared file tells each proxy, and each its listeners.
            file->sendChangeMessage();
            return;
        }
    }
    sendChangeMessage();
}

bool PropertyProxy::save()
{
    const juce::ScopedLock lock(getLock());
    auto* file = getProperties();
    return file != nullptr && file->save();
}

void PropertyProxy::changeListenerCallback(juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
