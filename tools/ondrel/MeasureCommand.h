#pragma once

#include <string>
#include <vector>

// ondrel measure FILE.wav [--json]: peak, loudness, brightness and DC of a rendered file, as
// the preset sheet tabulates them.
int runMeasure(const std::vector<std::string>& args);
