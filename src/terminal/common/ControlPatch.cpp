/*
 * Combines two sets of control changes key by key: a control named in both takes the other patch's
 * value for visibility, enablement, caption and check state alike.
 */
#include "ControlPatch.h"

namespace terminal {

void ControlPatch::merge(const ControlPatch &other)
{
    for (auto it = other.visible.cbegin(); it != other.visible.cend(); ++it)
        visible.insert(it.key(), it.value());
    for (auto it = other.enabled.cbegin(); it != other.enabled.cend(); ++it)
        enabled.insert(it.key(), it.value());
    for (auto it = other.captions.cbegin(); it != other.captions.cend(); ++it)
        captions.insert(it.key(), it.value());
    for (auto it = other.checked.cbegin(); it != other.checked.cend(); ++it)
        checked.insert(it.key(), it.value());
}

} // namespace terminal
