/// @file
/// The application object, forms and the mouse cursor.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "win/Windows.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vcl {

enum TCloseAction { caNone, caHide, caFree, caMinimize };

enum TShiftStateFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = uint8_t;

using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TKeyEvent = TEvent<TObject*, uint16_t&, TShiftState>;
using TIdleEvent = TEvent<TObject*, bool&>;
using TExceptionEvent = TEvent<TObject*, const std::string&>;

/// A form: a window with published component fields and handlers, made from its stored settings.
class TCustomForm : public TComponent {
    VCL_CLASS(TCustomForm)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    /// The window, created hidden on first use; its creation sends WM_CREATE through WindowProc.
    win::HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }

    /// The procedure that receives the window's messages. Hooks replace it and chain to the old
    /// one.
    win::TWndMethod WindowProc;
    /// Default message handling: key messages to OnKeyDown / OnKeyUp, WM_CLOSE to Close.
    virtual void WndProc(win::TMessage& message);

    void Show();
    void Hide();
    bool Visible() const { return visible_; }
    /// Asks OnClose; closing the main form ends the application.
    void Close();

    int32_t Left = 0, Top = 0;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void SetClientWidth(int32_t value);
    void SetClientHeight(int32_t value);
    /// A point in desktop pixels (Mouse.CursorPos) in the form's client pixels.
    win::TPoint ScreenToClient(win::TPoint point);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TColor Color = clBtnFace;
    TFont* Font = nullptr; ///< owned
    bool OldCreateOrder = false;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

    /// Reads the form's stored settings (when it has any) and then fires OnCreate.
    void AfterConstruction() override;

protected:
    /// The stored settings of this form class in text form, or empty. Forms made from a form
    /// description override it.
    virtual std::string FormDescription() const { return {}; }

private:
    void createHandle();

    win::HWND handle_ = nullptr;
    bool visible_ = false;
    int32_t width_ = 320, height_ = 240;
    int32_t clientWidth_ = 0, clientHeight_ = 0; ///< 0: not set, follows Width / Height
    std::string caption_;
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm)
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

class TApplication : public TComponent {
    VCL_CLASS(TApplication)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    /// Starts the event and timer subsystems.
    void Initialize();
    /// Creates a form; the first one becomes the main form. The reference is set before the
    /// form's stored settings are read and its OnCreate runs.
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!MainForm) MainForm = form;
        form->AfterConstruction();
    }
    /// The only loop: runs until Terminate. In a browser the page runs it, one Step per frame,
    /// and Run does not return (the caller's stack is unwound; static objects live on).
    void Run();
    /// One step of the loop: dispatches one pending message, or runs the idle handling.
    void HandleMessage();
    /// One pass that never waits: every pending message, then the idle handler once.
    void Step();
    /// Dispatches every pending message without idling.
    void ProcessMessages();
    /// Asked by an idle handler that leaves Done false but has nothing to do before a known
    /// moment (the frame timer between its ticks): after this idle pass the loop waits for the
    /// next message or until the performance counter reaches `Counter`, whichever comes first,
    /// instead of going round again at once. The earliest moment asked in a pass counts.
    void IdleUntil(int64_t Counter);
    /// The moment asked with IdleUntil in this idle pass, if any (read by tests).
    std::optional<int64_t> IdleUntilAsked() const { return idleUntil_; }
    void Terminate();
    bool Terminated() const { return terminated_; }
    /// Reports the exception being handled: OnException when assigned, else a message box
    /// captioned with the program's title, and standard error.
    void HandleException(TObject* Sender);
    /// The real path of the running executable.
    std::string ExeName() const;
    std::string Title() const;

    TCustomForm* MainForm = nullptr;
    TIdleEvent OnIdle;
    TExceptionEvent OnException;

    /// Back to the state of a fresh program (tests).
    void Reset();

private:
    void idle();
    bool terminated_ = false;
    std::optional<int64_t> idleUntil_;
};

extern TApplication* Application;

/// Hidden windows: message targets without a visible window, for components that need messages.
win::HWND AllocateHWnd(win::TWndMethod method);
void DeallocateHWnd(win::HWND wnd);

/// The global mouse cursor.
struct TMouse {
    win::TPoint CursorPos() const;
};
extern TMouse Mouse;

} // namespace vcl
