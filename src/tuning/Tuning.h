#pragma once

#include "tuning/ScalaFiles.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace juce
{
class File;
}

namespace tuning
{
// Keys tuned outside this band are held at its edges: no oscillator plays beyond them.
constexpr double lowestHz = 0.01;
constexpr double highestHz = 100000.0;

// The frequency of every MIDI key, and whether it sounds at all. What the render reads.
struct TuningTable
{
    // Twelve-tone equal temperament: the engine's own table of notes, not this one, plays it.
    bool standard = true;
    std::array<double, 128> hz {};
    std::array<bool, 128> mapped {};
};

// A tuning as the player chose it: the texts of its files, which a patch stores so that it
// plays the same elsewhere, their names, and the table built from them.
struct Tuning
{
    std::string scaleText;
    std::optional<std::string> keymapText; // none: the usual mapping, middle C at 261.63 Hz on key 60
    std::string scaleName;
    std::string keymapName;
    Scale scale;
    KeyboardMapping mapping;
    TuningTable table;

    // "Description (name.scl)", and " with name.kbm" when a mapping was given.
    std::string describe() const;
};

struct TuningResult
{
    std::optional<Tuning> tuning;
    // Why it was refused: the file and the line, e.g. "scale 'a.scl', line 4: ..."
    std::string error;
};

// Reads both texts and builds the table; without a keymap text, the usual mapping.
TuningResult makeTuning(const std::string& scaleText, const std::optional<std::string>& keymapText,
                        const std::string& scaleName = "scale", const std::string& keymapName = "keyboard mapping");

TuningTable buildTable(const Scale& scale, const KeyboardMapping& mapping);

// Files are read whole, and only regular files of at most this size: a name that points at
// a device or a pipe is refused without waiting for it.
constexpr std::size_t maxFileBytes = 256 * 1024;
// The file's bytes, or nothing with the reason in `error` ("'path' is not a regular file").
std::optional<std::string> readTuningFile(const juce::File& file, std::string& error);

// Hands tables from the threads that load tunings to the render without a lock on the
// render's side: a triple buffer. The render reads the table it took last; a publisher never
// touches it. Publishers take turns among themselves.
class TuningExchange
{
public:
    // Any thread but the render. Copies the table; allocates nothing.
    void publish(const TuningTable& table);
    // Render thread: the newest table published, from now until its next call.
    const TuningTable& acquire();
    // The table acquire() returned last (render thread).
    const TuningTable& current() const { return slots[static_cast<size_t>(front)]; }

private:
    static constexpr int freshBit = 4;
    std::array<TuningTable, 3> slots {};
    std::atomic<int> middle { 1 };
    int front = 0;
    int back = 2;
    std::mutex publishers;
};
} // namespace tuning
