/*
 * Converts between patch XML bytes and the Patch structure. readPatch rejects empty, oversized or
 * guard-refused input, parses the rest with JUCE, and reads each field with clamping so every
 * value lands in a range the synth uses. After parsing, only a tuning element that does not read
 * rejects the document. The modulation matrix is cleaned before the aux assignments because it
 * collects the (target, source) keys that filter them. writePatch writes the same fields back, and
 * toStateBlock turns the text into UTF-8 bytes.
 */
#include "persistence/PatchDocument.h"

#include "parameters/XmlNumbers.h"
#include "persistence/XmlGuard.h"
#include "splines/ShapeBounds.h"
#include "splines/SparseXmlArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace patch
{
namespace
{
// E.g. ("wave_table_", 2) gives "wave_table_2".
juce::String indexed(const char* name, int index)
{
    return juce::String(name) + juce::String(index);
}

// The first child whose tag matches, case ignored.
const juce::XmlElement* findChild(const juce::XmlElement& parent, const juce::String& tag)
{
    // Only the first match counts, so a duplicated element is ignored.
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;
    return nullptr;
}

// Attribute names match exactly, case included.
const juce::String* findAttribute(const juce::XmlElement& element, const juce::String& name)
{
    // Case-sensitive: "Target" is not "target", and a missing attribute lets intAttribute fall
    // back to its default instead of reading 0.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName(i) == name)
            return &element.getAttributeValue(i);
    return nullptr;
}

int intAttribute(const juce::XmlElement& element, const juce::String& name, int missing)
{
    const auto* text = findAttribute(element, name);
    return text != nullptr ? leadingInt(*text) : missing;
}

// Base64 text to bytes; false when the text is not valid Base64, with what decoded before the
// fault in bytes.
bool decodeBase64(const juce::String& text, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out(bytes, false);
    return juce::Base64::convertFromBase64(out, text);
}

juce::String textFromBytes(const juce::MemoryBlock& bytes)
{
    return juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));
}

std::optional<SplineArray> readSparseArray(const juce::XmlElement* element)
{
    if (element == nullptr)
        return std::nullopt;
    SplineArray values;
    sparseSaveToDoubleArrayFromXmlElement(element, values.data(), splineArraySize);
    // A point beyond the cycle would have the renderers trace a segment millions of cycles
    // long; NaN and infinity have no meaning for any slot.
    spline::clampShapeBlock(values.data());
    return values;
}

std::optional<ParameterValues> readParameters(const juce::XmlElement* element)
{
    if (element == nullptr)
        return std::nullopt;
    ParameterValues values;
    sparseSaveToDoubleArrayFromXmlElement(element, values.data(), kNumParameters);
    // Every consumer maps 0..1 to its own range and none is built for more.
    for (auto& value : values)
        value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return values;
}

// Matrix amounts and aux amounts are used within -1..1 and stored as floats.
float amountFrom(const juce::String& text)
{
    const double value = exactDouble(text);
    // E.g. "-3" gives -1.0f and "nan" gives 0.0f; a missing attribute never reaches here, because
    // the callers write 0 for it.
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, -1.0, 1.0)) : 0.0f;
}

using SlotKey = std::pair<int, int>;

// The matrix with every entry the list would refuse left out; the list refuses unknown
// targets and sources itself, this keeps non-numbers and huge amounts away from it.
std::unique_ptr<juce::XmlElement> cleanModulationList(const juce::XmlElement& element, std::set<SlotKey>& keys)
{
    auto clean = std::make_unique<juce::XmlElement>("ModulationList");
    for (const auto* slot : element.getChildIterator())
    {
        // Whitespace between elements arrives as text children and is skipped.
        if (slot->isTextElement())
            continue;
        // A slot keeps its place even when its target is missing, which then reads 0, so the slot
        // count matches the input.
        const int target = intAttribute(*slot, "target", 0);
        auto* cleanSlot = clean->createNewChildElement("slot");
        cleanSlot->setAttribute("target", target);
        for (const auto* source : slot->getChildIterator())
        {
            if (source->isTextElement())
                continue;
            const auto* amount = findAttribute(*source, "amount");
            const int sourceId = intAttribute(*source, "sourceID", 0);
            auto* cleanSource = cleanSlot->createNewChildElement("source");
            // The amount is written from the clamped float through formatDecimal20, so the text
            // read back names exactly that float.
            cleanSource->setAttribute("amount", formatDecimal20(amount != nullptr ? amountFrom(*amount) : 0.0f));
            cleanSource->setAttribute("sourceID", sourceId);
            // Every (target, source) pair seen goes into keys, with duplicates collapsing;
            // cleanAuxModulations later drops slot entries whose pair is not in this set.
            keys.insert({ target, sourceId });
        }
    }
    return clean;
}

// The aux assignments, keeping only slot entries whose matrix source the patch has.
std::unique_ptr<juce::XmlElement> cleanAuxModulations(const juce::XmlElement& element, const std::set<SlotKey>& keys)
{
    auto clean = std::make_unique<juce::XmlElement>("parameterHandler");
    for (const auto* child : element.getChildIterator())
    {
        // Tag names here match case-sensitively, unlike findChild, and any other child is dropped.
        if (child->getTagName() == "auxMod")
        {
            auto* entry = clean->createNewChildElement("auxMod");
            // auxMod entries are kept without filtering, with missing numbers read as 0.
            entry->setAttribute("auxSource", intAttribute(*child, "auxSource", 0));
            entry->setAttribute("moddedParam", intAttribute(*child, "moddedParam", 0));
            const auto* amount = findAttribute(*child, "amount");
            entry->setAttribute("amount", formatDecimal20(amount != nullptr ? amountFrom(*amount) : 0.0f));
        }
        else if (child->getTagName() == "modulationSlotAuxModulation")
        {
            const int target = intAttribute(*child, "targetTarget", 0);
            const int source = intAttribute(*child, "targetSource", 0);
            // An entry for target 12 and source 3 survives only if some matrix slot with target 12
            // had a source with ID 3. With no ModulationList, keys is empty and every such entry
            // is dropped.
            if (keys.count({ target, source }) == 0)
                continue;
            auto* entry = clean->createNewChildElement("modulationSlotAuxModulation");
            entry->setAttribute("targetTarget", target);
            entry->setAttribute("targetSource", source);
            for (int i = 0; i < params::numAuxControllers; ++i)
            {
                // Any nonzero flag, such as "5" or "-1", is written as 1, and a missing one as 0.
                entry->setAttribute(indexed("isModulating_", i), intAttribute(*child, indexed("isModulating_", i), 0) != 0 ? 1 : 0);
                const auto* amount = findAttribute(*child, indexed("modulation_", i));
                entry->setAttribute(indexed("modulation_", i), formatDecimal20(amount != nullptr ? amountFrom(*amount) : 0.0f));
            }
        }
    }
    return clean;
}

// The element's Base64 attribute as text, or nothing when it is missing or not Base64.
std::optional<std::string> base64Text(const juce::XmlElement& element, const juce::String& name)
{
    const auto* encoded = findAttribute(element, name);
    juce::MemoryBlock bytes;
    if (encoded == nullptr || !decodeBase64(*encoded, bytes))
        return std::nullopt;
    // An attribute that decodes to zero bytes gives an empty string, not nullopt.
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

// A tuning element rebuilt into a tuning, or why it cannot be.
std::string readTuning(const juce::XmlElement& element, std::optional<tuning::Tuning>& result)
{
    const auto scale = base64Text(element, "scale");
    // A missing, undecodable or oversized scale all give the same message.
    if (!scale || scale->size() > tuning::maxFileBytes)
        return "its tuning has no scale";
    const auto keymap = base64Text(element, "keymap");
    // A missing or undecodable keymap is passed on as nullopt; only an oversized one fails.
    if (keymap && keymap->size() > tuning::maxFileBytes)
        return "its tuning's keyboard mapping is too large";
    const auto name = [&](const char* attribute, const char* missing) {
        const auto text = base64Text(element, attribute).value_or(std::string());
        // Text that is empty or over 1024 bytes falls back to the given name, e.g. "scale".
        return text.empty() || text.size() > 1024 ? std::string(missing) : text;
    };
    auto made = tuning::makeTuning(*scale, keymap, name("scale_name", "scale"), name("keymap_name", "keyboard mapping"));
    if (!made.tuning)
        return "its tuning does not read: " + made.error;
    result = std::move(made.tuning);
    // An empty string means success; readPatch treats any other text as the reason to reject the
    // patch.
    return {};
}

// One character per byte, as the bytes of a state block are read.
juce::String textFromLatin1(const char* bytes, std::size_t length)
{
    // The vector is sized length + 1 and zero-filled, so the UTF-32 text ends in a terminator.
    std::vector<juce::juce_wchar> characters(length + 1, 0);
    for (std::size_t i = 0; i < length; ++i)
        characters[i] = static_cast<unsigned char>(bytes[i]);
    return juce::String(juce::CharPointer_UTF32(characters.data()));
}
} // namespace

ReadResult readPatch(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    // strnlen stops at the first NUL, so anything after one is ignored, and a block of only NULs
    // reads as empty.
    const std::size_t length = bytes != nullptr ? strnlen(bytes, size) : 0;
    if (length == 0)
        return { nullptr, "it is empty" };
    if (length > maxDocumentBytes)
        return { nullptr, "it is larger than " + std::to_string(maxDocumentBytes) + " bytes" };
    // The guard sees the raw bytes before JUCE parses them, and any message it returns becomes the
    // rejection reason.
    if (const auto problem = xmlguard::check(bytes, length); !problem.empty())
        return { nullptr, problem };

    juce::XmlDocument document(textFromLatin1(bytes, length));
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto why = document.getLastParseError();
        return { nullptr, "it is not XML" + (why.isNotEmpty() ? ": " + why.toStdString() : std::string()) };
    }

    auto result = std::make_unique<Patch>();
    auto& patch = *result;

    for (int n = 0; n < numCycleModes; ++n)
        patch.cycleModes[static_cast<size_t>(n)] = std::clamp(intAttribute(*root, indexed("splineEnvelopeCycleModes", n), 0), 0, numCycleModeValues - 1);

    if (const auto* comments = findAttribute(*root, "comments"))
    {
        juce::MemoryBlock bytesOfComments;
        decodeBase64(*comments, bytesOfComments); // a faulty text gives what decoded before the fault
        patch.comments = textFromBytes(bytesOfComments);
    }

    for (int n = 0; n < numOscillators; ++n)
    {
        const auto* encoded = findAttribute(*root, indexed("wave_table_", n));
        juce::MemoryBlock name;
        // A name that is missing, not Base64, or longer than maxWaveTableNameLength bytes leaves
        // that slot as the Patch already holds it.
        if (encoded != nullptr && decodeBase64(*encoded, name) && name.getSize() <= static_cast<size_t>(maxWaveTableNameLength))
            patch.waveTableNames[static_cast<size_t>(n)] = textFromBytes(name);
    }

    // A missing attribute gives missingFilterType, which then goes through the same clamp as a
    // read value.
    patch.filterType = std::clamp(intAttribute(*root, "filter_type", missingFilterType), 0, numFilterTypes - 1);
    patch.noteMode = std::clamp(intAttribute(*root, "note_mode", missingNoteMode), 0, numNoteModes - 1);
    for (int n = 0; n < numOscillators; ++n)
        patch.classicShapes[static_cast<size_t>(n)]
            = std::clamp(intAttribute(*root, indexed("classic_oscillator_shape_", n), missingClassicShape), 0, numClassicShapes - 1);

    for (int n = 0; n < numOscillatorSplines; ++n)
        patch.oscillatorSplines[static_cast<size_t>(n)] = readSparseArray(findChild(*root, indexed("oscillatorSpline_", n)));
    for (int n = 0; n < numEnvelopeSplines; ++n)
        patch.envelopeSplines[static_cast<size_t>(n)] = readSparseArray(findChild(*root, indexed("envelopeSpline_", n)));
    patch.parameters = readParameters(findChild(*root, "params"));

    std::set<SlotKey> slotKeys;
    // This must run before the handler below, which filters its entries on slotKeys.
    if (const auto* list = findChild(*root, "ModulationList"))
        patch.modulationList = cleanModulationList(*list, slotKeys);
    if (const auto* handler = findChild(*root, "parameterHandler"))
        patch.auxModulations = cleanAuxModulations(*handler, slotKeys);
    if (const auto* tuningElement = findChild(*root, "tuning"))
        if (const auto problem = readTuning(*tuningElement, patch.tuning); !problem.empty())
            return { nullptr, problem };

    return { std::move(result), {} };
}

juce::String documentText(const juce::XmlElement& root)
{
    // No DTD, indented over several lines, with an XML header declaring UTF-8 and lines wrapped at
    // 60 characters.
    return root.createDocument({}, false, true, "UTF-8", 60);
}

juce::String writePatch(const Patch& patch)
{
    juce::XmlElement root("Ondrel");
    root.setAttribute("data_version", 1);
    for (int n = 0; n < numCycleModes; ++n)
        root.setAttribute(indexed("splineEnvelopeCycleModes", n), patch.cycleModes[static_cast<size_t>(n)]);
    root.setAttribute("comments", juce::Base64::toBase64(patch.comments));

    // An absent spline is written as if all its values were zero.
    static const SplineArray zeros {};
    for (int n = 0; n < numOscillatorSplines; ++n)
    {
        const auto& values = patch.oscillatorSplines[static_cast<size_t>(n)];
        sparseSaveFromDoubleArrayToXmlElement(&root, splineArraySize, values ? values->data() : zeros.data(), indexed("oscillatorSpline_", n));
    }
    for (int n = 0; n < numEnvelopeSplines; ++n)
    {
        const auto& values = patch.envelopeSplines[static_cast<size_t>(n)];
        sparseSaveFromDoubleArrayToXmlElement(&root, splineArraySize, values ? values->data() : zeros.data(), indexed("envelopeSpline_", n));
    }
    static const ParameterValues noValues {};
    sparseSaveFromDoubleArrayToXmlElement(&root, kNumParameters, patch.parameters ? patch.parameters->data() : noValues.data(), "params",
                                          { unsavedParameter });

    for (int n = 0; n < numOscillators; ++n)
        root.setAttribute(indexed("wave_table_", n), juce::Base64::toBase64(patch.waveTableNames[static_cast<size_t>(n)].value_or(juce::String())));
    root.setAttribute("filter_type", patch.filterType);

    // A patch without a matrix or aux list still gets an empty element carrying the tag readPatch
    // looks for.
    root.addChildElement(new juce::XmlElement(patch.modulationList != nullptr ? *patch.modulationList : juce::XmlElement("ModulationList")));
    root.addChildElement(new juce::XmlElement(patch.auxModulations != nullptr ? *patch.auxModulations : juce::XmlElement("parameterHandler")));

    if (patch.tuning)
    {
        // Only a patch with a tuning has the element: every other document stays as it was.
        auto* element = root.createNewChildElement("tuning");
        // Encodes the raw bytes with their size, so text holding NUL bytes is kept whole.
        const auto base64 = [](const std::string& text) { return juce::Base64::toBase64(text.data(), text.size()); };
        element->setAttribute("scale", base64(patch.tuning->scaleText));
        element->setAttribute("scale_name", base64(patch.tuning->scaleName));
        // keymap_name is written only with a keymap; without one, readTuning falls back to
        // "keyboard mapping" for the name.
        if (patch.tuning->keymapText)
        {
            element->setAttribute("keymap", base64(*patch.tuning->keymapText));
            element->setAttribute("keymap_name", base64(patch.tuning->keymapName));
        }
    }

    root.setAttribute("note_mode", patch.noteMode);
    for (int n = 0; n < numOscillators; ++n)
        root.setAttribute(indexed("classic_oscillator_shape_", n), patch.classicShapes[static_cast<size_t>(n)]);

    return documentText(root);
}

juce::MemoryBlock toStateBlock(const juce::String& document)
{
    const auto utf8 = document.toUTF8();
    // sizeInBytes counts the terminating NUL; dropping it keeps the block to the text alone, which
    // is where readPatch's strnlen would stop anyway.
    return juce::MemoryBlock(utf8.getAddress(), utf8.sizeInBytes() - 1);
}

} // namespace patch
