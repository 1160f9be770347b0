/*
 * Answers any sound name with a valid pointer and size 0.
 */
#include "session/FactorySounds.h"

namespace plexo {

EmbeddedSound PlaceholderFactorySound(const char* /*fileName*/)
{
    static const char nothing[1] = {};
    return { nothing, 0 };
}

} // namespace plexo
