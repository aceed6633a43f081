/*
 * Implements one channel of the multi-mode filter. A type set from any thread is picked up by
 * startBlock at the next block, and switchType rebuilds the model variant. Each block operation
 * boosts the input by the drive's pre gain, runs the active model sample by sample, scales by the
 * post gain and soft-clips the state-variable types. runKernel serves every model and entry point:
 * the controls type decides whether coefficients are computed once or per sample, and a pick
 * function selects the state-variable output. readState and writeState move the model's state out
 * and in for the lane path.
 */
#include "dsp/MultiModeFilter.h"

#include <algorithm>

namespace
{
// Cutoff and resonance as the models see them, either fixed for the block or per sample.
struct FixedControls
{
    float cutoff, resonance;
};

// CutoffControls and FullControls share resonanceAt, so runKernel reads resonance the same way
// whether it is fixed or per sample.
struct CutoffControls
{
    const float* cutoff;
    float resonance;
    float resonanceAt(int) const { return resonance; }
};

struct FullControls
{
    const float* cutoff;
    const float* resonance;
    float resonanceAt(int i) const { return resonance[i]; }
};

// With fixed controls the coefficients are computed once per block. Otherwise each sample pays for
// Kernel::coefficients with its own cutoff and resonance.
template <typename Kernel, typename Controls, typename Pick>
void runKernel(Kernel& kernel, float* buf, int n, const Controls& controls, Pick pick)
{
    if constexpr (std::is_same_v<Controls, FixedControls>)
    {
        const auto coefficients = Kernel::coefficients(controls.cutoff, controls.resonance);
        for (int i = 0; i < n; ++i)
            buf[i] = pick(kernel.tick(buf[i], coefficients));
    }
    else
    {
        for (int i = 0; i < n; ++i)
            buf[i] = pick(kernel.tick(buf[i], Kernel::coefficients(controls.cutoff[i], controls.resonanceAt(i))));
    }
}

constexpr auto asIs = [](float y) { return y; };
using StateVariable = VAStateVariableFilter<float>;
// The three state-variable types run one model and differ only in which output these select.
constexpr auto lowPass = [](StateVariable::Outputs o) { return o.lowPass; };
constexpr auto highPass = [](StateVariable::Outputs o) { return o.highPass; };
constexpr auto bandPass = [](StateVariable::Outputs o) { return o.bandPass; };
} // namespace

void MultiModeFilter::setType(int newType)
{
    // type is stored before typeChanged, so a reader that sees the flag through an acquire load
    // also sees the new type.
    type.store(std::clamp(newType, 0, filter::numTypes - 1), std::memory_order_release);
    typeChanged.store(true, std::memory_order_release);
}

void MultiModeFilter::switchType()
{
    // The flag is cleared before type is read. A setType landing in between leaves the flag set,
    // so it is picked up at the next block.
    typeChanged.store(false, std::memory_order_release);
    activeType = type.load(std::memory_order_acquire);
    switch (activeType)
    {
        // emplace builds a fresh model, so each switch, including one forced by
        // onSampleRateChange, starts from silent state.
        case filter::TransistorLadderLowPass: model.emplace<TransistorLadder<float>>(); break;
        case filter::TwoPoleLowPass: model.emplace<Synapse2Pole<float>>(); break;
        case filter::DiodeLadderLowPass: model.emplace<AcidDoseDiodeLadder<float>>(); break;
        case filter::StateVariableLowPass:
        case filter::StateVariableHighPass:
        // A change among the three state-variable types still rebuilds the shared model and clears
        // its state.
        case filter::StateVariableBandPass: model.emplace<StateVariable>(); break;
        case filter::BasicLowPass: model.emplace<BasicTwoPole<float>>(); break;
        default: model.emplace<std::monostate>(); break;
    }
}

void MultiModeFilter::clearState()
{
    // Each alternative, monostate included, is replaced by a default-constructed value of its own
    // type, so the active type is kept.
    std::visit([](auto& m) { m = std::decay_t<decltype(m)> {}; }, model);
}

bool MultiModeFilter::beginBlock(float* buf, int n)
{
    // startBlock runs first, so a pending type change applies even when the block is then skipped
    // for a null buffer or n <= 0.
    return startBlock() != filter::Off && buf != nullptr && n > 0;
}

int MultiModeFilter::startBlock()
{
    if (typeChanged.load(std::memory_order_acquire))
        switchType();
    return activeType;
}

int MultiModeFilter::readState(float* values)
{
    int count = 0;
    // For monostate nothing is written and the count stays 0; callers size values by maxStateSize.
    std::visit([&](auto& m) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
            m.visitState([&](float& v) { values[count++] = v; });
    }, model);
    return count;
}

void MultiModeFilter::writeState(const float* values)
{
    int count = 0;
    std::visit([&](auto& m) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
            m.visitState([&](float& v) { v = values[count++]; });
    }, model);
}

template <typename Controls>
void MultiModeFilter::runModel(float* buf, int n, const Controls& controls)
{
    // activeType and model are set together in switchType, so each std::get finds the alternative
    // its case names.
    switch (activeType)
    {
        case filter::TransistorLadderLowPass: runKernel(std::get<TransistorLadder<float>>(model), buf, n, controls, asIs); break;
        case filter::TwoPoleLowPass: runKernel(std::get<Synapse2Pole<float>>(model), buf, n, controls, asIs); break;
        case filter::DiodeLadderLowPass: runKernel(std::get<AcidDoseDiodeLadder<float>>(model), buf, n, controls, asIs); break;
        case filter::StateVariableLowPass: runKernel(std::get<StateVariable>(model), buf, n, controls, lowPass); break;
        case filter::StateVariableHighPass: runKernel(std::get<StateVariable>(model), buf, n, controls, highPass); break;
        case filter::StateVariableBandPass: runKernel(std::get<StateVariable>(model), buf, n, controls, bandPass); break;
        case filter::BasicLowPass: runKernel(std::get<BasicTwoPole<float>>(model), buf, n, controls, asIs); break;
        default: break;
    }
}

void MultiModeFilter::applyFixedDrive(float* buf, int n, float d, bool post) const
{
    // The negated test also skips a NaN drive, leaving the buffer unchanged.
    if (!(d > 0.0f))
        return;
    // For example, d = 1 on a ladder gives pre = 7 and post = 2 / (√7 + 7) ≈ 0.207; on the diode
    // ladder it gives pre = 4 and post = 0.25.
    const auto gains = dsp::driveGains(d, activeType == filter::DiodeLadderLowPass);
    const float gain = post ? gains.post : gains.pre;
    for (int i = 0; i < n; ++i)
        buf[i] *= gain;
}

void MultiModeFilter::finishBlock(float* buf, int n) const
{
    if (filter::isStateVariable(activeType))
        for (int i = 0; i < n; ++i)
            buf[i] = dsp::stateVariableSoftClip(buf[i]);
}

// The four block operations differ only in the controls they pass to the model and in whether
// drive is fixed or per sample.
void MultiModeFilter::filterStaticBlockInternal(float* buf, int n, float c, float r, float d)
{
    if (!beginBlock(buf, n))
        return;
    applyFixedDrive(buf, n, d, false);
    runModel(buf, n, FixedControls { c, r });
    applyFixedDrive(buf, n, d, true);
    finishBlock(buf, n);
}

void MultiModeFilter::filterBlockInternal(float* buf, int n, const float* c, float r, float d)
{
    if (!beginBlock(buf, n))
        return;
    applyFixedDrive(buf, n, d, false);
    runModel(buf, n, CutoffControls { c, r });
    applyFixedDrive(buf, n, d, true);
    finishBlock(buf, n);
}

void MultiModeFilter::filterBlockInternalFullMod(float* buf, int n, const float* c, const float* r, float d)
{
    if (!beginBlock(buf, n))
        return;
    applyFixedDrive(buf, n, d, false);
    runModel(buf, n, FullControls { c, r });
    applyFixedDrive(buf, n, d, true);
    finishBlock(buf, n);
}

void MultiModeFilter::filterBlockInternalFullModWithDrive(float* buf, int n, const float* c, const float* r, const float* d)
{
    if (!beginBlock(buf, n))
        return;
    const bool diode = activeType == filter::DiodeLadderLowPass;
    // Gains are worked out sample by sample here. Samples whose drive is 0 or below, or NaN, pass
    // unboosted.
    for (int i = 0; i < n; ++i)
        if (d[i] > 0.0f)
            buf[i] *= dsp::driveGains(d[i], diode).pre;
    runModel(buf, n, FullControls { c, r });
    for (int i = 0; i < n; ++i)
        if (d[i] > 0.0f)
            buf[i] *= dsp::driveGains(d[i], diode).post;
    finishBlock(buf, n);
}
