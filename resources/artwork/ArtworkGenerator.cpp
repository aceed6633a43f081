// Paints the editor's artwork: three background textures, the icon and the knob film strips.
// Everything is computed here from seeded noise and JUCE drawing code, so the pictures are
// ours and the same on every build.
//
// usage: ondrel_artwork_generator OUTPUT_FOLDER

#include "ArtworkNames.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using juce::Colour;
using juce::Image;

// Smooth value noise over a periodic lattice, so textures tile without seams.
class TilingNoise
{
public:
    // The lattice holds periodX by periodY seeded uniform values in 0..1, so equal seeds and
    // periods give equal noise.
    TilingNoise(int periodX, int periodY, juce::int64 seed) : px(periodX), py(periodY), lattice(static_cast<size_t>(periodX * periodY))
    {
        juce::Random random(seed);
        for (auto& v : lattice)
            v = random.nextFloat();
    }

    // x and y in lattice cells.
    float at(float x, float y) const
    {
        // Bilinear interpolation between the four surrounding lattice values, with each fraction
        // eased by smooth; the result stays within 0..1.
        const float fx = std::floor(x), fy = std::floor(y);
        // Coordinates past either period wrap back, which is what lets the noise repeat seamlessly
        // every px by py cells.
        const int x0 = wrap(static_cast<int>(fx), px), y0 = wrap(static_cast<int>(fy), py);
        const int x1 = wrap(x0 + 1, px), y1 = wrap(y0 + 1, py);
        const float tx = smooth(x - fx), ty = smooth(y - fy);
        const float top = cell(x0, y0) + (cell(x1, y0) - cell(x0, y0)) * tx;
        const float bottom = cell(x0, y1) + (cell(x1, y1) - cell(x0, y1)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    // The double modulo keeps negative inputs in range: wrap(-1, 8) gives 7, not -1.
    static int wrap(int v, int period) { return ((v % period) + period) % period; }
    // Smoothstep, 3t² − 2t³: 0 at 0, 0.5 at 0.5, 1 at 1, with zero slope at both ends so cell
    // borders show no kinks.
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    float cell(int x, int y) const { return lattice[static_cast<size_t>(y * px + x)]; }

    int px, py;
    std::vector<float> lattice;
};

// Adds 0.5 before truncating so values round to the nearest byte (0.5 gives 128); results outside
// 0..1 clamp to 0 or 255.
juce::uint8 toByte(float v)
{
    return static_cast<juce::uint8>(juce::jlimit(0.0f, 255.0f, v * 255.0f + 0.5f));
}

void setPixel(juce::Image::BitmapData& bitmap, int x, int y, float r, float g, float b)
{
    bitmap.setPixelColour(x, y, Colour(toByte(r), toByte(g), toByte(b)));
}

// Leather: a net of creases between rounded grains (distance to the nearest of jittered
// cell centres), with a fine pore noise and a slow variation of the dye.
Image paintLeather(int width, int height)
{
    Image image(Image::RGB, width, height, true);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    constexpr int cell = 16;
    // At 1280 by 800 this gives 80 by 50 cells, with one jittered centre each as a fraction of a
    // cell.
    const int cellsX = width / cell, cellsY = height / cell;
    juce::Random random(1701);
    std::vector<juce::Point<float>> centres(static_cast<size_t>(cellsX * cellsY));
    for (auto& c : centres)
        c = { random.nextFloat(), random.nextFloat() };
    // Each noise period matches the image once sampled at x/2 and x/160, so pores and dye tile
    // with it: 1280/160 gives 8 dye cells across.
    const TilingNoise pores(width / 2, height / 2, 42), dye(width / 160, height / 160, 7);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int cx = x / cell, cy = y / cell;
            float nearest = 1.0e9f, second = 1.0e9f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    // Neighbour indices wrap so edge pixels see the centres from the far side,
                    // keeping the crease net seamless when the size is a whole number of cells.
                    const int nx = (cx + dx + cellsX) % cellsX, ny = (cy + dy + cellsY) % cellsY;
                    const auto c = centres[static_cast<size_t>(ny * cellsX + nx)];
                    // The position uses the unwrapped cell so a wrapped neighbour sits just beyond
                    // the edge rather than across the image.
                    const float px = static_cast<float>((cx + dx) * cell) + c.x * cell;
                    const float py = static_cast<float>((cy + dy) * cell) + c.y * cell;
                    const float d = std::hypot(px - static_cast<float>(x), py - static_cast<float>(y));
                    // Keeps the two smallest distances; their difference is near zero along the
                    // boundary between two grains.
                    if (d < nearest)
                    {
                        second = nearest;
                        nearest = d;
                    }
                    else if (d < second)
                        second = d;
                }
            // A gap of 4 pixels or more counts as grain interior (1), a gap of zero as the crease
            // line (0).
            const float crease = juce::jlimit(0.0f, 1.0f, (second - nearest) / 4.0f);
            // Creases darken, and so do grain edges, by up to 0.12 as the nearest centre gets
            // farther away.
            const float grain = 0.55f + 0.45f * crease - 0.12f * (nearest / cell);
            const float pore = pores.at(static_cast<float>(x) / 2.0f, static_cast<float>(y) / 2.0f);
            const float tone = (0.85f + 0.3f * dye.at(static_cast<float>(x) / 160.0f, static_cast<float>(y) / 160.0f))
                               * (grain * 0.9f + pore * 0.1f);
            setPixel(bitmap, x, y, 0.36f * tone, 0.22f * tone, 0.14f * tone);
        }
    return image;
}

// Brushed metal: streaks along x from noise stretched far along the brushing direction,
// over a soft sheen across the plate.
Image paintBrushedMetal(int width, int height)
{
    Image image(Image::RGB, width, height, true);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    // Streak noise has a cell every 60 pixels along x but one per pixel along y, so each row
    // varies sharply from the next while staying smooth along the row.
    const TilingNoise streaks(width / 60, height, 3), fine(width / 8, height, 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float streak = streaks.at(fx / 60.0f, fy) * 0.6f + fine.at(fx / 8.0f, fy) * 0.4f;
            // The cosine completes one period across the width and leans with y, giving a diagonal
            // sheen.
            const float sheen = 0.5f + 0.5f * std::cos(juce::MathConstants<float>::twoPi * (fx + 0.5f * fy) / static_cast<float>(width));
            // With streak and sheen in 0..1, v stays between 0.44 and 0.70; the blue channel is
            // lifted slightly for a cool tint.
            const float v = 0.52f + 0.10f * sheen + 0.16f * (streak - 0.5f);
            setPixel(bitmap, x, y, v, v * 1.01f, v * 1.04f);
        }
    return image;
}

// Perforated metal: a staggered grid of round holes punched in a lightly grained plate; each
// hole is dark with a lit lower rim and a shaded upper rim.
Image paintPerforatedMetal(int width, int height)
{
    Image image(Image::RGB, width, height, true);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    const TilingNoise grain(width / 4, height / 4, 11);
    constexpr float pitch = 16.0f, radius = 4.6f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const int row = static_cast<int>(std::floor(fy / pitch));
            // Odd rows shift by half a pitch, giving the staggered pattern; 800/16 gives 50 rows,
            // an even count, so the stagger also tiles vertically.
            const float offset = (row % 2 == 0) ? 0.0f : pitch / 2.0f;
            // Centre of the hole in this pixel's pitch-wide column, after removing the row's
            // offset.
            const float hx = std::floor((fx - offset) / pitch) * pitch + offset + pitch / 2.0f;
            const float hy = static_cast<float>(row) * pitch + pitch / 2.0f;
            const float dx = fx - hx, dy = fy - hy;
            const float d = std::hypot(dx, dy);
            float v = 0.42f + 0.08f * (grain.at(fx / 4.0f, fy / 4.0f) - 0.5f);
            // Inside a hole the shade runs from 0.06 at the top edge to 0.11 at the bottom edge.
            if (d < radius)
                v = 0.06f + 0.05f * (dy / radius + 1.0f) * 0.5f;
            else if (d < radius + 1.6f)
                v += (dy > 0.0f ? 0.18f : -0.14f) * (1.0f - (d - radius) / 1.6f) * std::abs(dy) / d;
            setPixel(bitmap, x, y, v, v, v * 1.03f);
        }
    return image;
}

// The icon: a rounded tile with a knob and a bright arc.
Image paintIcon()
{
    Image image(Image::ARGB, 24, 24, true);
    juce::Graphics g(image);
    g.setColour(Colour(0xFF2A3440));
    g.fillRoundedRectangle(0.5f, 0.5f, 23.0f, 23.0f, 5.0f);
    juce::Path arc;
    // The arc spans −2.4 to 1.2 radians; the pointer drawn below ends at the same 1.2 radians, so
    // it points to the arc's end.
    arc.addCentredArc(12.0f, 12.0f, 8.0f, 8.0f, 0.0f, -2.4f, 1.2f, true);
    g.setColour(Colour(0xFFE6A064));
    g.strokePath(arc, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(Colour(0xFF90AEC8));
    g.fillEllipse(7.0f, 7.0f, 10.0f, 10.0f);
    g.setColour(Colour(0xFFF0F4FA));
    g.drawLine(12.0f, 12.0f, 12.0f + 4.5f * std::sin(1.2f), 12.0f - 4.5f * std::cos(1.2f), 1.6f);
    return image;
}

// One knob frame at position p (0..1), drawn into a square of side s at x.
void paintKnobFrame(juce::Graphics& g, float x, float s, float p, bool bipolar, Colour arcColour)
{
    // JUCE measures arc angles clockwise from twelve o'clock, so the sweep from 1.2π to 2.8π
    // covers 288 degrees centred on the top.
    constexpr float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    const float angle = start + p * (end - start);
    const float cx = x + s / 2.0f, cy = s / 2.0f;
    const float outer = s * 0.46f, body = s * 0.34f;

    // Track and value arc around the body.
    juce::Path track;
    track.addCentredArc(cx, cy, outer - s * 0.035f, outer - s * 0.035f, 0.0f, start, end, true);
    g.setColour(Colour(0xFF15181C));
    g.strokePath(track, juce::PathStrokeType(s * 0.07f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // A bipolar knob's value arc grows from the top (2π) in either direction; a unipolar one grows
    // from the start.
    const float from = bipolar ? (start + end) / 2.0f : start;
    // At the bipolar centre (p = 0.5, angle 2π) the arc would have zero length, so none is drawn.
    if (std::abs(angle - from) > 1.0e-3f)
    {
        juce::Path value;
        value.addCentredArc(cx, cy, outer - s * 0.035f, outer - s * 0.035f, 0.0f, juce::jmin(from, angle), juce::jmax(from, angle), true);
        g.setColour(arcColour);
        g.strokePath(value, juce::PathStrokeType(s * 0.05f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Shadow, then a turned-metal body lit from the top left.
    g.setColour(Colour(0x50000000));
    g.fillEllipse(cx - body + s * 0.03f, cy - body + s * 0.04f, body * 2.0f, body * 2.0f);
    juce::ColourGradient metal(Colour(0xFFD8DEE4), cx - body * 0.6f, cy - body * 0.7f, Colour(0xFF4A525A), cx + body * 0.7f, cy + body * 0.8f, true);
    g.setGradientFill(metal);
    g.fillEllipse(cx - body, cy - body, body * 2.0f, body * 2.0f);
    // Seven faint concentric rings at eighths of the radius, alternating light and dark, for the
    // turned-metal look.
    for (int ring = 1; ring < 8; ++ring)
    {
        const float r = body * static_cast<float>(ring) / 8.0f;
        g.setColour(Colour(ring % 2 == 0 ? 0x10FFFFFF : 0x10000000));
        g.drawEllipse(cx - r, cy - r, r * 2.0f, r * 2.0f, s * 0.01f);
    }
    g.setColour(Colour(0xC0101418));
    g.drawEllipse(cx - body, cy - body, body * 2.0f, body * 2.0f, s * 0.015f);

    // Pointer from near the centre to the rim.
    const float sx = std::sin(angle), sy = -std::cos(angle);
    g.setColour(Colour(0xFF1A1E22));
    g.drawLine(cx + sx * body * 0.25f, cy + sy * body * 0.25f, cx + sx * body * 0.92f, cy + sy * body * 0.92f, s * 0.06f);
    g.setColour(Colour(0xFFFFFFFF));
    g.drawLine(cx + sx * body * 0.3f, cy + sy * body * 0.3f, cx + sx * body * 0.88f, cy + sy * body * 0.88f, s * 0.03f);
}

Image paintFilmStrip(int frameSize, int frames, bool bipolar, Colour arcColour)
{
    // Frames side by side; any width left over after whole frames stays transparent.
    const int width = frameSize == 100 && frames == 76 ? 7650 : frames * frameSize;
    Image image(Image::ARGB, width, frameSize, true);
    juce::Graphics g(image);
    for (int i = 0; i < frames; ++i)
    {
        // Frame 0 shows p = 0 and the last frame p = 1, evenly spaced between.
        const float p = static_cast<float>(i) / static_cast<float>(frames - 1);
        paintKnobFrame(g, static_cast<float>(i * frameSize), static_cast<float>(frameSize), p, bipolar, arcColour);
    }
    return image;
}

bool write(const juce::File& folder, const char* name, const Image& image, juce::ImageFileFormat& format)
{
    const auto file = folder.getChildFile(name);
    // JUCE's FileOutputStream writes after any existing content, so an old file is removed first
    // to keep a stale image from remaining in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !format.writeImageToStream(image, out))
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // JUCE's shared objects (the image and font caches) are built and torn down in order.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // A failure here is not checked; it shows up as the first write failing.
    folder.createDirectory();

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.82f);
    namespace names = ondrel::artwork;
    const Colour arc(0xFFE6A064), modListArc(0xFF7FC8D8);

    // The && chain stops at the first failed write, leaving the later images unwritten and making
    // the exit status 1.
    bool ok = write(folder, names::leather, paintLeather(1280, 800), jpeg)
              && write(folder, names::brushedMetal, paintBrushedMetal(900, 900), jpeg)
              && write(folder, names::perforatedMetal, paintPerforatedMetal(1280, 800), jpeg)
              && write(folder, names::icon, paintIcon(), png)
              && write(folder, names::knobUniPolar, paintFilmStrip(100, 76, false, arc), png)
              && write(folder, names::knobBiPolar, paintFilmStrip(100, 76, true, arc), png)
              && write(folder, names::fineKnobUniPolar, paintFilmStrip(100, 255, false, arc), png)
              && write(folder, names::fineKnobBiPolar, paintFilmStrip(100, 255, true, arc), png)
              && write(folder, names::modListBiPolar, paintFilmStrip(50, 255, true, modListArc), png);
    return ok ? 0 : 1;
}
