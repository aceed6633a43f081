#pragma once

#include "gui/Colorable.h"

#include <functional>

// A value that picks one of k texts, stored as index / 100. A click on the left half steps
// back, on the right half forward (both wrap around); a right click lists every text.
// Without texts it is a plain button.
class MultiChoice : public Colorable
{
public:
    struct Item
    {
        juce::String longText, shortText;
    };

    MultiChoice(const juce::String& name, std::shared_ptr<EventAggregator> bus, std::vector<Item> items, int parameterIndex = -1);

    int getIndex() const { return index; }
    double getValue() const { return index / 100.0; }
    // From a stored value (index / 100); out-of-range indices are clamped.
    void setValue(double value);
    void setIndex(int newIndex);
    int getNumItems() const { return static_cast<int>(items.size()); }
    const Item& getItem(int i) const { return items[static_cast<size_t>(i)]; }
    int getParameterIndex() const { return parameterIndex; }

    // Called after the user changed the choice (or, without texts, on any click).
    std::function<void(MultiChoice&)> onChange;
    // Write the chosen text to the parameter display as well.
    void setShowsTextInDisplay(bool shows) { showsText = shows; }

    // What a click does, and what choosing menu item id (1..k; 0 = dismissed) does.
    void stepFromClickAt(float x);
    void menuItemChosen(int id);
    juce::PopupMenu buildMenu() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    void userChanged();

    std::vector<Item> items;
    const int parameterIndex;
    int index = 0;
    bool showsText = false;
};
