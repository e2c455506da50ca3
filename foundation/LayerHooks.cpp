/*
 * Keeps the library's one set of hooks in a function-local static, built with empty hooks on first
 * use; SetLayerHooks replaces the whole set at once.
 */
#include "foundation/LayerHooks.h"

ZAN_NAMESPACE_BEGIN

namespace {

LayerHooks& Hooks() {
    static LayerHooks hooks;
    return hooks;
}

}  // namespace

const LayerHooks& TheLayerHooks() { return Hooks(); }

void SetLayerHooks(const LayerHooks& hooks) { Hooks() = hooks; }

ZAN_NAMESPACE_END
