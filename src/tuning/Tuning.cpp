#include "tuning/Tuning.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const bool mapped = note >= mapping.firstNote && note <= mapping.lastNote && centsOf(note, cents);
        table.mapped[static_cast<size_t>(note)] = mapped;
        const double hz = mapping.referenceHz * std::exp2((cents - referenceCents) / 1200.0);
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
    tuning.keymapName = keymapText ? keymapName : std::string();
    tuning.scale = *scale.value;
    tuning.mapping = std::move(mapping);
    tuning.table = buildTable(tuning.scale, tuning.mapping);
    return { std::move(tuning), {} };
}

std::optional<std::string> readTuningFile(const std::string& path, std::string& error)
{
    // Opened without waiting, then looked at: what is opened is what is checked, and a pipe
    // that nothing writes to cannot hold the caller.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "'" + path + "': " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno));
        return std::nullopt;
    }
    struct Closer
    {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer { descriptor };

    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = "'" + path + "' is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(info.st_size) > maxFileBytes)
    {
        error = "'" + path + "' is larger than " + std::to_string(maxFileBytes / 1024) + " KB, which no tuning file is";
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "'" + path + "' cannot be read: " + std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
        // A file that grew since it was looked at is read no further than a tuning file goes.
        if (bytes.size() > maxFileBytes)
        {
            error = "'" + path + "' is larger than " + std::to_string(maxFileBytes / 1024) + " KB, which no tuning file is";
            return std::nullopt;
        }
    }
    return bytes;
}

void TuningExchange::publish(const TuningTable& table)
{
    const std::lock_guard<std::mutex> lock(publishers);
    slots[static_cast<size_t>(back)] = table;
    back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

const TuningTable& TuningExchange::acquire()
{
    if ((middle.load(std::memory_order_acquire) & freshBit) != 0)
        front = middle.exchange(front, std::memory_order_acq_rel) & ~freshBit;
    return slots[static_cast<size_t>(front)];
}
} // namespace tuning
