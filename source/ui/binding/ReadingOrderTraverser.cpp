/*
 * Builds the editor's Tab order by collecting every visible, enabled descendant of a parent in
 * reading order, then keeping only those that want the keyboard focus and whose middle no later
 * sibling of theirs or of an ancestor covers. Siblings are sorted by rank (explicit focus order,
 * then always-on-top), then by top and left. They are then cut into rows, each sorted left to
 * right. Descent stops at a keyboard focus container. Next and previous rebuild the list from the
 * current control's focus container on every call, leave the page out, and step by one.
 */
#include "ui/binding/ReadingOrderTraverser.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace vestrel::ui
{
namespace
{
int explicitOrderOf (const juce::Component* c)
{
    const auto order = c->getExplicitFocusOrder();
    // Zero or less means no explicit order; mapping it to the largest int sorts such siblings
    // after every numbered one, so orders 2, 0 and 1 rank as 2, max and 1.
    return order > 0 ? order : std::numeric_limits<int>::max();
}

// A sibling that comes before all unnumbered ones, or floats over them, reads apart
// from the rows.
auto rankOf (const juce::Component* c) { return std::make_tuple (explicitOrderOf (c), c->isAlwaysOnTop() ? 0 : 1); }

std::vector<juce::Component*> childrenInReadingOrder (juce::Component& parent)
{
    std::vector<juce::Component*> children;

    for (auto* c : parent.getChildren())
        if (c->isVisible() && c->isEnabled())
            children.push_back (c);

    // The first pass makes each row's members contiguous and puts its topmost member first; being
    // stable, it keeps siblings with equal keys in child order.
    std::stable_sort (children.begin(), children.end(), [] (const juce::Component* a, const juce::Component* b)
                      { return std::make_tuple (rankOf (a), a->getY(), a->getX()) < std::make_tuple (rankOf (b), b->getY(), b->getX()); });

    for (auto rowStart = children.begin(); rowStart != children.end();)
    {
        const auto* first = *rowStart;
        // A row ends at the first sibling of another rank, or whose vertical centre reaches the
        // first member's bottom. A knob at y 10..70 and a chip at y 20..40 (centre 30) share a
        // row, because 30 lies above 70.
        const auto rowEnd = std::find_if (std::next (rowStart), children.end(), [first] (const juce::Component* c)
                                          { return rankOf (c) != rankOf (first) || c->getBounds().getCentreY() >= first->getBottom(); });

        // Within a row only x decides, so the chip left of the knob comes before it even though it
        // sorted after it by y.
        std::stable_sort (rowStart, rowEnd, [] (const juce::Component* a, const juce::Component* b) { return a->getX() < b->getX(); });
        rowStart = rowEnd;
    }

    return children;
}

// Whether a view laid over the control (an overlay in front of the page) hides its
// middle: the mouse can't reach it there, and its focus couldn't be seen.
bool isHiddenBehindAnother (juce::Component& control)
{
    const auto middle = control.getLocalBounds().getCentre();

    // Later children are drawn in front of earlier ones. At each level up, the siblings after
    // `child` are the ones that can cover the control, and its middle is taken into the parent's
    // coordinates to test against their bounds.
    for (auto* child = &control; auto* parent = child->getParentComponent(); child = parent)
    {
        const auto at = parent->getLocalPoint (&control, middle);
        const auto& siblings = parent->getChildren();

        for (auto i = siblings.indexOf (child) + 1; i < siblings.size(); ++i)
        {
            // Only the sibling's own click flag counts: a sibling that lets clicks through doesn't
            // hide the control.
            bool takesClicks = false, childrenTakeClicks = false;
            siblings[i]->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);

            if (takesClicks && siblings[i]->isVisible() && siblings[i]->getBounds().contains (at))
                return true;
        }
    }

    return false;
}

void collectInReadingOrder (juce::Component& parent, std::vector<juce::Component*>& into)
{
    for (auto* c : childrenInReadingOrder (parent))
    {
        // Depth first: each child comes before its own children.
        into.push_back (c);

        // A container of its own orders what is inside it.
        if (! c->isKeyboardFocusContainer())
            collectInReadingOrder (*c, into);
    }
}
} // namespace

ReadingOrderTraverser::ReadingOrderTraverser (const juce::Component& pageToSkip) : page (pageToSkip) {}

std::vector<juce::Component*> ReadingOrderTraverser::focusTakersUnder (juce::Component& parent)
{
    std::vector<juce::Component*> all;
    collectInReadingOrder (parent, all);
    // Filtering comes after collecting, so a child of a control that takes no focus is still a
    // stop.
    all.erase (std::remove_if (all.begin(), all.end(),
                               [] (juce::Component* c) { return ! c->getWantsKeyboardFocus() || isHiddenBehindAnother (*c); }),
               all.end());
    return all;
}

juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parent)
{
    if (parent == nullptr)
        return nullptr;

    const auto all = focusTakersUnder (*parent);
    return all.empty() ? nullptr : all.front();
}

std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component* parent)
{
    if (parent == nullptr)
        return {};

    auto all = focusTakersUnder (*parent);
    // The page is dropped only here, so getDefaultComponent can still return it when it comes
    // first.
    all.erase (std::remove (all.begin(), all.end(), &page), all.end());
    return all;
}

juce::Component* ReadingOrderTraverser::neighbour (juce::Component* current, int step)
{
    if (current == nullptr)
        return nullptr;

    // Rebuilt on every step, so controls shown, hidden or moved since the last key are placed
    // where they now are.
    const auto stops = getAllComponents (current->findKeyboardFocusContainer());
    const auto at = std::find (stops.begin(), stops.end(), current);

    // From the page, or past either end, the framework goes round to the other end.
    if (at == stops.end())
        return nullptr;

    // With step -1 at index 0 the index is -1, and with step 1 at the last stop it equals the
    // size; both give null.
    const auto index = std::distance (stops.begin(), at) + step;
    return index >= 0 && index < static_cast<std::ptrdiff_t> (stops.size()) ? stops[static_cast<size_t> (index)] : nullptr;
}

juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current) { return neighbour (current, 1); }

juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current) { return neighbour (current, -1); }
} // namespace vestrel::ui
