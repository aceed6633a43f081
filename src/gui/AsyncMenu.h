#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a menu drawn in the component's look and feel, without a modal loop (a host's message
// thread must keep running); the choice, 0 when dismissed, goes to the component's handler if
// the component is still there by then.
template <typename ComponentType>
void showMenuAsync(ComponentType& component, juce::PopupMenu menu, void (ComponentType::*handler)(int))
{
    menu.setLookAndFeel(&component.getLookAndFeel());
    juce::Component::SafePointer<ComponentType> safe(&component);
    menu.showMenuAsync(juce::PopupMenu::Options(), [safe, handler](int id) {
        if (auto* target = safe.getComponent())
            (target->*handler)(id);
    });
}
