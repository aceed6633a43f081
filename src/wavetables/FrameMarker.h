#pragma once

#include <cstddef>
#include <optional>

// Wavetable files may carry a text marker near their start: "<!>" followed by the frame size,
// a space and an 8-character flags word, then free text, ended by a zero byte, e.g.
// "<!>2048 01000000 made with ondrel". The first flag character 1-4 asks for blended frames,
// any other for stepped frames.
//
// Reads the marker from the first bytes of a file (only files longer than 160 bytes; the "<",
// "!" and ">" must lie within the first 160). Returns whether frames should be blended, or
// nothing when the file carries no usable marker. Reads nothing beyond size.
std::optional<bool> frameInterpolationFromMarker(const unsigned char* bytes, size_t size);
