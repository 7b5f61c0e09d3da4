/// @file
/// A window-procedure hook: replaces a form's WindowProc and hands every message, together with the
/// procedure that was installed before, to a callback.
#pragma once

#include "win/Windows.h"

#include <functional>
#include <memory>

namespace vcl {
class TCustomForm;
}

/// A hook on a form's window procedure: sees every message before or after the form does.
class TWndProcControlClass {
public:
    /// The client's reaction to one message. Calling OldWndProc is the callback's business.
    using TWndProcCallback =
        std::function<void(win::TMessage& Message, const win::TWndMethod& OldWndProc)>;

    /// Saves AControl's WindowProc and installs the hook's own procedure in its place.
    TWndProcControlClass(vcl::TCustomForm* AControl, TWndProcCallback ACallback);
    /// Puts the saved procedure back, overwriting whatever is installed at that moment.
    ///
    /// Several hooks on one control must go in the reverse order of their creation.
    ~TWndProcControlClass();
    TWndProcControlClass(const TWndProcControlClass&) = delete;
    TWndProcControlClass& operator=(const TWndProcControlClass&) = delete;

    vcl::TCustomForm* Control() const { return FControl; } ///< The hooked form.
    /// The procedure installed before the hook.
    const win::TWndMethod& OldWndProc() const { return FState->OldWndProc; }

private:
    /// Shared with the installed procedure, so that a message being handled while the hook goes
    /// away (or a later hook still chaining to this one) never reaches a freed object.
    struct THookState {
        win::TWndMethod OldWndProc;
        TWndProcCallback Callback;
        bool Active = true;
    };
    static void WndProc(const std::shared_ptr<THookState>& State, win::TMessage& Message);

    vcl::TCustomForm* FControl; ///< link, not owned
    std::shared_ptr<THookState> FState;
};
