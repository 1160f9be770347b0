/*
 * Sets the worker so the newest waiting write replaces older ones and still runs at shutdown.
 */
#include "core/SerialWriter.h"

namespace plexo {

SerialWriter::SerialWriter(std::string threadName, int idleEnd)
    : worker({ std::move(threadName), idleEnd, /*replaceWaiting*/ true, /*dropWaitingAtEnd*/ false })
{
}

} // namespace plexo
