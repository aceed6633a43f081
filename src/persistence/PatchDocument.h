#pragma once

#include "parameters/ParameterTable.h"
#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

// A patch is one XML document, root "Ondrel": the host's state block and a preset file hold
// the same bytes. This is its content as plain data, and the two directions between data and
// text. Reading checks the whole document before anything is applied, so a document that is
// refused never half-loads; what reading accepts is already clamped to what the engine takes.
namespace patch
{
constexpr int numOscillatorSplines = 3;
constexpr int numEnvelopeSplines = 5;
constexpr int splineArraySize = 1024;
constexpr int numOscillators = 3;
constexpr int numCycleModes = 5;
constexpr int numCycleModeValues = 4;
constexpr int numNoteModes = 3;
constexpr int numClassicShapes = 4;
constexpr int numFilterTypes = 8;
// The fifth aux controller is the mod wheel: a performance control, not part of the sound.
constexpr int unsavedParameter = params::mod_wheel;

// The values a document that lacks the attribute reads as.
constexpr int missingFilterType = 1;
constexpr int missingNoteMode = 0;
constexpr int missingClassicShape = 2;

// Bigger blocks are refused before they are parsed. A full patch is some 20 KB, one with a
// matrix on every target well under 1 MB.
constexpr std::size_t maxDocumentBytes = 4 * 1024 * 1024;
// Longer wavetable names are ignored: no file path or expression comes near.
constexpr int maxWaveTableNameLength = 8192;

using SplineArray = std::array<double, splineArraySize>;
using ParameterValues = std::array<double, kNumParameters>;

struct Patch
{
    std::array<int, numCycleModes> cycleModes {};
    juce::String comments;
    // Absent: the document had no usable name for that oscillator, which keeps its table.
    std::array<std::optional<juce::String>, numOscillators> waveTableNames;
    int filterType = missingFilterType;
    int noteMode = missingNoteMode;
    std::array<int, numOscillators> classicShapes { missingClassicShape, missingClassicShape, missingClassicShape };
    // Absent: the element was missing, and the shape or the values keep what they had.
    std::array<std::optional<SplineArray>, numOscillatorSplines> oscillatorSplines;
    std::array<std::optional<SplineArray>, numEnvelopeSplines> envelopeSplines;
    std::optional<ParameterValues> parameters;
    // The matrix ("ModulationList") and the aux assignments ("parameterHandler") in the form
    // their owners read and write. On reading, rebuilt from the entries that passed the checks;
    // null when the document had none.
    std::unique_ptr<juce::XmlElement> modulationList;
    std::unique_ptr<juce::XmlElement> auxModulations;
    // The tuning ("tuning": the texts of its scale and keyboard mapping files, Base64, and
    // their names), read and built already. Absent: twelve-tone equal temperament, as every
    // patch from before tunings plays.
    std::optional<tuning::Tuning> tuning;
};

struct ReadResult
{
    std::unique_ptr<Patch> patch; // null when the document is refused
    std::string error;            // why it was refused
};

// Any byte string: the text ends at the first zero byte and is read one character per byte.
// Never throws; refuses what does not parse, what is too big, too deep or declares entities.
ReadResult readPatch(const void* data, std::size_t size);

// The document text: XML header, CR LF line ends, two-space indent, attributes wrapped at 60
// columns, free texts in Base64, so pure ASCII.
juce::String writePatch(const Patch& patch);

// The same document as the bytes of a state block.
juce::MemoryBlock toStateBlock(const juce::String& document);

// The text of the same document settings everywhere: header, encoding "UTF-8", line wrap 60.
juce::String documentText(const juce::XmlElement& root);
} // namespace patch
