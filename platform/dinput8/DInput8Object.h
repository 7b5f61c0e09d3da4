// The DirectInput object: checks the creation arguments, lists a back end's devices and makes a
// device over each source the back end opens.
#pragma once

#include "dinput8/DInput8.h"
#include "dinput8/DInput8Source.h"

#include <memory>

namespace dinput8::detail {

// Checks the creation arguments and makes a DirectInput object over `backend`.
HRESULT CreateDirectInput(std::shared_ptr<Backend> backend, DWORD version, REFIID riid,
                          IDirectInput8** out, IUnknown* outer);

} // namespace dinput8::detail
