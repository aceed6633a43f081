/*
 * Reads, lists, annotates and installs preset files on disk. Preset bytes are read through
 * readPresetFile, which is bounded by the patch document's size limit, and they are parsed only
 * through parseDocument, which refuses non-ASCII text and anything the XML guard rejects. Every
 * write goes through writeFileAtomically. The functions that touch files take
 * presetLoadSaveLock(), which is a reentrant juce::CriticalSection, so a holder can call other
 * locking functions here. Factory installation runs once per root folder per process, using a set
 * of paths kept for the life of the process.
 */
#include "persistence/PresetLibrary.h"

#include "persistence/PatchDocument.h"
#include "persistence/RegularFile.h"
#include "persistence/SettingsKeys.h"
#include "persistence/XmlGuard.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace presets
{
namespace
{
// Tied to the patch limit, so no preset is too big to read while its state block would still load.
constexpr std::size_t maxPresetBytes = patch::maxDocumentBytes;

bool isAscii(const void* data, std::size_t size)
{
    // Any byte with the top bit set fails the check, so multi-byte UTF-8 text counts as not ASCII.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] >= 128)
            return false;
    return true;
}

// The document's root, or null when the bytes are not a document we parse: empty, not ASCII
// before the first zero byte, too deep or declaring entities, or not XML.
std::unique_ptr<juce::XmlElement> parseDocument(const juce::MemoryBlock& bytes)
{
    const char* text = static_cast<const char*>(bytes.getData());
    // strnlen is bounded by the block size, so a block with no zero byte is read whole and never
    // past its end.
    const std::size_t length = text != nullptr ? strnlen(text, bytes.getSize()) : 0;
    if (length == 0 || !isAscii(text, length) || !xmlguard::check(text, length).empty())
        return nullptr;
    return juce::XmlDocument::parse(juce::String(text, length));
}
} // namespace

juce::String PresetMetaData::getFolder() const
{
    // The first call drops the file name and the second keeps the last folder. For example,
    // ".../localpresets/factory/Pads/p.ondrelpreset" gives "Pads".
    return path.upToLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("/", false, false);
}

juce::CriticalSection& presetLoadSaveLock()
{
    // A function-local static, so it is built on first use and shared by every caller in the
    // process.
    static juce::CriticalSection lock;
    return lock;
}

juce::String nameFromFileName(const juce::String& fileName)
{
    // This cuts at the first match, not only at the end of the name, so anything after an inner
    // ".ondrelpreset" is dropped too.
    const int at = fileName.indexOfIgnoreCase(extension);
    return at >= 0 ? fileName.substring(0, at) : fileName;
}

juce::File localPresetsFolder(const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    const auto folder = settingsFolder.getChildFile(settings::localPresetsFolderName);
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return {};
    // This is checked again after creation, so a folder that cannot be created, or a name held by
    // a file, gives an invalid File.
    return folder.isDirectory() ? folder : juce::File();
}

std::optional<juce::MemoryBlock> readPresetFile(const juce::File& file)
{
    return files::readRegularFile(file, static_cast<juce::int64>(maxPresetBytes));
}

juce::String commentsFromDocument(const juce::MemoryBlock& bytes)
{
    const auto root = parseDocument(bytes);
    if (root == nullptr || !root->hasAttribute("comments"))
        return {};
    juce::MemoryBlock decoded;
    juce::MemoryOutputStream out(decoded, false);
    // A faulty text shows what decoded before the fault.
    juce::Base64::convertFromBase64(out, root->getStringAttribute("comments"));
    out.flush();
    return juce::String::createStringFromData(decoded.getData(), static_cast<int>(decoded.getSize()));
}

juce::String readComments(const juce::File& file)
{
    const juce::ScopedLock lock(presetLoadSaveLock());
    const auto bytes = readPresetFile(file);
    return bytes ? commentsFromDocument(*bytes) : juce::String();
}

bool writeFileAtomically(const juce::File& file, const void* data, std::size_t size)
{
    // Hidden and without the preset extension, so a listing never shows a half-written file.
    const auto partial = file.getSiblingFile("." + file.getFileName() + ".partial");
    // juce::FileOutputStream appends to a file that already exists, so a partial file left from an
    // earlier failed write must go first or its bytes would come before the new ones.
    partial.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream out(partial);
        written = !out.failedToOpen() && out.write(data, size);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    // rename() replaces the target in one step: a reader sees the old file or the new one.
    if (!written || std::rename(partial.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        partial.deleteFile();
        return false;
    }
    return true;
}

bool writeComments(const juce::File& file, const juce::String& comments)
{
    const juce::ScopedLock lock(presetLoadSaveLock());
    // The lock is held from the read to the rename, so no other write in the process slips between
    // them.
    const auto bytes = readPresetFile(file);
    if (!bytes)
        return false;
    const auto root = parseDocument(*bytes);
    if (root == nullptr)
        return false;
    // Comments are stored as Base64, which keeps the document ASCII whatever the comment text is.
    root->setAttribute("comments", juce::Base64::toBase64(comments));
    const auto text = patch::documentText(*root);
    const auto block = patch::toStateBlock(text);
    // The check is repeated on the bytes about to be written, so a file is replaced only by
    // something parseDocument will accept again.
    if (!isAscii(block.getData(), block.getSize()))
        return false;
    return writeFileAtomically(file, block.getData(), block.getSize());
}

juce::File withPresetExtension(const juce::File& chosen)
{
    if (chosen.getFileName().endsWithIgnoreCase(extension))
        return chosen;
    return chosen.getSiblingFile(chosen.getFileName() + extension);
}

std::vector<PresetMetaData> listPresets(const juce::File& root)
{
    std::vector<PresetMetaData> found;
    if (root == juce::File() || !root.isDirectory())
        return found;
    const juce::ScopedLock lock(presetLoadSaveLock());
    // The walk is recursive. Files that are unreadable or too big are skipped and do not count
    // toward maxListedPresets.
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, wildcard, juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        const auto file = entry.getFile();
        const auto bytes = readPresetFile(file);
        if (!bytes)
            continue;
        found.push_back({ file.getFullPathName(), nameFromFileName(file.getFileName()), commentsFromDocument(*bytes) });
        if (static_cast<int>(found.size()) >= maxListedPresets)
            break;
    }
    return found;
}

int installFactoryPresets(const juce::File& root, const void* archive, std::size_t archiveSize)
{
    if (root == juce::File() || archive == nullptr || archiveSize == 0)
        return -1;
    // The stream does not copy the archive, so the archive must stay valid for this whole call;
    // the ZipFile owns and deletes the stream.
    juce::ZipFile zip(new juce::MemoryInputStream(archive, archiveSize, false), true);
    if (zip.getNumEntries() == 0)
        return -1;
    const juce::ScopedLock lock(presetLoadSaveLock());
    int written = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        // Directory entries carry no bytes; their folders come with the files inside them.
        if (entry == nullptr || entry->uncompressedSize <= 0 || entry->isSymbolicLink)
            continue;
        const auto path = entry->filename.replaceCharacter('\\', '/');
        const auto target = root.getChildFile(path);
        // Entries outside "factory/", paths that would land outside root, and files already
        // present are all skipped. The last case is what keeps a user's edited factory preset.
        if (!path.startsWith(juce::String(factoryFolderName) + "/") || !target.isAChildOf(root) || target.exists())
            continue;
        const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr)
            continue;
        juce::MemoryBlock bytes;
        in->readIntoMemoryBlock(bytes);
        // A failed write skips only this entry; the loop goes on with the rest.
        if (target.getParentDirectory().createDirectory().wasOk() && writeFileAtomically(target, bytes.getData(), bytes.getSize()))
            ++written;
    }
    return written;
}

bool installFactoryPresetsOncePerProcess(const juce::File& root, const void* archive, std::size_t archiveSize)
{
    static std::mutex doneLock;
    static std::set<juce::String> done;
    {
        const std::lock_guard<std::mutex> held(doneLock);
        // The path is recorded before installing, so any later call for the same root returns
        // false, whatever the first install wrote.
        if (!done.insert(root.getFullPathName()).second)
            return false;
    }
    installFactoryPresets(root, archive, archiveSize);
    return true;
}
} // namespace presets
