/*
 * Makes the object programs create devices from, and the devices themselves. Direct3DCreate8
 * returns what an installed hook gives or else a Direct3D8, whose CreateDevice looks the type up
 * in the device table and lets CreateLive check the request and call the row's create function.
 * The display mode and the outcome of creation pass through the session, which lets a replay meet
 * the recorded answers. The free functions at the end reach the DeviceBase behind a device pointer
 * and turn away devices of another kind.
 */
#include "d3d8/D3D8.h"
#include "d3d8/D3D8Extras.h"
#include "d3d8/DeviceBase.h"
#include "d3d8/Devices.h"
#include "win/Session.h"

#include <cstdio>
#include <string>

namespace d3d8 {

namespace {

std::function<IDirect3D8*(UINT)> createHook;

class Direct3D8 final : public IDirect3D8 {
public:
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override {
        if (Adapter != D3DADAPTER_DEFAULT || !pMode) return D3DERR_INVALIDCALL;
        win::session::AnswerBytes(win::session::Tag::DisplayMode, pMode, sizeof *pMode,
                                  [pMode] { *pMode = detail::DesktopDisplayMode(); });
        return D3D_OK;
    }

    // A recorded session keeps whether the device was made; its replay makes the same one, or
    // answers the recorded refusal without trying.
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override {
        namespace session = win::session;
        const bool replay = session::CurrentMode() == session::Mode::Replay;
        HRESULT hr = D3D_OK;
        if (replay)
            hr = static_cast<HRESULT>(
                session::Answer(session::Tag::DeviceCreated, [] { return 0; }));
        // Only a replay can get here with a failure, as hr is still D3D_OK otherwise. CreateLive,
        // which clears the output pointer, is skipped, so it is cleared here.
        if (FAILED(hr)) {
            if (ppReturnedDeviceInterface) *ppReturnedDeviceInterface = nullptr;
            return hr;
        }
        const DeviceEntry* device = FindDevice(DeviceType);
        hr = CreateLive(Adapter, device, hFocusWindow, pPresentationParameters,
                        ppReturnedDeviceInterface);
        // The recording says the device was made, but it cannot be made here, so the recorded run
        // can't be followed any further.
        if (replay && FAILED(hr))
            session::ReplayCannotFollow(std::string("could not make the ") +
                                        (device ? device->label : "asked-for") + " device" +
                                        (device && device->window == WindowNeed::OpenGL
                                             ? " (it needs a display with OpenGL)"
                                             : ""));
        // Outside a replay the outcome is handed over after the attempt, refusals included, since
        // a replay needs it before it tries anything.
        if (!replay) session::Answer(session::Tag::DeviceCreated, [hr] { return hr; });
        // Success means CreateLive has refused a null device row and null parameters, so both can
        // be read here. The sizes are the completed ones it wrote back, not those the program
        // asked for.
        if (SUCCEEDED(hr))
            session::DeviceMade(
                device->name, device->exactPixels, pPresentationParameters->BackBufferWidth,
                pPresentationParameters->BackBufferHeight, pPresentationParameters->Windowed != 0);
        return hr;
    }

private:
    // The output pointer is cleared before the other checks, so a request refused by them leaves
    // the caller with null rather than a stale pointer.
    HRESULT CreateLive(UINT Adapter, const DeviceEntry* device, HWND hFocusWindow,
                       D3DPRESENT_PARAMETERS* pPresentationParameters,
                       IDirect3DDevice8** ppReturnedDeviceInterface) {
        if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
        *ppReturnedDeviceInterface = nullptr;
        if (!device || Adapter != D3DADAPTER_DEFAULT || !pPresentationParameters)
            return D3DERR_INVALIDCALL;
        if (!win::IsWindow(hFocusWindow)) return D3DERR_INVALIDCALL;
        // A device that nobody could see is refused, so that a program started without a display
        // by mistake ends through its own failure path instead of running unseen.
        if (win::DisplayMissing()) {
            // Static, so the message is printed once per process however many attempts are made;
            // each of them still fails.
            static bool said = false;
            if (!said) std::fprintf(stderr, "%s\n", win::NoDisplayMessage().c_str());
            said = true;
            return D3DERR_NOTAVAILABLE;
        }
        // Completion works on a copy that goes back to the caller only once the device exists, so
        // a failed attempt leaves the program's parameters unchanged for another try.
        D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
        HRESULT hr = detail::CompletePresentParams(pp, hFocusWindow);
        if (FAILED(hr)) return hr;
        // Must come before create, which expects a window already fit for OpenGL. The device
        // window counts if one is given, else the focus window.
        if (device->window == WindowNeed::OpenGL &&
            !win::EnsureOpenGLWindow(pp.hDeviceWindow ? pp.hDeviceWindow : hFocusWindow))
            return D3DERR_NOTAVAILABLE;
        hr = device->create(hFocusWindow, pp, ppReturnedDeviceInterface);
        if (FAILED(hr)) return hr;
        *pPresentationParameters = pp;
        return D3D_OK;
    }
};

// Gives null both for a null pointer and for a device not built on DeviceBase, such as one a
// hook's object may hand out. Callers must test the result.
detail::DeviceBase* Ours(IDirect3DDevice8* device) {
    return dynamic_cast<detail::DeviceBase*>(device);
}

} // namespace

IDirect3D8* RealDirect3DCreate8(UINT SDKVersion) {
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    return new Direct3D8;
}

// The hook gets the version unchecked. It can call RealDirect3DCreate8 to wrap the real object;
// calling this function instead would lead straight back into the hook.
IDirect3D8* Direct3DCreate8(UINT SDKVersion) {
    if (createHook) return createHook(SDKVersion);
    return RealDirect3DCreate8(SDKVersion);
}

// An empty function removes the hook, because Direct3DCreate8 tests for one. Objects handed out
// earlier are not affected.
void SetDirect3DCreate8Hook(std::function<IDirect3D8*(UINT)> hook) {
    createHook = std::move(hook);
}

// For a foreign device the error comes back with argb, width and height untouched.
HRESULT ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& argb, int& width,
                       int& height) {
    detail::DeviceBase* ours = Ours(device);
    if (!ours) return win::E_INVALIDARG;
    return ours->ReadBack(argb, width, height);
}

// Has no error code to give, so a foreign device simply counts 0 threads.
int DrawingThreads(IDirect3DDevice8* device) {
    detail::DeviceBase* ours = Ours(device);
    return ours ? ours->DrawingThreads() : 0;
}

HRESULT ForceDeviceState(IDirect3DDevice8* device, DeviceStateOverride state) {
    detail::DeviceBase* ours = Ours(device);
    if (!ours) return win::E_INVALIDARG;
    ours->ForceState(state);
    return D3D_OK;
}

HRESULT FailNextResets(IDirect3DDevice8* device, int count) {
    detail::DeviceBase* ours = Ours(device);
    if (!ours) return win::E_INVALIDARG;
    ours->FailResets(count);
    return D3D_OK;
}

} // namespace d3d8
