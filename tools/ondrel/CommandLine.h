#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command-line mistake: printed as one line, exits with status 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Something the command could not do (unreadable input, unwritable output): status 1.
struct CommandFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "cutoff", "reverb size" or "1": the parameter's host name or its index.
int findParameter(const std::string& nameOrIndex);

// "NAME_OR_INDEX=VALUE" with VALUE a number in 0..1.
std::pair<int, float> parseParameterSetting(const std::string& setting);

// A whole-string number, or nothing.
std::optional<double> parseNumber(const std::string& text);
