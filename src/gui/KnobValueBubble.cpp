/*
 * Places and paints a small text tag beside a knob. A knob finds its bubble by walking up its
 * parents to the nearest Host, then calls show, which records the knob as owner, sizes the tag to
 * the text and fits it inside the bubble's parent. hideFor hides only for the current owner, so a
 * knob that the mouse leaves cannot hide a bubble another knob has since taken.
 */
#include "gui/KnobValueBubble.h"

#include "gui/OrvelleLookAndFeel.h"

namespace
{
constexpr int gap = 3;
constexpr int height = 18;
constexpr int padding = 6;
} // namespace

KnobValueBubble::KnobValueBubble()
{
    // Passing all clicks through keeps the bubble from taking hover or drags away from the knob
    // under it.
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

KnobValueBubble* KnobValueBubble::findFor(juce::Component& component)
{
    // The search starts at the parent, so the component itself is never matched even if it is a
    // Host.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* host = dynamic_cast<Host*>(parent))
            return &host->getKnobValueBubble();
    return nullptr;
}

void KnobValueBubble::show(juce::Component& knob, const juce::String& newText)
{
    auto* parent = getParentComponent();
    // With no parent there is no area to place in, so the call does nothing and the owner stays as
    // it was.
    if (parent == nullptr)
        return;
    owner = &knob;
    text = newText;
    const auto knobArea = parent->getLocalArea(&knob, knob.getLocalBounds());
    const int width = font.getStringWidth(text) + 2 * padding;
    // Example: parent height 100, knob centre 95 gives 95 - 9 = 86, clamped to 82, so the bubble
    // stays fully inside.
    const int y = juce::jlimit(0, juce::jmax(0, parent->getHeight() - height), knobArea.getCentreY() - height / 2);
    int x = knobArea.getRight() + gap;
    // Example: parent width 300, knob spanning 240..280, bubble width 52 gives x = 283 and 335 >
    // 300, so x becomes 240 - 3 - 52 = 185.
    if (x + width > parent->getWidth())
        x = juce::jmax(0, knobArea.getX() - gap - width);
    setBounds(x, y, width, height);
    setVisible(true);
    toFront(false);
    repaint();
}

void KnobValueBubble::hideFor(const juce::Component& knob)
{
    if (owner == &knob)
    {
        setVisible(false);
        owner = nullptr;
    }
}

void KnobValueBubble::paint(juce::Graphics& g)
{
    juce::Colour fill(0xE0202020), ink(0xFFE4E4DC);
    // Under any other look and feel the fixed colours above are used.
    if (auto* orvelle = dynamic_cast<OrvelleLookAndFeel*>(&getLookAndFeel()))
    {
        fill = orvelle->getColorSet().get(ColorSet::buttonFill).withAlpha(0.92f);
        ink = orvelle->getColorSet().get(ColorSet::text);
    }
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(fill);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(ink.withAlpha(0.35f));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 3.0f, 1.0f);
    g.setColour(ink);
    g.setFont(font);
    g.drawText(text, getLocalBounds(), juce::Justification::centred, false);
}
