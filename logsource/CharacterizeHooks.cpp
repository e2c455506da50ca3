#include "logsource/CharacterizeHooks.h"

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The listener of the engine's report run.
struct CharacterizeSlot {
    CharacterizeListener* listener = nullptr;
};

CharacterizeSlot& Slot() { return TheEngine().State<CharacterizeSlot>(); }

}  // namespace

CharacterizeListener* TheCharacterizeListener() { return Slot().listener; }

CharacterizeListener* SetCharacterizeListener(CharacterizeListener* listener) {
    CharacterizeSlot& slot = Slot();
    CharacterizeListener* previous = slot.listener;
    slot.listener = listener;
    return previous;
}

ZAN_NAMESPACE_END
