// The program's message loop, which differs between the desktop and the browser.
#pragma once

namespace vcl {

class TApplication;

// Runs `app`'s loop until it is terminated. The desktop's loop (MessageLoop.cpp) waits for
// messages; the browser's (MessageLoopWeb.cpp) runs one step per animation frame and does not
// return.
void RunMessageLoop(TApplication& app);

} // namespace vcl
