#pragma once

// The host-facing side of the parameter table: reading a value as the host sees it and
// setting one so that its callback runs and the editor is told. The audio processor is the
// one real implementation; the parameter store re-sends aux-modulated parameters through it.
class ParameterHost
{
public:
    virtual ~ParameterHost() = default;
    virtual float getParameter(int index) = 0;
    virtual void setParameter(int index, float value) = 0;
};
