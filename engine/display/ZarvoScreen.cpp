/*
 * Creates the Direct3D 8 device for a form's window, keeps it usable after a loss, and passes
 * vertices through a screen-wide transform into one shared vertex buffer. Initialize chooses the
 * device type and SetupDevice makes the device, after which the owner's components that are screen
 * clients build their resources. Each frame runs between BeginScene and EndScene; BeginScene also
 * notices a lost device and has RestoreDevice reset it. Finalize undoes the setup, with clients
 * releasing their resources before the device goes.
 */
#include "display/ZarvoScreen.h"

#include "d3d8/D3D8Extras.h"
#include "d3d8/Devices.h"
#include "vcl/SysUtils.h"
#include "vcl/TypInfo.h"

#include "ZarvoVersion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

using namespace vcl;
using namespace d3d8;

const std::vector<std::string>& vcl::EnumTraits<TRenderMode>::Names() {
    static const std::vector<std::string> names{"rmHardware", "rmReference", "rmSoftware"};
    return names;
}

const std::vector<std::string>& vcl::EnumTraits<TPoolType>::Names() {
    static const std::vector<std::string> names{"plManaged", "plDefault"};
    return names;
}

const TClassInfo& TZarvoScreen::StaticClass() {
    // Default applies to the property named just before it. The colour channels and bpp are
    // registered with their setters, so values set through the property system also keep FColor in
    // step and bpp at 16 or 32.
    static const TClassInfo info = ClassBuilder<TZarvoScreen, TComponent>("TZarvoScreen")
                                       .Prop("Pool", &TZarvoScreen::Pool)
                                       .Default(TValue(int64_t(plDefault)))
                                       .Prop("ScaleX", &TZarvoScreen::ScaleX)
                                       .Prop("ScaleY", &TZarvoScreen::ScaleY)
                                       .Prop("CenterX", &TZarvoScreen::CenterX)
                                       .Prop("CenterY", &TZarvoScreen::CenterY)
                                       .Prop("OffsetX", &TZarvoScreen::OffsetX)
                                       .Prop("OffsetY", &TZarvoScreen::OffsetY)
                                       .Prop("Rotation", &TZarvoScreen::Rotation)
                                       .Default(0.0) // a float property at 0 is not stored
                                       .Prop("Red", &TZarvoScreen::Red, &TZarvoScreen::SetRed)
                                       .Prop("Green", &TZarvoScreen::Green, &TZarvoScreen::SetGreen)
                                       .Prop("Blue", &TZarvoScreen::Blue, &TZarvoScreen::SetBlue)
                                       .Prop("Alpha", &TZarvoScreen::Alpha, &TZarvoScreen::SetAlpha)
                                       .Prop("ShowMouseCursor", &TZarvoScreen::ShowMouseCursor)
                                       .Default(true)
                                       .Prop("RenderMode", &TZarvoScreen::RenderMode)
                                       .Default(TValue(int64_t(rmHardware)))
                                       .Prop("Width", &TZarvoScreen::Width)
                                       .Prop("Height", &TZarvoScreen::Height)
                                       .Prop("bpp", &TZarvoScreen::bpp, &TZarvoScreen::Setbpp)
                                       .Default(16)
                                       .Prop("ZBuffer", &TZarvoScreen::ZBuffer)
                                       .Default(true)
                                       .Prop("FullScreen", &TZarvoScreen::FullScreen)
                                       .Default(false)
                                       .Prop("VSYNC", &TZarvoScreen::VSYNC)
                                       .Default(false)
                                       .Prop("BackBufferAccess", &TZarvoScreen::BackBufferAccess)
                                       .Default(true)
                                       .Prop("BBCount", &TZarvoScreen::BBCount)
                                       .Default(1)
                                       .Event("OnCreate", &TZarvoScreen::OnCreate)
                                       .Event("OnDestroy", &TZarvoScreen::OnDestroy)
                                       .Event("OnInit", &TZarvoScreen::OnInit)
                                       .Event("OnUnInit", &TZarvoScreen::OnUnInit)
                                       .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoScreen)

const int32_t TZarvoScreen::StandardModes[7][2] = {{800, 600}, {640, 400}, {640, 480},  {1024, 768},
                                                   {320, 200}, {320, 240}, {1280, 1024}};

// The first field tells a state of texture stage 0 (true) from a render state (false). One table
// serves the defaults, the saving and the restoring, and FSavedStates uses the same index, so a
// state added here takes part in all three. A state set elsewhere but absent here does not survive
// a device reset.
const TZarvoScreen::TDeviceState TZarvoScreen::DeviceStates[SavedStateCount] = {
    {false, D3DRS_LIGHTING, FALSE},
    {false, D3DRS_LASTPIXEL, TRUE},
    {false, D3DRS_CULLMODE, D3DCULL_NONE},
    {false, D3DRS_ZENABLE, D3DZB_TRUE},
    {false, D3DRS_ALPHABLENDENABLE, TRUE},
    {false, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {false, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {false, D3DRS_DITHERENABLE, FALSE},
    {true, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {true, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {true, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {true, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {true, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {true, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {true, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    // Point sampling for minification too: every quad maps texels 1:1 or larger, and point
    // sampling keeps the colour-keyed edges crisp.
    {true, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {false, D3DRS_FILLMODE, D3DFILL_SOLID},
};

uint32_t ColorToARGB(uint32_t Value) {
    // A value above 0xFFFFFF has some alpha and is taken as ARGB already. Anything else is read as
    // blue-green-red and made opaque: 0x0000FF becomes 0xFFFF0000. An ARGB value with alpha 0
    // therefore cannot be passed through here.
    if (Value > 0xFFFFFF) return Value;
    const uint32_t r = Value & 0xFF, g = (Value >> 8) & 0xFF, b = (Value >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

uint32_t ColorAlphaToARGB(TColor Color, uint8_t Alpha) {
    // ColorToRGB turns system colours into real ones before the channels are split. Red is the low
    // byte of the result, so 0xFF0000 with alpha 128 gives 0x800000FF, a half-transparent blue.
    const auto rgb = static_cast<uint32_t>(ColorToRGB(Color));
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return (uint32_t(Alpha) << 24) | (r << 16) | (g << 8) | b;
}

uint32_t RGBAToARGB(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    // Each channel is widened before its shift; as a plain int, an alpha of 128 or more shifted by
    // 24 would run into the sign bit.
    return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}

namespace {

const char* const kNoDirect3D =
    "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX "
    "is correctly installed on your\nsystem.  Also make sure that this program\nwas compiled "
    "with header files that match\nthe installed DirectX DLLs.";
const char* const kNoDevice = "Could not find any compatible Direct3D\ndevices.";
constexpr HRESULT kErrNoDirect3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT kErrNoDevice = static_cast<HRESULT>(0x08200003u);

// The factors by which the drawn pixel and the pixel already on the target are multiplied before
// they are added.
struct BlendPair {
    uint32_t src, dest;
};

// Indexed by the blend mode number that quads carry, so the order of the rows must stay. Row 0 is
// ordinary alpha blending and also stands in for numbers outside the table. With row 2, a source
// of alpha 128 adds about half its colour to an unchanged background.
constexpr BlendPair kBlendModes[14] = {
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_ONE, D3DBLEND_ONE},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR},
    {D3DBLEND_SRCCOLOR, D3DBLEND_ONE},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
    {D3DBLEND_ZERO, D3DBLEND_SRCALPHA},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
    {D3DBLEND_SRCCOLOR, D3DBLEND_SRCCOLOR},
    {D3DBLEND_DESTCOLOR, D3DBLEND_DESTCOLOR},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_INVSRCCOLOR},
    {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVDESTCOLOR},
};

// One line at the first device a process makes: which device (and the threads it draws with),
// its size and mode.
void ReportDevice(const DeviceEntry& device, IDirect3DDevice8* made,
                  const D3DPRESENT_PARAMETERS& pp) {
    // The flag belongs to the process, not to a screen, so a second screen or a later device
    // prints nothing.
    static bool reported = false;
    if (reported) return;
    reported = true;
    const int threads = DrawingThreads(made);
    const std::string drawing = threads == 1 ? ", drawing on 1 thread"
                                : threads > 1
                                    ? ", drawing on " + std::to_string(threads) + " threads"
                                    : "";
    std::printf("zarvo %s: %s device, %u x %u, %s%s\n", ZARVO_VERSION_STRING, device.label,
                pp.BackBufferWidth, pp.BackBufferHeight, pp.Windowed ? "windowed" : "full screen",
                drawing.c_str());
    // Flushed at once, so the line is not held back in a buffer when the output goes to a pipe or
    // file.
    std::fflush(stdout);
}

} // namespace

TZarvoScreen::TZarvoScreen(TComponent* AOwner) : TComponent(AOwner) {
    // This SysUtils setting is shared by the whole program: decimal numbers use a point whatever
    // the system's locale.
    DecimalSeparator = '.';
    ScaleX = 1.0f;
    ScaleY = 1.0f;
    OffsetX = 0;
    OffsetY = 0;
    Rotation = 0;
    FRed = FGreen = FBlue = FAlpha = 255;
    FColor = 0xFFFFFFFF;
    RenderMode = rmHardware;
    FOwner = AOwner;
    // The owner has to be a form, because its window handle is what the device draws into. A null
    // owner or another kind of component ends in the exception.
    auto* form = dynamic_cast<TCustomForm*>(AOwner);
    if (!form) throw EInvalidCast("Invalid class typecast");
    FWindowHandle = form->Handle();
    Initialized = false;
    DeviceReady = false;
    ZBuffer = true;
    FullScreen = false;
    Width = 800;
    Height = 600;
    CenterX = 0;
    CenterY = 0;
    Fbpp = 16;
    ShowMouseCursor = true;
    // Attach takes over the reference that Direct3DCreate8 returns, without adding another.
    FD3D.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    if (!FD3D) {
        ShowError(1, kErrNoDirect3D);
        return;
    }
    // A straight ramp, each entry being its index times 256: entry 128 is 32768 and entry 255 is
    // 65280. NotifyDeviceInit sends it to the device.
    for (int i = 0; i < 256; ++i)
        FGammaRamp.red[i] = FGammaRamp.green[i] = FGammaRamp.blue[i] = static_cast<WORD>(i << 8);
    if (OnCreate) OnCreate(this);
}

TZarvoScreen::~TZarvoScreen() {
    win::ShowCursor(TRUE);
    // The clients and the device are gone before OnDestroy runs, so its handler must not use them.
    // The window then returns to the rectangle that Initialize noted.
    Finalize();
    if (OnDestroy) OnDestroy(this);
    win::SetWindowPos(FWindowHandle, nullptr, FWindowRect.Left, FWindowRect.Top,
                      FWindowRect.Right - FWindowRect.Left, FWindowRect.Bottom - FWindowRect.Top,
                      win::SWP_SHOWWINDOW);
}

void TZarvoScreen::SetComponent(uint8_t& Component, uint8_t Value) {
    // Component refers to one of the four channel fields, and FColor is rebuilt from all of them.
    // Setting red to 128 on a white screen colour gives 0xFF80FFFF.
    Component = Value;
    FColor = RGBAToARGB(FRed, FGreen, FBlue, FAlpha);
}
void TZarvoScreen::SetRed(uint8_t Value) {
    SetComponent(FRed, Value);
}
void TZarvoScreen::SetGreen(uint8_t Value) {
    SetComponent(FGreen, Value);
}
void TZarvoScreen::SetBlue(uint8_t Value) {
    SetComponent(FBlue, Value);
}
void TZarvoScreen::SetAlpha(uint8_t Value) {
    SetComponent(FAlpha, Value);
}

void TZarvoScreen::SetColor(uint32_t Value) {
    // The counterpart of SetComponent: here the channels follow FColor. The casts keep the low
    // eight bits, so 0x80FF4000 splits into alpha 128, red 255, green 64 and blue 0.
    FColor = Value;
    FRed = static_cast<uint8_t>(Value >> 16);
    FGreen = static_cast<uint8_t>(Value >> 8);
    FBlue = static_cast<uint8_t>(Value);
    FAlpha = static_cast<uint8_t>(Value >> 24);
}

void TZarvoScreen::Setbpp(int32_t Value) {
    // Any value but 32 becomes 16, even 24, so FillFullScreenBackBuffer has just two formats to
    // choose from.
    Fbpp = Value == 32 ? 32 : 16;
}

void TZarvoScreen::ShowError(int32_t Kind, HRESULT Code) {
    // The cursor may be hidden at this point and is needed to answer the box. Which button is
    // pressed makes no difference.
    win::ShowCursor(TRUE);
    win::MessageBoxA(nullptr, Code == kErrNoDirect3D ? kNoDirect3D : kNoDevice, "Error",
                     win::MB_OKCANCEL);
    // Kind 1 is fatal: ExitProcess does not return, and no destructors of objects on the stack
    // run. Other kinds return to the caller.
    if (Kind == 1) {
        win::MessageBoxA(nullptr, "This application will now exit.", "Error", win::MB_OKCANCEL);
        win::ExitProcess(1);
    }
}

void TZarvoScreen::Initialize() {
    if (!FD3D) {
        ShowError(1, kErrNoDirect3D);
        return;
    }
    // Noted before the device exists, since going full screen can change the window; the
    // destructor restores this rectangle.
    win::GetWindowRect(FWindowHandle, FWindowRect);
    // Choices made for this run (the program's options, ZARVO_DEVICE and ZARVO_WINDOWED, a
    // replayed recording's) go over the stored settings.
    const DisplayChoice choice = ChosenDisplay();
    if (choice.windowed) FullScreen = !*choice.windowed;
    if (choice.device && choice.device->type == D3DDEVTYPE_REF) RenderMode = rmReference;
    if (choice.device && choice.device->type == D3DDEVTYPE_HAL) RenderMode = rmHardware;
    // A device chosen for the run wins. Otherwise only rmReference asks for the reference device,
    // while rmHardware and rmSoftware both ask for HAL.
    FDeviceType = choice.device               ? choice.device->type
                  : RenderMode == rmReference ? D3DDEVTYPE_REF
                                              : D3DDEVTYPE_HAL;
    if (SetupDevice() == 0) ReportDevice(*FindDevice(FDeviceType), FDevice.Get(), FPresentParams);
    win::ShowCursor(ShowMouseCursor ? TRUE : FALSE);
    Initialized = true;
}

bool TZarvoScreen::IsStandardMode() const {
    for (const auto& m : StandardModes)
        if (m[0] == Width && m[1] == Height) return true;
    return false;
}

// Shared by SetupDevice and RestoreDevice, so a change to FullScreen, the size, VSYNC or
// BackBufferAccess takes effect at the next creation or reset. The swap effect, window and depth
// settings are not touched here and stay as SetupDevice filled them.
void TZarvoScreen::FillModeParams() {
    FPresentParams.Windowed = FullScreen ? FALSE : static_cast<BOOL>(-1);
    FPresentParams.Flags = BackBufferAccess ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    if (FullScreen)
        FillFullScreenBackBuffer();
    else
        FillWindowedBackBuffer();
}

// The window's size and the desktop's format; the count stays as it was (0 from creation).
void TZarvoScreen::FillWindowedBackBuffer() {
    FPresentParams.BackBufferWidth = static_cast<UINT>(Width);
    FPresentParams.BackBufferHeight = static_cast<UINT>(Height);
    D3DDISPLAYMODE mode{};
    FD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    // A windowed back buffer in Direct3D 8 has to match the desktop's format, so bpp plays no part
    // here.
    FPresentParams.BackBufferFormat = mode.Format;
    // Windowed mode accepts only the default interval and rate, so VSYNC has no effect here. Both
    // are written each time because an earlier full-screen setup may have left other values.
    FPresentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    FPresentParams.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
}

void TZarvoScreen::FillFullScreenBackBuffer() {
    // Full screen takes only the sizes in StandardModes. Asking for 1280 x 720 beeps and gives an
    // 800 x 600 back buffer, while Width and Height keep the requested values.
    if (IsStandardMode()) {
        FPresentParams.BackBufferWidth = static_cast<UINT>(Width);
        FPresentParams.BackBufferHeight = static_cast<UINT>(Height);
    } else {
        win::MessageBeep(0);
        FPresentParams.BackBufferWidth = 800;
        FPresentParams.BackBufferHeight = 600;
    }
    FPresentParams.BackBufferFormat = Fbpp == 16 ? D3DFMT_R5G6B5 : D3DFMT_A8R8G8B8;
    // The property itself is raised, so a count of 0 reads as 1 afterwards.
    if (BBCount < 1) BBCount = 1;
    FPresentParams.BackBufferCount = static_cast<UINT>(BBCount);
    FPresentParams.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    FPresentParams.FullScreen_PresentationInterval =
        VSYNC ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Makes the device and everything that hangs on it; 0 means success and 1 failure. The buffer and
// default states come first, then the clients, and OnInit last, so its handler finds the clients
// already set up.
int32_t TZarvoScreen::SetupDevice() {
    FDevice = nullptr;
    // Zeroing also sets the back buffer count to 0, which windowed mode leaves alone.
    std::memset(&FPresentParams, 0, sizeof FPresentParams);
    FillModeParams();
    FPresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    FPresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    FPresentParams.hDeviceWindow = FWindowHandle;
    FPresentParams.EnableAutoDepthStencil = ZBuffer ? static_cast<BOOL>(-1) : FALSE;
    FPresentParams.AutoDepthStencilFormat = D3DFMT_D16;

    HRESULT hr = FD3D->CreateDevice(D3DADAPTER_DEFAULT, FDeviceType, FWindowHandle,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &FPresentParams,
                                    FDevice.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        // Only a hardware device in rmHardware mode gets a second try, with the same parameters.
        // RenderMode stays rmSoftware afterwards; a reference device that fails goes straight to
        // the error.
        if (FDeviceType == D3DDEVTYPE_HAL && RenderMode == rmHardware) {
            RenderMode = rmSoftware;
            hr = FD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, FWindowHandle,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &FPresentParams,
                                    FDevice.ReleaseAndGetAddressOf());
        }
        if (FAILED(hr)) {
            FD3D = nullptr;
            ShowError(1, kErrNoDevice);
            return 1;
        }
    }
    std::memset(&FDeviceCaps, 0, sizeof FDeviceCaps);
    if (FAILED(FDevice->GetDeviceCaps(&FDeviceCaps))) {
        FDevice = nullptr;
        FD3D = nullptr;
        return 1;
    }
    // BeginScene opens a scene only when both flags are set.
    Initialized = true;
    DeviceReady = true;
    SetDefaultRenderStates(FDevice.Get());
    CreateVertexBuffer();
    // In Direct3D 8 a vertex format code given as the vertex shader selects fixed-function
    // processing of vertices in that layout.
    FDevice->SetVertexShader(FVF_SCREENVERTEX);
    FDevice->SetStreamSource(0, FVertexBuffer.Get(), sizeof(TScreenVertex));
    NotifyDeviceInit();
    if (OnInit) OnInit(this);
    return 0;
}

void TZarvoScreen::CreateVertexBuffer() {
    const UINT length = VertexBufferVertices * sizeof(TScreenVertex);
    // A buffer in the default pool is lost with the device and must be released before Reset.
    // Direct3D does not allow dynamic usage in the managed pool, so the flag is left out there.
    if (Pool == plDefault) {
        FDevice->CreateVertexBuffer(length, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX,
                                    D3DPOOL_DEFAULT, FVertexBuffer.ReleaseAndGetAddressOf());
    } else {
        FDevice->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX, D3DPOOL_MANAGED,
                                    FVertexBuffer.ReleaseAndGetAddressOf());
    }
}

void TZarvoScreen::SetDefaultRenderStates(IDirect3DDevice8* Device) {
    // The same State number means different things in the two enumerations, so Stage decides both
    // the cast and the call.
    for (const TDeviceState& s : DeviceStates) {
        if (s.Stage)
            Device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(s.State), s.Default);
        else
            Device->SetRenderState(D3DRENDERSTATETYPE(s.State), s.Default);
    }
}

void TZarvoScreen::Clear(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha) {
    if (!FDevice) return;
    // Clearing depth without a depth buffer makes the whole call fail, hence the choice of flags.
    // Depth 1 is the farthest value, so quads at depth 0 lie in front of it.
    FDevice->Clear(0, nullptr, ZBuffer ? (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) : D3DCLEAR_TARGET,
                   RGBAToARGB(Red, Green, Blue, Alpha), 1.0f, 0);
}

void TZarvoScreen::BeginScene() {
    if (!FDevice) return;
    const HRESULT hr = FDevice->TestCooperativeLevel();
    // While the device is lost and cannot be reset yet, the frame is just skipped. Once it reports
    // that it can be reset, RestoreDevice runs, but this frame is skipped too and drawing resumes
    // with the next BeginScene. InScene stays false in both cases, which turns the matching
    // EndScene into a no-op.
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICENOTRESET) {
            if (!FullScreen) {
                D3DDISPLAYMODE mode{};
                FD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
                FPresentParams.BackBufferFormat = mode.Format;
            }
            RestoreDevice();
        }
        return;
    }
    if (DeviceReady && Initialized) {
        FDevice->BeginScene();
        InScene = true;
    }
}

void TZarvoScreen::EndScene() {
    // Nothing is presented unless BeginScene really opened a scene, so calling this after a
    // skipped frame does no harm.
    if (!InScene) return;
    InScene = false;
    FDevice->EndScene();
    FDevice->Present(nullptr, nullptr, FWindowHandle, nullptr);
}

// Reads the device's current values in table order. It has to run before Reset, which puts the
// states back to Direct3D's own defaults.
void TZarvoScreen::SaveRenderStates() {
    for (int i = 0; i < SavedStateCount; ++i) {
        const TDeviceState& s = DeviceStates[i];
        DWORD v = 0;
        if (s.Stage)
            FDevice->GetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(s.State), &v);
        else
            FDevice->GetRenderState(D3DRENDERSTATETYPE(s.State), &v);
        FSavedStates[i] = v;
    }
}

// Writes back what SaveRenderStates read. This includes the blend factors, which must match
// FBlendMode because SetBlendMode skips a mode it believes is already set.
void TZarvoScreen::RestoreRenderStates() {
    for (int i = 0; i < SavedStateCount; ++i) {
        const TDeviceState& s = DeviceStates[i];
        if (s.Stage)
            FDevice->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(s.State), FSavedStates[i]);
        else
            FDevice->SetRenderState(D3DRENDERSTATETYPE(s.State), FSavedStates[i]);
    }
}

// Resets the device in place after a loss. Reset fails while resources in the default pool are
// still alive, so the clients, the vertex buffer and the OnUnInit handler let go first, and the
// bound texture is taken off the device.
HRESULT TZarvoScreen::RestoreDevice() {
    if (!FDevice) return 1;
    SaveRenderStates();
    NotifyDeviceUninit();
    FVertexBuffer = nullptr;
    if (OnUnInit) OnUnInit(this);
    FDevice->SetTexture(0, nullptr);

    FillModeParams();
    const HRESULT hr = FDevice->Reset(&FPresentParams);
    // On failure the clients stay released and there is no vertex buffer, so SubmitVertices copies
    // nothing in the meantime.
    if (FAILED(hr)) return hr;
    win::ShowCursor(ShowMouseCursor ? TRUE : FALSE);
    CreateVertexBuffer();
    // The states are back before the clients and OnInit run, so anything they set is not
    // overwritten. Stream and vertex format need no restoring, as SubmitVertices binds them for
    // every batch.
    RestoreRenderStates();
    NotifyDeviceInit();
    if (OnInit) OnInit(this);
    return 0;
}

// Calls the owner's screen clients in two passes over the full component list. All clients of the
// first walk are therefore done before any of the second, wherever they stand in the list: a font
// at index 0 still waits for an image list at index 5. A client whose walk is neither of the two
// is left out, and components that are not clients fail the cast.
template <class Walk, class Call> void TZarvoScreen::WalkClients(Walk walkOf, Call call) {
    if (!FOwner) return;
    for (const TScreenClient::TWalk walk : {TScreenClient::wkFirst, TScreenClient::wkSecond})
        for (int i = 0; i < FOwner->ComponentCount(); ++i)
            if (auto* client = dynamic_cast<TScreenClient*>(FOwner->Components(i)))
                if (walkOf(*client) == walk) call(*client);
}

// Image lists build their textures in the first walk, fonts and input set up in the second.
void TZarvoScreen::NotifyDeviceInit() {
    // Creation and reset both come through here, so the device gets the gamma ramp again each
    // time, before any client is called.
    if (FDevice) {
        FDevice->SetTexture(0, nullptr);
        FDevice->SetGammaRamp(D3DSGR_NO_CALIBRATION, &FGammaRamp);
    }
    WalkClients([](const TScreenClient& c) { return c.DeviceInitWalk(); },
                [](TScreenClient& c) { c.ScreenDeviceInit(); });
}

// Fonts let go in the first walk, image lists in the second; input is not visited.
void TZarvoScreen::NotifyDeviceUninit() {
    // With the texture unbound, the device holds no reference to one that a client is about to
    // release.
    if (FDevice) FDevice->SetTexture(0, nullptr);
    WalkClients([](const TScreenClient& c) { return c.DeviceUninitWalk(); },
                [](TScreenClient& c) { c.ScreenDeviceUninit(); });
}

void TZarvoScreen::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only insertion matters here: a client gets its link to this screen when it is added, and
    // other components are ignored.
    if (Operation != opInsert) return;
    if (auto* client = dynamic_cast<TScreenClient*>(AComponent)) client->AttachScreen(this);
}

// The flags drop first, so no new scene can start. Clients and OnUnInit run while the device still
// exists, then buffer, device and Direct3D go in that order. A second call stops at the missing
// device, so nobody is told twice and the destructor can follow an explicit call. As the Direct3D
// object is gone afterwards, a later Initialize ends in the fatal error.
void TZarvoScreen::Finalize() {
    DeviceReady = false;
    Initialized = false;
    if (!FDevice) return;
    NotifyDeviceUninit();
    if (OnUnInit) OnUnInit(this);
    FVertexBuffer = nullptr;
    FDevice = nullptr;
    FD3D = nullptr;
}

void TZarvoScreen::SetBlendMode(int32_t Mode) {
    // The value -1 means keep the current mode. Skipping a repeated mode saves two device calls
    // for each quad loaded.
    if (Mode == -1 || Mode == FBlendMode) return;
    const BlendPair p =
        Mode >= 0 && Mode < int(std::size(kBlendModes)) ? kBlendModes[Mode] : kBlendModes[0];
    if (FDevice) {
        FDevice->SetRenderState(D3DRS_SRCBLEND, p.src);
        FDevice->SetRenderState(D3DRS_DESTBLEND, p.dest);
    }
    // The requested number is kept, even one outside the table: after mode 20, which uses row 0, a
    // request for mode 0 still goes to the device.
    FBlendMode = Mode;
}

void TZarvoScreen::TransformVertices(TScreenVertex* Vertices, int32_t Count) const {
    // The angle is rounded to a float before the sine and cosine, as in the renderer's own
    // rotation, so equal angles give equal factors.
    const float rad = static_cast<float>(static_cast<vcl::Extended>(Rotation) *
                                         (std::numbers::pi_v<vcl::Extended> / 180));
    const vcl::Extended c = std::cos(static_cast<vcl::Extended>(rad)),
                        s = std::sin(static_cast<vcl::Extended>(rad));
    const auto sx = static_cast<vcl::Extended>(ScaleX), sy = static_cast<vcl::Extended>(ScaleY);
    // Scaling comes before the turn, both about the centre, and the offset is added last and is
    // not scaled. With no rotation, ScaleX 2, CenterX 400 and OffsetX 10, an X of 500 becomes 10 +
    // 400 + 2 * 100 = 610.
    const float sxc = static_cast<float>(sx * c), sxs = static_cast<float>(sx * s);
    const float syc = static_cast<float>(sy * c), nsys = static_cast<float>(-sy * s);
    const auto cx = static_cast<float>(CenterX), cy = static_cast<float>(CenterY);
    const auto ox = static_cast<float>(OffsetX), oy = static_cast<float>(OffsetY);
    const uint32_t sc = FColor;
    for (int32_t i = 0; i < Count; ++i) {
        TScreenVertex& v = Vertices[i];
        uint32_t out = 0;
        // Multiplies each channel of the vertex colour, alpha included, by the same channel of the
        // screen colour. The shift divides by 256, not 255, so 255 times 255 gives 254: white on a
        // white screen colour becomes 0xFEFEFEFE.
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t a = (v.Color >> shift) & 0xFF, b = (sc >> shift) & 0xFF;
            out |= ((a * b) >> 8) << shift;
        }
        v.Color = out;
        // Both differences are taken before X changes, because the new Y depends on the old X.
        const float dx = v.X - cx, dy = v.Y - cy;
        v.X = ox + cx + sxc * dx + nsys * dy;
        v.Y = oy + cy + sxs * dx + syc * dy;
    }
}

void TZarvoScreen::SubmitVertices(TScreenVertex* Vertices, int32_t Count) {
    // The caller's array is changed, even when there is no device. Submitting the same vertices
    // twice transforms them and darkens their colours twice.
    TransformVertices(Vertices, Count);
    if (!FDevice) return;
    FDevice->SetVertexShader(FVF_SCREENVERTEX);
    // A batch must fit the buffer whole; it is not split.
    if (!FVertexBuffer || Count <= 0 || Count > VertexBufferVertices) return;
    BYTE* dst = nullptr;
    // Each vertex takes 28 bytes, so a quad copies 112. Every batch is written from the start of
    // the buffer, and callers draw from vertex 0.
    const UINT bytes = static_cast<UINT>(Count) * sizeof(TScreenVertex);
    if (FAILED(FVertexBuffer->Lock(0, bytes, &dst, D3DLOCK_DISCARD)) || !dst) return;
    std::memcpy(dst, Vertices, bytes);
    FVertexBuffer->Unlock();
    // Binding for each batch also picks up the new buffer that RestoreDevice creates.
    FDevice->SetStreamSource(0, FVertexBuffer.Get(), sizeof(TScreenVertex));
}
