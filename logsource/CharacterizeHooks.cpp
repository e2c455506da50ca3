#include "logsource/CharacterizeHooks.h"

ZAN_NAMESPACE_BEGIN

namespace {
CharacterizeListener* gListener = nullptr;
}

CharacterizeListener* TheCharacterizeListener() { return gListener; }

CharacterizeListener* SetCharacterizeListener(CharacterizeListener* listener) {
    CharacterizeListener* previous = gListener;
    gListener = listener;
    return previous;
}

ZAN_NAMESPACE_END
