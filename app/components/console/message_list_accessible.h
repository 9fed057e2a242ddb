#pragma once
// What assistive technology reads of the message list: each card as a list item named by its
// module, time and content, with the card's own actions (pin, copy, full-screen view) as its
// actions, and the controls over the list after the cards.

namespace velmora {

// Called by the list before anything asks about it.
void installMessageListAccessible();

} // namespace velmora
