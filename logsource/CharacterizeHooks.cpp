/*
 * Swaps the listener pointer held in the engine's CharacterizeSlot; the old one is read before
 * being overwritten.
 */
#include "logsource/CharacterizeHooks.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

CharacterizeListener* SetCharacterizeListener(CharacterizeListener* listener) {
    CharacterizeSlot& slot = TheEngine().State<CharacterizeSlot>();
    CharacterizeListener* previous = slot.listener;
    slot.listener = listener;
    return previous;
}

ZAN_NAMESPACE_END
