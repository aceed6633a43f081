/*
 * Runs the list of DC-removal jobs, each channel's block in place, with the channel's low-pass
 * state carried in and out through lowPassed.
 */
#include "dsp/DcRemoval.h"

namespace
{
void removeDcFromBlock(float* samples, int n, double& state, double c)
{
    // The powers of a let y0 to y3 each come straight from the previous group's y, so the four
    // outputs do not wait on one another.
    const double a = 1.0 - c, a2 = a * a, a3 = a2 * a, a4 = a3 * a;
    double y = state;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const double x0 = samples[i], x1 = samples[i + 1], x2 = samples[i + 2], x3 = samples[i + 3];
        // The inputs' share of each output: off the chain, which runs through y alone.
        const double u0 = c * x0, p1 = a * u0 + c * x1, p2 = a * p1 + c * x2, p3 = a * p2 + c * x3;
        const double y0 = a * y + u0, y1 = a2 * y + p1, y2 = a3 * y + p2, y3 = a4 * y + p3;
        samples[i] = static_cast<float>(x0 - y0);
        samples[i + 1] = static_cast<float>(x1 - y1);
        samples[i + 2] = static_cast<float>(x2 - y2);
        samples[i + 3] = static_cast<float>(x3 - y3);
        y = y3;
    }
    // The last n mod 4 samples go one at a time; for example, n = 7 gives one group of four and
    // three singles.
    for (; i < n; ++i)
        samples[i] = static_cast<float>(dsp::removeDc(y, static_cast<double>(samples[i]), c));
    state = y;
}
} // namespace

void dsp::removeDcFromBlocks(const DcRemovalJob* jobs, int count, int n)
{
    for (int j = 0; j < count; ++j)
        removeDcFromBlock(jobs[j].samples, n, *jobs[j].lowPassed, jobs[j].coefficient);
}
