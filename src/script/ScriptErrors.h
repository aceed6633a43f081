#pragma once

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
class ParseError : public MirlScriptError
{
public:
    using MirlScriptError::MirlScriptError;
};

// An operator token is asked for a value.
class RunTimeError : public MirlScriptError
{
public:
    using MirlScriptError::MirlScriptError;
};
} // namespace MirlScript
