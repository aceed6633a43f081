#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace MirlScript
{
// Everything the expression language raises. Parsing and evaluation run off the audio thread;
// callers catch these and decide what the user sees.
class MirlScriptError : public std::exception
{
public:
    explicit MirlScriptError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// The text cannot be read as a script, or a tree that grouping could not shape is evaluated.
// Where the reader can tell, position is the offset in the script's text it stopped at.
class ParseError : public MirlScriptError
{
public:
    static constexpr std::size_t noPosition = static_cast<std::size_t>(-1);

    using MirlScriptError::MirlScriptError;
    ParseError(std::string text, std::size_t at) : MirlScriptError(std::move(text)), position(at) {}

    bool hasPosition() const { return position != noPosition; }
    // Makes the position relative to a text that holds the failing one at offset.
    void shiftPosition(std::size_t offset)
    {
        if (hasPosition())
            position += offset;
    }

    std::size_t position = noPosition;
};

// An operator token is asked for a value.
class RunTimeError : public MirlScriptError
{
public:
    using MirlScriptError::MirlScriptError;
};
} // namespace MirlScript
