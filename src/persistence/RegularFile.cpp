#include "persistence/RegularFile.h"

#if JUCE_WINDOWS
namespace files
{
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    if (maxBytes < 0 || !file.existsAsFile() || file.getSize() > maxBytes)
        return std::nullopt;
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        return std::nullopt;
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(maxBytes + 1));
    if (static_cast<juce::int64>(bytes.getSize()) > maxBytes)
        return std::nullopt;
    return bytes;
}
} // namespace files
#else
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class Descriptor
{
public:
    explicit Descriptor(int fileDescriptor) : fd(fileDescriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    const int fd;
};
} // namespace

namespace files
{
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    if (maxBytes < 0)
        return std::nullopt;
    // Opened without waiting (a FIFO would wait for a writer), then checked on the descriptor
    // itself, so that nothing put in the file's place after a check by name is read instead.
    const Descriptor descriptor(::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.get() < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes)
        return std::nullopt;

    // One byte beyond the limit tells a file that grew while it was read.
    const auto limit = static_cast<size_t>(maxBytes) + 1;
    juce::MemoryBlock bytes(std::min(limit, static_cast<size_t>(status.st_size) + 1));
    size_t total = 0;
    for (;;)
    {
        if (total == bytes.getSize())
        {
            if (total == limit)
                return std::nullopt;
            bytes.setSize(std::min(limit, total * 2 + 4096));
        }
        const ssize_t got = ::read(descriptor.get(), static_cast<char*>(bytes.getData()) + total, bytes.getSize() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    bytes.setSize(total);
    return bytes;
}
} // namespace files
#endif
