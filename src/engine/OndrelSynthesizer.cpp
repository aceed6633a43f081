#include "engine/OndrelSynthesizer.h"

#include "parameters/EventAggregator.h"
#include "parameters/ParameterHandler.h"

OndrelSynthesizer::OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator)
    : parameters(parameterHandler), eventAggregator(std::move(aggregator))
{
}
