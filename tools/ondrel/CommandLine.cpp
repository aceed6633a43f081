#include "CommandLine.h"

#include "parameters/ParameterTable.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end != begin + text.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int findParameter(const std::string& nameOrIndex)
{
    const bool allDigits = !nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string::npos;
    if (allDigits)
    {
        const int index = nameOrIndex.size() <= 4 ? std::atoi(nameOrIndex.c_str()) : -1;
        if (isValidParameterIndex(index))
            return index;
        throw UsageError("unknown parameter '" + nameOrIndex + "' (indices run from 0 to " + std::to_string(kNumParameters - 1) + ")");
    }
    for (int index = 0; index < kNumParameters; ++index)
        if (parameterName(index) == nameOrIndex)
            return index;
    throw UsageError("unknown parameter '" + nameOrIndex + "' (see 'ondrel params' for the names)");
}

std::pair<int, float> parseParameterSetting(const std::string& setting)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos)
        throw UsageError("--set expects NAME_OR_INDEX=VALUE, got '" + setting + "'");
    const std::string name = setting.substr(0, equals);
    const std::string valueText = setting.substr(equals + 1);
    const int index = findParameter(name);
    const auto value = parseNumber(valueText);
    if (!value)
        throw UsageError("value '" + valueText + "' for '" + name + "' is not a number");
    if (*value < 0.0 || *value > 1.0)
        throw UsageError("value " + valueText + " for '" + name + "' is outside 0..1");
    return { index, static_cast<float>(*value) };
}
