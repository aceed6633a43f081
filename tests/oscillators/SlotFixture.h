#pragma once

#include "oscillators/OscillatorWrapper.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationList.h"
#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTable.h"

#include <array>
#include <memory>
#include <vector>

// A parameter store and an empty modulation matrix, to render oscillator slots outside a
// voice. Every slot starts classic, pulse width 0.5, no sync.
struct SlotFixture
{
    std::shared_ptr<EventAggregator> events = std::make_shared<EventAggregator>("oscillator tests");
    ParameterHandler parameters { events };
    modulation::ModulationList modulationList;

    SlotFixture()
    {
        for (int slot = 0; slot < 3; ++slot)
            parameters.setParam(params::osc_pulse_width(slot), 0.5);
    }

    void set(int index, double value) { parameters.setParam(index, value); }

    std::unique_ptr<OscillatorWrapper> makeSlot(int slot, int shape)
    {
        auto wrapper = std::make_unique<OscillatorWrapper>(slot, parameters, modulationList);
        wrapper->setClassicShape(shape);
        return wrapper;
    }
};

// Renders blocks of 256 through calculateBlock and returns the concatenated output.
inline std::vector<float> renderSlot(OscillatorWrapper& slot, int numSamples, float increment,
    OscillatorSyncEnum mode = OscillatorSyncEnum::NoSync)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(numSamples));
    for (int done = 0; done < numSamples; done += OscillatorWrapper::kBlockSize)
    {
        const int n = std::min(OscillatorWrapper::kBlockSize, numSamples - done);
        slot.calculateBlock(n, increment, mode, nullptr);
        out.insert(out.end(), slot.getOutput(), slot.getOutput() + n);
    }
    return out;
}
