/*
 * Tests the settings shared by all plug-in instances. PropertyProxy handles read and write one XML
 * properties file in the user's configuration folder, and OndrelAudioProcessor instances pick up
 * velocity sensitivity and wave table folders from it. The fixture removes that file around each
 * test, can write it as another process would, and pumps JUCE's message loop so change notices
 * between instances get delivered. Later tests create and destroy instances on a separate host
 * thread, with the message loop either running or blocked. They check that no JUCE assertion is
 * logged, no wait deadlocks, and the proxy count returns to zero.
 */
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "persistence/PropertyProxy.h"
#include "persistence/SettingsKeys.h"
#include "support/Rendering.h"
#include "wavetables/WaveTableFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// Each test starts without a settings file (the test program gives every run its own
// configuration folder) and leaves none behind.
class Settings : public ::testing::Test
{
protected:
    Settings() { PropertyProxy::getSettingsFile().deleteFile(); }
    ~Settings() override { PropertyProxy::getSettingsFile().deleteFile(); }

    // Runs queued messages for 50 ms; an instance learns of another's change only when that
    // message is handled.
    static void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    // What another process's instance does: open the file on its own, write, save.
    static void writeAsAnotherProcess(const juce::String& key, const juce::var& value)
    {
        // A separate PropertiesFile on the same path and in the same XML format, so the proxies do
        // not see its change until they reload.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile other(PropertyProxy::getSettingsFile(), options);
        other.setValue(key, value);
        ASSERT_TRUE(other.save());
    }

    // What JUCE logs, its assertions included, while one is installed.
    class LogRecorder : public juce::Logger
    {
    public:
        // Installs itself as JUCE's logger for its lifetime and removes itself on destruction, so
        // it must not outlive the test.
        LogRecorder() { juce::Logger::setCurrentLogger(this); }
        ~LogRecorder() override { juce::Logger::setCurrentLogger(nullptr); }
        juce::String text() const
        {
            const std::lock_guard<std::mutex> lock(mutex);
            return log;
        }

    private:
        void logMessage(const juce::String& message) override
        {
            // Log messages can arrive from the host thread while the test reads the text, hence
            // the mutex.
            const std::lock_guard<std::mutex> lock(mutex);
            log << message << "\n";
        }
        mutable std::mutex mutex;
        juce::String log;
    };
};
} // namespace

TEST_F(Settings, LiveInTheUsersConfigurationFolder)
{
    const PropertyProxy proxy;
    // The test program points XDG_CONFIG_HOME at a fresh folder, so the settings file must sit at
    // Ondrel/Ondrel.settings below it.
    const juce::File configuration(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}));
    ASSERT_TRUE(configuration.isDirectory());
    EXPECT_EQ(PropertyProxy::getSettingsFile(), configuration.getChildFile("Ondrel/Ondrel.settings"));
    EXPECT_EQ(proxy.getParentFolder(), configuration.getChildFile("Ondrel").getFullPathName().toStdString());
}

TEST_F(Settings, AFreshUserReadsEveryDefault)
{
    const PropertyProxy proxy;
    // Each read passes its own default, which a missing file leaves in place: 100, 8, 0 and false.
    EXPECT_EQ(proxy.getIntValue(settings::guiSize, settings::defaultGuiSize), 100);
    EXPECT_EQ(proxy.getIntValue(settings::colorSet, settings::defaultColorSet), 8);
    EXPECT_EQ(proxy.getIntValue(settings::knobVelocitySensitive, settings::defaultKnobVelocitySensitive), 0);
    EXPECT_FALSE(proxy.getBoolValue(settings::gridLocked, settings::defaultGridLocked));
    EXPECT_TRUE(proxy.getValue(settings::lastSelectedPreset).isEmpty());
    EXPECT_TRUE(proxy.getValue(settings::waveTablePaths).isEmpty());
    EXPECT_FALSE(PropertyProxy::getSettingsFile().exists()) << "reading creates nothing";

    OndrelAudioProcessor processor;
    // A new processor reads velocity sensitivity 0 when the setting is absent.
    EXPECT_EQ(processor.getVelocity(), 0.0f);
}

TEST_F(Settings, AWriteReachesTheDiskAtOnceAndTheFileIsJuceXml)
{
    PropertyProxy proxy;
    proxy.setValue(settings::guiSize, 50);
    proxy.setValue(settings::gridLocked, true);
    // The file is read straight from disk with no save call, so each setValue must already have
    // written it. The key gui_size appears as an entry's name attribute, with its value in val.
    const auto xml = juce::parseXML(PropertyProxy::getSettingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    const auto* entry = xml->getChildByAttribute("name", "gui_size");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getStringAttribute("val"), "50");
}

TEST_F(Settings, InstancesInOneProcessShareOneFile)
{
    {
        PropertyProxy first;
        PropertyProxy second;
        // getNumProxies counts live handles; both handles here share one file.
        EXPECT_EQ(PropertyProxy::getNumProxies(), 2);
        first.setValue(settings::colorSet, 3);
        EXPECT_EQ(second.getIntValue(settings::colorSet, settings::defaultColorSet), 3);
    }
    // The count returns to zero when the last handle goes.
    EXPECT_EQ(PropertyProxy::getNumProxies(), 0);
    EXPECT_EQ(PropertyProxy().getIntValue(settings::colorSet, settings::defaultColorSet), 3) << "and it is read again after a restart";
}

TEST_F(Settings, ValuesOfAnotherProcessArriveWithAReload)
{
    PropertyProxy proxy;
    writeAsAnotherProcess(settings::guiSize, 150);
    // Another process's save stays unseen until reload.
    EXPECT_EQ(proxy.getIntValue(settings::guiSize, settings::defaultGuiSize), 100);
    proxy.reload();
    EXPECT_EQ(proxy.getIntValue(settings::guiSize, settings::defaultGuiSize), 150);

    writeAsAnotherProcess(settings::guiSize, "large");
    proxy.reload();
    EXPECT_EQ(proxy.getIntValue(settings::guiSize, settings::defaultGuiSize), 0) << "text that is not a number reads as 0";
}

TEST_F(Settings, VelocitySensitivityFollowsTheSettingsIntoEveryInstance)
{
    auto first = std::make_unique<OndrelAudioProcessor>();
    OndrelAudioProcessor second;
    first->setVelocity(0.7f);
    EXPECT_FLOAT_EQ(first->getVelocity(), 0.7f);
    EXPECT_FLOAT_EQ(first->getVelocitySensitivity(), 0.7f) << "the voices read the cached copy";
    // The change reaches the second instance through a message, so the loop must run before the
    // check.
    deliverMessages();
    EXPECT_FLOAT_EQ(second.getVelocitySensitivity(), 0.7f) << "another instance hears of the change";

    // Values are clamped: 3.0 reads back as 1.0, and a NaN set afterwards still reads 1.0.
    first->setVelocity(3.0f);
    EXPECT_EQ(first->getVelocity(), 1.0f);
    first->setVelocity(std::nanf(""));
    EXPECT_EQ(first->getVelocity(), 1.0f);

    // A change from outside reaches every instance once one handle reloads and the loop delivers
    // the notice. That includes first, which did not reload.
    writeAsAnotherProcess(settings::velocity, 0.25);
    second.getSettings().reload();
    deliverMessages();
    EXPECT_FLOAT_EQ(second.getVelocitySensitivity(), 0.25f);
    EXPECT_FLOAT_EQ(first->getVelocitySensitivity(), 0.25f);

    // With first gone, a new instance reads 0.25 from the file when it starts.
    first.reset();
    OndrelAudioProcessor restarted;
    EXPECT_FLOAT_EQ(restarted.getVelocitySensitivity(), 0.25f) << "the setting survives a restart";
}

TEST_F(Settings, InstancesComeAndGoOnAHostThreadWhileTheMessageLoopRuns)
{
    // Linux hosts create and delete plug-ins on a thread of their own while JUCE's message
    // loop runs on another. Listener lists are the loop's: changed without holding it, JUCE
    // logs an assertion.
    LogRecorder log;
    // Set by the host thread once its instances are gone. Until then the main thread runs the loop
    // in 5 ms slices, as a host's message thread would.
    std::atomic<bool> done { false };
    std::thread host([&] {
        {
            auto first = std::make_unique<OndrelAudioProcessor>();
            const OndrelAudioProcessor second;
            first->setVelocity(0.35f);
            first.reset();
        }
        done = true;
    });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    host.join();
    // Any JUCE assertion logged while the host thread changed listener lists fails the test. The
    // velocity written from that thread must also be in the file afterwards.
    EXPECT_FALSE(log.text().contains("Assertion")) << log.text();
    EXPECT_EQ(PropertyProxy::getNumProxies(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(PropertyProxy().getDoubleValue(settings::velocity, 0.0)), 0.35f);
}

// Some hosts build and destroy plug-ins on a thread of their own while their message thread
// waits for that thread: nothing an instance does on the way in or out may wait for the
// message thread.
TEST_F(Settings, AHostThreadBuildsAndDestroysInstancesWhileTheMessageThreadWaitsForIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> onTheHostThread;
    };
    const Case cases[] = {
        { "a settings handle", [] { const PropertyProxy proxy; } },
        { "two instances, one writing a setting",
          [] {
              auto first = std::make_unique<OndrelAudioProcessor>();
              const OndrelAudioProcessor second;
              first->setVelocity(0.4f);
              first.reset();
          } },
    };
    for (const auto& c : cases)
    {
        // With launch::async the case runs on its own thread, and the future's destructor waits
        // for it.
        auto host = std::async(std::launch::async, c.onTheHostThread);
        // The message thread waits without running its loop, as such a host's does. A
        // deadlock shows as a wait that never ends: after a generous bound the loop runs to
        // free the host thread, and the case fails.
        const bool finished = host.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // If the wait timed out, the loop runs until the host thread ends, so the test can finish
        // and report the failure.
        while (host.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_TRUE(finished) << c.what << " waited for the message thread";
    }
    // Messages posted by the host thread's instances are delivered before the proxies are counted.
    deliverMessages();
    EXPECT_EQ(PropertyProxy::getNumProxies(), 0);
}

TEST_F(Settings, VelocitySensitivityChangesHowLoudSoftNotesPlay)
{
    // Renders note 60 at MIDI velocity 20 for 20 blocks of 512 samples at 48 kHz, about 0.21 s,
    // and returns the peak.
    const auto peakOfSoftNote = [](float sensitivity) {
        const testsupport::Rendering how { 48000.0, 512 };
        OndrelAudioProcessor processor;
        processor.setVelocity(sensitivity);
        testsupport::prepare(processor, how);
        return testsupport::peak(testsupport::render(processor, how, testsupport::struck(0.0, { 60 }, static_cast<juce::uint8>(20)), 20 * 512 / how.rate));
    };
    const float insensitive = peakOfSoftNote(0.0f);
    const float sensitive = peakOfSoftNote(1.0f);
    EXPECT_GT(insensitive, 0.01f);
    // The note with sensitivity 0 must be audible above 0.01. Full sensitivity must cut the soft
    // note's peak below 60% of that.
    EXPECT_LT(sensitive, 0.6f * insensitive);
}

TEST_F(Settings, WaveTableFoldersFollowTheSettingsIntoEveryInstanceAndAreSearchedFirst)
{
    const fixtures::TemporaryFolder a, b;
    const auto pathA = a.folder.getFullPathName(), pathB = b.folder.getFullPathName();
    auto first = std::make_unique<OndrelAudioProcessor>();
    OndrelAudioProcessor second;
    // Paths are stored as one string, each path followed by #####.
    first->setWaveTablePaths({ pathA });
    EXPECT_EQ(PropertyProxy().getValue(settings::waveTablePaths), pathA + "#####");
    deliverMessages();
    EXPECT_EQ(second.getCustomWaveTablePaths(), juce::StringArray(pathA));
    // The custom folder comes first in the wave table search list and gives the first entry shown.
    EXPECT_EQ(second.getWaveTables().getSearchFolders()[0], pathA);
    EXPECT_EQ(second.getWaveTablePathsAndNames().front().displayName, a.folder.getFileName());

    // Two folders written from outside: after the reload and delivery, first's list is B then A,
    // with A second in its search order.
    writeAsAnotherProcess(settings::waveTablePaths, pathB + "#####" + pathA + "#####");
    second.getSettings().reload();
    deliverMessages();
    EXPECT_EQ(first->getCustomWaveTablePaths(), juce::StringArray(pathB, pathA));
    EXPECT_EQ(first->getWaveTables().getSearchFolders()[1], pathA);

    first.reset();
    OndrelAudioProcessor restarted;
    EXPECT_EQ(restarted.getWaveTables().getSearchFolders()[0], pathB) << "read when the instance starts";
}

TEST_F(Settings, APatchWhoseWaveTableFileMovedIntoAUserFolderFindsItThere)
{
    // A WAV of 4096 samples of one value. The test expects it to load as two frames, and the value
    // shows which file was loaded.
    const auto table = [](float value) { return fixtures::wavFile(std::vector<float>(2 * 2048, value)); };
    const fixtures::TemporaryFolder before, library;
    // The patch was saved where the file was; the file never loads here, so no cached copy
    // stands in for it.
    const auto original = before.folder.getChildFile("banks/pad.wav");
    juce::MemoryBlock patch;
    {
        OndrelAudioProcessor source;
        source.getWaveTables().setWaveTableName(0, original.getFullPathName());
        source.getStateInformation(patch);
    }
    // Moved into the library; a file of the same name elsewhere shares less of the path.
    library.write("other/pad.wav", table(0.75f));
    // Two files in the library share the name pad.wav. mine/banks/pad.wav matches more of the
    // stored path than other/pad.wav, and its level 0.25 shows it was the one chosen.
    library.write("mine/banks/pad.wav", table(0.25f));

    const auto load = [&patch] {
        auto processor = std::make_unique<OndrelAudioProcessor>();
        processor->setStateInformation(patch.getData(), static_cast<int>(patch.getSize()));
        // Waits for the wave table load to finish, so the playing name and table are settled
        // before the checks.
        processor->waitForWaveTables();
        return processor;
    };
    EXPECT_NE(load()->getWaveTables().getPlayingName(0), original.getFullPathName()) << "no user folder: not found";

    // A temporary handle writes the library folder to the settings, and each new instance reads it
    // when it starts.
    PropertyProxy().setValue(settings::waveTablePaths, library.folder.getFullPathName() + "#####");
    const auto found = load();
    EXPECT_EQ(found->getWaveTables().getPlayingName(0), original.getFullPathName());
    // The table plays from the library, but the patch still reports its original path.
    EXPECT_EQ(found->getStoredWaveTableName(0), original.getFullPathName()) << "the patch keeps the name it had";
    const auto playing = found->getWaveTableSlot(0)->current();
    ASSERT_NE(playing.table, nullptr);
    EXPECT_EQ(playing.table->getFrames(), 2);
    EXPECT_FLOAT_EQ(playing.table->level(1, 0)[7], 0.25f);
}
