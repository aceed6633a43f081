#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace files
{
// The bytes of a file that a stranger may have named (a wavetable in a patch, a shape file):
// only a regular file, and only when it holds at most maxBytes. Anything else is refused
// without waiting and without reading more than maxBytes + 1 bytes: a device (/dev/zero never
// ends), a FIFO (opening one for reading waits for a writer), a folder, a socket, a file larger
// than maxBytes or one that grows past it while it is read. A link is followed to what it names.
// Never on the audio thread.
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes);
} // namespace files
