/*
 * Classifies a sound by its current clip count: 0 is empty, 1 single, 2 or more multiple.
 */
#include "game/audio/SoundObject.h"

namespace stampede {

SoundObject::soundObjectType SoundObject::ObjectType() {
    objectType = clip.empty()       ? soundObjectType::empty
                 : clip.size() == 1 ? soundObjectType::single
                                    : soundObjectType::multiple;
    return objectType;
}

} // namespace stampede
