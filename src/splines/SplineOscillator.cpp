#include "splines/SplineOscillator.h"

#include "splines/ShapeBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr auto kStart = static_cast<int32_t>(SplinePointType::Start);
constexpr auto kLinear = static_cast<int32_t>(SplinePointType::Linear);
constexpr auto kQuadratic = static_cast<int32_t>(SplinePointType::Quadratic);
constexpr auto kCubic = static_cast<int32_t>(SplinePointType::Cubic);
constexpr auto kDiscontinuity = static_cast<int32_t>(SplinePointType::Discontinuity);
constexpr auto kEndMarker = static_cast<int32_t>(SplinePointType::EndMarker);

// A segment that yields no samples repeatedly (zero-width cycles, a shape of jumps only) would
// keep the render loop spinning; after this many such segments in a row the block is silent.
constexpr int maxSegmentsWithoutOutput = 2 * spline::numPoints;

float clampFraction(float f)
{
    if (f >= 1.0f)
        return 0.9999f;
    if (!(f >= 0.0f)) // negative or NaN
        return 0.0f;
    return f;
}

// The overshoot carried into the next curve lies in 0..1; anything else (NaN, or infinity from
// a segment whose length underflowed) restarts the curve at its beginning.
double clampCurveParameter(double w)
{
    return w >= 0.0 && w < 1.0 ? w : 0.0;
}

// A Bézier of degree 2 or 3 in power form, evaluated by Horner's rule: tracing a segment
// evaluates it a few times per output sample, so it must be cheap.
struct BezierPolynomial
{
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;

    static BezierPolynomial from(const double* p, int degree)
    {
        BezierPolynomial b;
        b.c0 = p[0];
        if (degree == 2)
        {
            b.c1 = 2.0 * (p[1] - p[0]);
            b.c2 = p[0] - 2.0 * p[1] + p[2];
        }
        else
        {
            b.c1 = 3.0 * (p[1] - p[0]);
            b.c2 = 3.0 * (p[0] - 2.0 * p[1] + p[2]);
            b.c3 = p[3] - p[0] + 3.0 * (p[1] - p[2]);
        }
        return b;
    }

    double operator()(double t) const { return ((c3 * t + c2) * t + c1) * t + c0; }
};
} // namespace

SplineOscillator::SplineOscillator(int steps)
    : curveSteps(std::max(1, steps)), ring(ringSize), scratch(maxSamplesPerCycle)
{
}

void SplineOscillator::setSource(const SplinePointData* records, const SharedSplineData* sharedData)
{
    source = records;
    shared = sharedData;
}

void SplineOscillator::copyOsc4Data()
{
    if (source == nullptr)
        return;
    std::copy(source, source + spline::numPoints, points.begin());
    enabled = std::any_of(points.begin(), points.end(), [this](const SplinePointData& p) { return p.type != points[0].type; });
    sanityCheckModulatedPoints();
}

bool SplineOscillator::segmentIsValid(int i) const
{
    const SplinePointData& point = points[static_cast<size_t>(i)];
    const SplinePointData& previous = points[static_cast<size_t>(i - 1)];
    if (point.type == kEndMarker)
        return true;
    if (point.type == kDiscontinuity)
        return point.x == previous.x;
    return point.x > previous.x;
}

void SplineOscillator::sanityCheckModulatedPoints()
{
    const bool restAreStart = std::all_of(points.begin() + 1, points.end(), [](const SplinePointData& p) { return p.type == kStart; });
    const bool allEnd = std::all_of(points.begin(), points.end(), [](const SplinePointData& p) { return p.type == kEndMarker; });
    if ((points[0].type == kStart && restAreStart) || allEnd)
    {
        enabled = false;
        return;
    }

    for (int i = 1; i < spline::numPoints; ++i)
    {
        if (segmentIsValid(i))
            continue;
        SplinePointData& point = points[static_cast<size_t>(i)];
        const SplinePointData& previous = points[static_cast<size_t>(i - 1)];
        if (point.type == kLinear && previous.type == kLinear)
        {
            // A straight line that does not move forward is a jump.
            point.type = kDiscontinuity;
            point.junction = point.y - previous.y;
            continue;
        }
        enabled = false;
        return;
    }

    for (SplinePointData& point : points)
    {
        if (!isKnownSplinePointType(point.type))
            point.type = kEndMarker;
        // Heights outside the cycle's range would be played as they are; NaN as silence.
        point.y = static_cast<float>(spline::clampToUnit(point.y));
        point.control1Y = static_cast<float>(spline::clampToUnit(point.control1Y));
        point.control2Y = static_cast<float>(spline::clampToUnit(point.control2Y));
    }
}

void SplineOscillator::reset()
{
    segment = 0;
    fraction = 0.0f;
    curveParameter = 0.0;
    readPosition = 0;
    writePosition = 0;
    buffered = 0;
    sanityCheckModulatedPoints();
}

int SplineOscillator::renderCurve(float* buffer, int capacity, int degree, float begin, float length)
{
    // Checked by the caller: the segment has at most capacity + 1 samples, so the parameter
    // steps below stay countable.

    const SplinePointData& start = points[static_cast<size_t>(segment - 1)];
    const SplinePointData& end = points[static_cast<size_t>(segment)];
    const float F = samplesPerCycle;
    const float B = start.x;

    double xs[4] = { 0.0, 0.0, 0.0, 0.0 };
    double values[4] = { 0.0, 0.0, 0.0, 0.0 };
    xs[0] = 0.0;
    values[0] = 2.0 * start.y - 1.0;
    xs[1] = F * (end.control1X - B);
    values[1] = 2.0 * end.control1Y - 1.0;
    if (degree == 3)
    {
        xs[2] = F * (end.control2X - B);
        values[2] = 2.0 * end.control2Y - 1.0;
    }
    xs[degree] = length;
    values[degree] = 2.0 * end.y - 1.0;

    const BezierPolynomial xOf = BezierPolynomial::from(xs, degree);
    const BezierPolynomial valueOf = BezierPolynomial::from(values, degree);
    const double G = length;
    const double step = 1.0 / (curveSteps * G);
    // A curve whose x runs outside its segment (control points beyond it) may take every step
    // without reaching the next sample; the steps a whole segment takes bound the loop.
    const std::int64_t maxSteps = static_cast<std::int64_t>(curveSteps) * (capacity + 2) + 2;
    double w = curveParameter;
    double H = begin;
    std::int64_t count = 0;
    bool extraStepTaken = false;
    for (std::int64_t steps = 0; steps < maxSteps; ++steps)
    {
        if (H <= xOf(w))
        {
            if (count == capacity)
            {
                ++count;
                break;
            }
            buffer[count] = static_cast<float>(valueOf(w));
            ++count;
            H += 1.0;
        }
        w += step;
        if (w >= 1.0)
        {
            // The last sample before the segment's end is taken slightly past its end.
            if (H < G && !extraStepTaken)
            {
                extraStepTaken = true;
                continue;
            }
            break;
        }
    }
    curveParameter = w - 1.0;
    fraction = static_cast<float>(H - G);
    return static_cast<int>(count);
}

int SplineOscillator::addOneSplinePointToBuffer(float* buffer, int capacity)
{
    fraction = clampFraction(fraction);
    curveParameter = clampCurveParameter(curveParameter);

    if (segment < 1 || segment >= spline::numPoints || points[static_cast<size_t>(segment)].type == kStart
        || points[static_cast<size_t>(segment)].type == kEndMarker)
        segment = 1;

    if (!segmentIsValid(segment))
    {
        if (capacity > 0)
            buffer[0] = 0.0f;
        return 1;
    }

    const SplinePointData& previous = points[static_cast<size_t>(segment - 1)];
    const SplinePointData& point = points[static_cast<size_t>(segment)];
    const float B = previous.x;
    const float C = point.x - B;
    const float E = fraction;
    const float G = C * samplesPerCycle;

    // A point beyond the end of the cycle makes a segment longer than the table it is written
    // into (from x = 1e12 on, longer than a double can count in steps of one): it does not
    // fit, and is not traced.
    if (!(G <= static_cast<float>(capacity) + 1.0f))
    {
        ++segment;
        fraction = 0.0f;
        return capacity + 1;
    }

    int count = 0;
    switch (point.type)
    {
        case kLinear:
        {
            const double J = 2.0 * previous.y - 1.0;
            const double I = 2.0 * point.y - 1.0;
            double l = E;
            for (; l < G; l += 1.0)
            {
                if (count == capacity)
                {
                    ++count;
                    break;
                }
                const double t = l / G;
                buffer[count] = static_cast<float>(t * I + (1.0 - t) * J);
                ++count;
            }
            fraction = static_cast<float>(l - G);
            break;
        }
        case kQuadratic:
            count = renderCurve(buffer, capacity, 2, E, G);
            break;
        case kCubic:
            count = renderCurve(buffer, capacity, 3, E, G);
            break;
        case kDiscontinuity:
            break;
        default: // an end marker right after the start point: a shape without segments
            if (capacity > 0)
                buffer[0] = 0.0f;
            count = 1;
            break;
    }

    ++segment;
    fraction = clampFraction(fraction);
    curveParameter = clampCurveParameter(curveParameter);
    return count;
}

bool SplineOscillator::calculateBlock_v2(int n, float* out, double frequency)
{
    if (n < 1 || out == nullptr)
        return false;
    if (shared != nullptr)
        copyOsc4Data();

    const float F = static_cast<float>(1.0 / frequency);
    if (!(F <= static_cast<float>(maxSamplesPerCycle)))
        return false;
    samplesPerCycle = F;
    // A cycle shorter than one sample cannot be traced.
    if (!enabled || !(F >= 1.0f))
    {
        std::fill_n(out, n, 0.0f);
        return true;
    }

    const int capacity = F > static_cast<float>(shortScratchSize) ? maxSamplesPerCycle : shortScratchSize;
    for (int done = 0; done < n;)
    {
        // Chunks no longer than a cycle's worth keep the ring from overrunning.
        const int chunk = std::min(n - done, maxSamplesPerCycle);
        int segmentsWithoutOutput = 0;
        while (buffered < chunk)
        {
            const int e = addOneSplinePointToBuffer(scratch.data(), capacity);
            if (e > capacity)
                return false;
            segmentsWithoutOutput = e == 0 ? segmentsWithoutOutput + 1 : 0;
            if (segmentsWithoutOutput > maxSegmentsWithoutOutput)
            {
                std::fill(out + done, out + n, 0.0f);
                return true;
            }
            for (int i = 0; i < e; ++i)
            {
                ring[static_cast<size_t>(writePosition)] = scratch[static_cast<size_t>(i)];
                writePosition = writePosition + 1 == ringSize ? 0 : writePosition + 1;
            }
            buffered = buffered + e > ringSize ? e : buffered + e;
        }

        for (int i = 0; i < chunk; ++i)
        {
            out[done + i] = ring[static_cast<size_t>(readPosition)];
            readPosition = readPosition + 1 == ringSize ? 0 : readPosition + 1;
        }
        buffered -= chunk;
        done += chunk;
    }
    return true;
}

bool SplineOscillator::calculateFullEnvelope(int n, float* out, bool unipolar)
{
    if (n < 1 || out == nullptr)
        return false;
    if (!calculateBlock_v2(n, out, 1.0 / n))
    {
        // Whatever out held before (a table's previous shape) must not pass for this one.
        std::fill_n(out, n, 0.0f);
        return false;
    }
    for (int i = 0; i < n; ++i)
        out[i] = unipolar ? (1.0f - out[i]) * 0.5f : -out[i];
    return enabled;
}
