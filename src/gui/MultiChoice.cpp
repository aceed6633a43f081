/*
 * Holds a selected index into a list of items, each with short and long text. A click on the left
 * half steps back, a click on the right half steps forward, and the popup menu picks an item
 * directly. User changes go through userChanged, which sends ChoiceChanged when the parameter
 * index is 0 or more, shows the long text if enabled, then calls onChange. setIndex and setValue
 * set the index from code and do none of this.
 */
#include "gui/MultiChoice.h"

MultiChoice::MultiChoice(const juce::String& name, std::shared_ptr<EventAggregator> bus, std::vector<Item> choiceItems, int parameter)
    : Colorable(name, std::move(bus)), items(std::move(choiceItems)), parameterIndex(parameter)
{
}

void MultiChoice::setValue(double value)
{
    // The value is scaled by 100 and rounded: 0.03 gives index 3, which setIndex then clamps.
    setIndex(juce::roundToInt(value * 100.0));
}

void MultiChoice::setIndex(int newIndex)
{
    // An empty list forces 0. With 4 items, 7 clamps to 3. Repaints only on an actual change.
    const int clamped = items.empty() ? 0 : juce::jlimit(0, getNumItems() - 1, newIndex);
    if (clamped != index)
    {
        index = clamped;
        repaint();
    }
}

void MultiChoice::stepFromClickAt(float x)
{
    if (items.empty())
    {
        // An empty list still calls onChange, but sends no event and shows no text.
        if (onChange)
            onChange(*this);
        return;
    }
    const int k = getNumItems();
    // Adding k - 1 avoids a negative remainder. With k = 4: index 0 on the left becomes 3, and
    // index 3 on the right becomes 0.
    index = x < static_cast<float>(getWidth()) / 2.0f ? (index + k - 1) % k : (index + 1) % k;
    repaint();
    userChanged();
}

void MultiChoice::menuItemChosen(int id)
{
    // Menu ids are index + 1, because a dismissed menu returns 0; ids out of range change nothing.
    if (id < 1 || id > getNumItems())
        return;
    index = id - 1;
    repaint();
    userChanged();
}

juce::PopupMenu MultiChoice::buildMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem(i + 1, items[static_cast<size_t>(i)].longText, true, i == index);
    return menu;
}

void MultiChoice::userChanged()
{
    if (parameterIndex >= 0 && getEventBus() != nullptr)
        getEventBus()->sendEvent(ChoiceChanged, parameterIndex);
    if (showsText && getEventBus() != nullptr && !items.empty())
        getEventBus()->setParameterDisplayText(items[static_cast<size_t>(index)].longText.toStdString());
    if (onChange)
        onChange(*this);
}

void MultiChoice::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (e.mods.isPopupMenu() && !items.empty())
    {
        // The menu answers asynchronously, so the component may already be deleted when the choice
        // arrives.
        juce::Component::SafePointer<MultiChoice> safe(this);
        buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int id) {
            if (safe != nullptr)
                safe->menuItemChosen(id);
        });
        return;
    }
    stepFromClickAt(e.position.x);
}

void MultiChoice::paint(juce::Graphics& g)
{
    const auto& colours = getColors();
    auto bounds = getLocalBounds().toFloat();
    g.setColour(colours.get(ColorSet::buttonFill).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(colours.get(ColorSet::rim));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 3.0f, 1.0f);

    // Small arrows at both ends say that each half steps.
    const float h = bounds.getHeight(), a = juce::jmin(4.0f, h / 4.0f), cy = bounds.getCentreY();
    juce::Path arrows;
    arrows.addTriangle(3.0f, cy, 3.0f + a, cy - a, 3.0f + a, cy + a);
    arrows.addTriangle(bounds.getRight() - 3.0f, cy, bounds.getRight() - 3.0f - a, cy - a, bounds.getRight() - 3.0f - a, cy + a);
    g.setColour(colours.get(ColorSet::accent));
    g.fillPath(arrows);

    if (items.empty())
        return;
    g.setColour(colours.get(ColorSet::text).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.setFont(juce::Font(juce::jmin(13.0f, h - 2.0f)));
    // The text is inset by the arrow size plus 5 on each side so it does not overlap the arrows.
    g.drawFittedText(items[static_cast<size_t>(index)].shortText, getLocalBounds().reduced(static_cast<int>(a) + 5, 0),
                     juce::Justification::centred, 1, 0.8f);
}
