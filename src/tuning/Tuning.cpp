/*
 * Turns scale and keymap texts into a Tuning with a frequency per MIDI key, reads tuning files
 * under a size cap, and hands finished tables to the render through a triple buffer. makeTuning
 * reads the scale, then the mapping when one is given (otherwise a default KeyboardMapping), and
 * only after both succeed calls buildTable; any read error returns no tuning and a message naming
 * the file and line. publish and acquire share three slots through the atomic index middle, whose
 * freshBit marks a table the render has not yet taken.
 */
#include "tuning/Tuning.h"

#include "persistence/RegularFile.h"

#include <algorithm>
#include <cmath>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace tuning
{
std::string Tuning::describe() const
{
    std::string text = scale.description.empty() ? scaleName : scale.description + " (" + scaleName + ")";
    if (keymapText)
        text += " with " + keymapName;
    return text;
}

TuningTable buildTable(const Scale& scale, const KeyboardMapping& mapping)
{
    // An octaveDegree of 0 falls back to the scale's size, so one repeat of the mapping moves by
    // one period.
    const long octaveDegree = mapping.octaveDegree > 0 ? mapping.octaveDegree : scale.size();
    const double octaveCents = scale.centsOfDegree(octaveDegree);
    // Cents above degree 0 of the key's pitch: its degree in its repeat of the mapping, moved
    // by a formal octave per repeat.
    const auto centsOf = [&](int note, double& cents) {
        long degree = 0, repeats = 0;
        if (!mapping.degreeOf(note, degree, repeats))
            return false;
        cents = scale.centsOfDegree(degree) + static_cast<double>(repeats) * octaveCents;
        return true;
    };

    TuningTable table;
    table.standard = false;
    double referenceCents = 0.0;
    centsOf(mapping.referenceNote, referenceCents); // the reader checked that it is mapped
    for (int note = 0; note < 128; ++note)
    {
        double cents = 0.0;
        // The range test comes first, so degreeOf, which does not check the range itself, is only
        // called for keys in firstNote..lastNote.
        const bool mapped = note >= mapping.firstNote && note <= mapping.lastNote && centsOf(note, cents);
        table.mapped[static_cast<size_t>(note)] = mapped;
        // Every key is a ratio to the reference key; e.g. 1200 cents above it with referenceHz
        // 261.63 gives exp2(1), 523.25 Hz.
        const double hz = mapping.referenceHz * std::exp2((cents - referenceCents) / 1200.0);
        // Unmapped keys hold referenceHz as a placeholder; their mapped flag of false is what
        // keeps them silent.
        table.hz[static_cast<size_t>(note)] = mapped ? std::clamp(hz, lowestHz, highestHz) : mapping.referenceHz;
    }
    return table;
}

TuningResult makeTuning(const std::string& scaleText, const std::optional<std::string>& keymapText, const std::string& scaleName,
                        const std::string& keymapName)
{
    const auto scale = readScale(scaleText);
    if (!scale.value)
        return { std::nullopt, "scale '" + scaleName + "', " + scale.error.text() };
    KeyboardMapping mapping;
    if (keymapText)
    {
        auto read = readKeyboardMapping(*keymapText);
        if (!read.value)
            return { std::nullopt, "keyboard mapping '" + keymapName + "', " + read.error.text() };
        mapping = std::move(*read.value);
    }

    Tuning tuning;
    tuning.scaleText = scaleText;
    tuning.keymapText = keymapText;
    tuning.scaleName = scaleName;
    // Left empty without a keymap text; describe() only appends the name when a keymap text
    // exists.
    tuning.keymapName = keymapText ? keymapName : std::string();
    tuning.scale = *scale.value;
    tuning.mapping = std::move(mapping);
    tuning.table = buildTable(tuning.scale, tuning.mapping);
    return { std::move(tuning), {} };
}

namespace
{
// Why a file was refused, for the player: looked up by name after the refusal, so it only
// explains; what was read (or not) was decided on the opened file itself.
std::string whyNotRead(const juce::File& file)
{
    const std::string path = "'" + file.getFullPathName().toStdString() + "'";
    if (!file.exists())
        return path + ": no such file";
#if !JUCE_WINDOWS
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
        return path + " is not a regular file";
#else
    if (!file.existsAsFile())
        return path + " is not a regular file";
#endif
    if (file.getSize() > static_cast<juce::int64>(maxFileBytes))
        return path + " is larger than " + std::to_string(maxFileBytes / 1024) + " KB, which no tuning file is";
    return path + " cannot be read";
}
} // namespace

std::optional<std::string> readTuningFile(const juce::File& file, std::string& error)
{
    const auto bytes = files::readRegularFile(file, static_cast<juce::int64>(maxFileBytes));
    if (!bytes)
    {
        error = whyNotRead(file);
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(bytes->getData()), bytes->getSize());
}

void TuningExchange::publish(const TuningTable& table)
{
    const std::lock_guard<std::mutex> lock(publishers);
    // The mutex keeps two publishers from writing the same back slot at once.
    slots[static_cast<size_t>(back)] = table;
    // Swaps the filled slot into middle with freshBit set and takes the old middle as the next
    // back slot; e.g. back 2, middle 1 gives middle 6 and back 1.
    back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

const TuningTable& TuningExchange::acquire()
{
    if ((middle.load(std::memory_order_acquire) & freshBit) != 0)
        front = middle.exchange(front, std::memory_order_acq_rel) & ~freshBit;
    return slots[static_cast<size_t>(front)];
}
} // namespace tuning
