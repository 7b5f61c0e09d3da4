// Input devices in a recorded or replayed session (see win/Session.h): the answers of the devices'
// back end written to the recording, or given back from it without touching a real device.
#pragma once

#include "dinput8/DInput8Source.h"

#include <memory>

namespace dinput8::detail {

// The back end a DirectInput object of this run uses: `live` itself when nothing is recorded or
// replayed, `live` with its answers recorded, or the recording's answers alone.
std::shared_ptr<Backend> SessionBackend(std::shared_ptr<Backend> live);

} // namespace dinput8::detail
