#include "oscillators/MinBlep.h"

#include "MinBlepFormat.h"
#include "dsp/BlockMix.h"
#include "oscillators/MinBlepTableLoader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

std::array<float, minblep::kRawLength> g_rawOverSampledminBlepSound {};
std::array<float, kMinBlepOverSampledLength> g_overSampledMinBlepSound {};
MinBlepTable g_minBlepSound {};
std::array<float, kMinBlepOverSampledLength> g_overSampledMinBlepSoftSound {};
MinBlepTable g_minBlepSoundSoft {};
std::atomic<bool> g_minBlepSoundInitiated { false };

namespace
{
constexpr double pi = 3.14159265358979323846;

std::mutex tableLock;
int tableLoadCount = 0;

// 1 at x = 0 falling to 0 at x = 1: ends the corrections after 256 samples without a jump.
double fadeOut(double x)
{
    const double a = (1.0 + std::cos(pi * x / 4.0)) / 2.0;
    const double b = std::pow((1.0 + std::cos(pi * x)) / 2.0, 0.25);
    const double c = 1.0 - std::pow((1.0 + std::cos(pi * (x - 1.0))) / 2.0, 4.0);
    return a * b * c;
}

void deinterleave(const std::array<float, kMinBlepOverSampledLength>& source, MinBlepTable& table)
{
    for (int r = 0; r < kMinBlepRows; ++r)
        for (int m = 0; m < kMinBlepTaps; ++m)
            table[static_cast<std::size_t>(r)][static_cast<std::size_t>(m)] = source[static_cast<std::size_t>(r + kMinBlepRows * m)];
}

void buildTables(const std::vector<float>& raw)
{
    std::copy(raw.begin(), raw.end(), g_rawOverSampledminBlepSound.begin());

    double slopeSum = 0.0;
    for (int j = 0; j < kMinBlepOverSampledLength; ++j)
    {
        const double fade = fadeOut(static_cast<double>(j) / kMinBlepOverSampledLength);
        const double residual = static_cast<double>(raw[static_cast<std::size_t>(j)]) - 1.0;
        slopeSum += residual;
        g_overSampledMinBlepSound[static_cast<std::size_t>(j)] = static_cast<float>(residual * fade);
        g_overSampledMinBlepSoftSound[static_cast<std::size_t>(j)] = static_cast<float>(slopeSum * fade);
    }

    deinterleave(g_overSampledMinBlepSound, g_minBlepSound);
    deinterleave(g_overSampledMinBlepSoftSound, g_minBlepSoundSoft);
}

// The tables do not depend on the rate, so a rebuild normally reads the same table again. It
// then writes nothing, and other instances rendering meanwhile never see a table change.
void loadTablesLocked()
{
    const auto* resource = ondrel::resources::findResource(
        minblep::settingsToFilename(minblep::kZeroCrossings, minblep::kPhases, minblep::kOversampling, true));
    const auto raw = minblep::loadRawTable(resource, minblep::getCacheFile());

    if (tableLoadCount == 0 || !std::equal(raw.begin(), raw.end(), g_rawOverSampledminBlepSound.begin()))
        buildTables(raw);
    ++tableLoadCount;
    g_minBlepSoundInitiated.store(true, std::memory_order_release);
}

// out[i] += gainA a[i] + gainB b[i], in the lanes of the active instruction set.
void addTwoScaledRuns(float* out, const float* a, float gainA, const float* b, float gainB, int n)
{
    const float* runs[2] = { a, b };
    const float gains[2] = { gainA, gainB };
    dsp::weightedSum(out, n, runs, gains, 2, out, false);
}
} // namespace

MinBlep::MinBlep()
{
    init();
}

void MinBlep::init()
{
    if (g_minBlepSoundInitiated.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(tableLock);
    if (!g_minBlepSoundInitiated.load(std::memory_order_acquire))
        loadTablesLocked();
}

void MinBlep::onSampleRateOrOverSamplingChange()
{
    // The tables hold steps in fractions of a sample, the same at every rate: reading them
    // again would only cost a file read and a lock on the render thread, and would touch
    // every other instance's tables. Corrections pending from the old rate are dropped.
    clear();
}

int MinBlep::getTableLoadCount()
{
    const std::lock_guard<std::mutex> lock(tableLock);
    return tableLoadCount;
}

void MinBlep::clear()
{
    states.fill(MinBlepState {});
    activeEnd = 0;
}

int MinBlep::getNumActive() const
{
    return static_cast<int>(std::count_if(states.begin(), states.end(), [](const MinBlepState& s) { return s.active; }));
}

void MinBlep::addDiscontinuity(int offset, float amplitude, float fraction, bool isStep)
{
    auto slot = std::find_if(states.begin(), states.end(), [](const MinBlepState& s) { return !s.active; });
    if (slot == states.end())
    {
        // max_element keeps the first of equals: the lowest index wins a tie.
        slot = std::max_element(states.begin(), states.end(),
            [](const MinBlepState& a, const MinBlepState& b) { return a.position < b.position; });
        if (slot->position < kStealThreshold)
            return;
    }

    const float p = fraction * kMinBlepRows;
    const float whole = std::trunc(p);
    slot->position = -offset;
    slot->active = true;
    slot->amplitude = amplitude;
    slot->isStep = isStep;
    // Written so that a NaN fraction lands on row 0 instead of an undefined conversion.
    slot->row = p >= kMinBlepRows - 1 ? kMinBlepRows - 1 : (p > 0.0f ? static_cast<int32_t>(whole) : 0);
    slot->rowWeight = std::isfinite(p) ? p - whole : 0.0f;
    activeEnd = std::max(activeEnd, static_cast<int>(slot - states.begin()) + 1);
}

void MinBlep::addToBufferFromMinBlepState(MinBlepState& state, float* out, int count)
{
    int n = std::min(count, kMinBlepTaps - state.position);
    const MinBlepTable& table = state.isStep ? g_minBlepSound : g_minBlepSoundSoft;
    const float amplitude = state.isStep ? state.amplitude : std::clamp(state.amplitude, -kMaxSlopeAmplitude, kMaxSlopeAmplitude);

    bool finished = false;
    if (n >= 1)
    {
        const float* row = table[static_cast<std::size_t>(state.row)].data() + state.position;
        const float* nextRow;
        if (state.row == kMinBlepRows - 1)
        {
            // Row 256 would be row 0 one tap later; its last tap lies past the table.
            nextRow = table[0].data() + state.position + 1;
            if (state.position >= kMinBlepTaps - count)
            {
                --n;
                finished = true;
            }
        }
        else
        {
            nextRow = table[static_cast<std::size_t>(state.row + 1)].data() + state.position;
        }
        addTwoScaledRuns(out, row, (1.0f - state.rowWeight) * amplitude, nextRow, state.rowWeight * amplitude, n);
    }

    state.position += std::max(n, 0);
    if (finished || state.position >= kMinBlepTaps)
        state.active = false;
}

void MinBlep::applyToBlock(float* out, int n)
{
    for (int index = 0; index < activeEnd; ++index)
    {
        MinBlepState& state = states[static_cast<std::size_t>(index)];
        if (!state.active)
            continue;
        if (state.position >= 0)
        {
            addToBufferFromMinBlepState(state, out, n);
        }
        else if (n < -state.position)
        {
            state.position += n;
        }
        else
        {
            const int delay = -state.position;
            state.position = 0;
            addToBufferFromMinBlepState(state, out + delay, n - delay);
        }
    }
    while (activeEnd > 0 && !states[static_cast<std::size_t>(activeEnd - 1)].active)
        --activeEnd;
}
