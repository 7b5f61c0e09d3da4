/*
 * Handles messages one step at a time until the application is terminated.
 */
#include "vcl/MessageLoop.h"

#include "vcl/Forms.h"

namespace vcl {

void RunMessageLoop(TApplication& app) {
    while (!app.Terminated()) app.HandleMessage();
}

} // namespace vcl
