/// @file
/// The screen component: the display device of its form's window, the frame cycle, device-loss
/// recovery, the screen-wide transform and colour, and quad submission. Colour helpers too.
#pragma once

#include "d3d8/D3D8.h"
#include "display/ZarvoQuad.h"
#include "display/ZarvoScreenClient.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

#include <cstdint>

enum TRenderMode { rmHardware, rmReference, rmSoftware };
enum TPoolType { plManaged, plDefault };

template <> struct vcl::EnumTraits<TRenderMode> { static const std::vector<std::string>& Names(); };
template <> struct vcl::EnumTraits<TPoolType> { static const std::vector<std::string>& Names(); };

/// 0x00BBGGRR values become opaque 0xFFRRGGBB; values above 0xFFFFFF are taken as ARGB already.
uint32_t ColorToARGB(uint32_t Value);
/// The colour resolved with ColorToRGB, with Alpha in the top byte.
uint32_t ColorAlphaToARGB(vcl::TColor Color, uint8_t Alpha);
/// A in bits 31-24, R 23-16, G 15-8, B 7-0.
uint32_t RGBAToARGB(uint8_t R, uint8_t G, uint8_t B, uint8_t A);

/// The display of its form's window: the device (OpenGL or the reference rasteriser), the frame
/// (Clear, BeginScene, draw, EndScene), recovery of a lost device, and a transform and colour
/// applied to everything drawn. Image lists and bitmap fonts on the same form attach themselves
/// to it and are told when the device comes (device-init pass) and goes (device-uninit pass).
class TZarvoScreen : public vcl::TComponent {
    VCL_CLASS(TZarvoScreen)
public:
    explicit TZarvoScreen(vcl::TComponent* AOwner);
    ~TZarvoScreen() override;

    /// Creates the device and runs the device-init pass; a fatal failure ends the process.
    /// The run's display choice (d3d8::ChosenDisplay: the program's options, ZARVO_DEVICE and
    /// ZARVO_WINDOWED, a replayed recording) goes over RenderMode and FullScreen.
    void Initialize();
    /// The device-uninit pass, OnUnInit, and the device released for good.
    void Finalize();
    /// A device exists; frames may be drawn (a lost device keeps the screen active).
    bool Active() const { return Initialized && DeviceReady; }

    /// Clears the whole back buffer (and the depth buffer with ZBuffer).
    void Clear(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha);
    /// Begins a scene, or, while the device is lost, skips the frame and restores the device
    /// when it can be reset (device-uninit pass, reset, device-init pass, OnInit).
    void BeginScene();
    /// Ends the scene and presents it; nothing when no scene was begun.
    void EndScene();

    /// Source and destination blend factors by mode: 0 alpha blending, 1 additive, 2 additive
    /// by alpha, 3-13 the other combinations; -1 and the current mode change nothing.
    void SetBlendMode(int32_t Mode);
    int32_t BlendMode() const { return FBlendMode; }
    /// Transforms and colours the vertices in place, uploads them and binds the buffer; the
    /// caller draws from vertex 0. Skipped when the vertex buffer is absent or cannot be locked.
    void SubmitVertices(TScreenVertex* Vertices, int32_t Count);
    /// The screen transform and colour, applied in place.
    void TransformVertices(TScreenVertex* Vertices, int32_t Count) const;

    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    /// @name Published settings
    ///@{
    /// Memory pool of the shared vertex buffer.
    TPoolType Pool = plManaged;
    /// The screen transform: every vertex is scaled about (CenterX, CenterY), turned by Rotation
    /// degrees and moved by (OffsetX, OffsetY).
    float ScaleX = 1, ScaleY = 1;
    int32_t CenterX = 0, CenterY = 0;
    int32_t OffsetX = 0, OffsetY = 0;
    float Rotation = 0;
    /// The screen colour, multiplied into every vertex colour.
    uint8_t Red() const { return FRed; }
    uint8_t Green() const { return FGreen; }
    uint8_t Blue() const { return FBlue; }
    uint8_t Alpha() const { return FAlpha; }
    void SetRed(uint8_t Value);
    void SetGreen(uint8_t Value);
    void SetBlue(uint8_t Value);
    void SetAlpha(uint8_t Value);
    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t Value);
    /// The system cursor shows over the window.
    bool ShowMouseCursor = true;
    /// rmReference: the software rasteriser; rmHardware and rmSoftware: OpenGL. A device chosen
    /// for the run (see Initialize) goes over it; the null device leaves it as stored.
    TRenderMode RenderMode = rmHardware;
    /// The back buffer's size; full screen only 800 x 600, 640 x 400, 640 x 480, 1024 x 768,
    /// 320 x 200, 320 x 240 and 1280 x 1024 are taken (others give 800 x 600 and a beep).
    int32_t Width = 800, Height = 600;
    /// Full-screen colour depth: 32, or 16 for any other value.
    int32_t bpp() const { return Fbpp; }
    void Setbpp(int32_t Value);
    /// A 16-bit depth buffer, cleared by Clear.
    bool ZBuffer = true;
    /// The window covers the desktop and the back buffer is scaled to it; else a window of the
    /// back buffer's size.
    bool FullScreen = false;
    bool VSYNC = false;
    bool BackBufferAccess = false;
    int32_t BBCount = 0;
    ///@}

    vcl::TNotifyEvent OnCreate;
    vcl::TNotifyEvent OnDestroy;
    /// After the device was made and after every restore: make device resources here.
    vcl::TNotifyEvent OnInit;
    /// Before the device is reset or released.
    vcl::TNotifyEvent OnUnInit;

    d3d8::IDirect3DDevice8* Device() const { return FDevice.Get(); }
    d3d8::IDirect3D8* D3D() const { return FD3D.Get(); }
    d3d8::IDirect3DVertexBuffer8* VertexBuffer() const { return FVertexBuffer.Get(); }
    const d3d8::D3DPRESENT_PARAMETERS& PresentParams() const { return FPresentParams; }
    const win::TRect& WindowRect() const { return FWindowRect; }
    win::HWND WindowHandle() const { return FWindowHandle; }

    /// State of the frame cycle (read by tests).
    bool Initialized = false;
    bool DeviceReady = false;
    bool InScene = false;

    /// Restores a device that can be reset; 0 on success. Called by BeginScene.
    win::HRESULT RestoreDevice();

    static const int32_t StandardModes[7][2];

    /// A render state, or a state of texture stage 0, with the value a new device gets.
    struct TDeviceState {
        bool Stage;
        uint32_t State;
        uint32_t Default;
    };
    /// The render and texture-stage states carried across a reset.
    static constexpr int SavedStateCount = 17;
    /// The states the screen sets on a new device, in the order it sets them; the same states,
    /// in the same order, are carried across a reset.
    static const TDeviceState DeviceStates[SavedStateCount];
    /// Sets every one of DeviceStates to its default, in order.
    static void SetDefaultRenderStates(d3d8::IDirect3DDevice8* Device);
    /// The shared vertex buffer's size in vertices: the most one SubmitVertices takes.
    static constexpr int32_t VertexBufferVertices = 32768;

private:
    int32_t SetupDevice();
    void CreateVertexBuffer();
    void SaveRenderStates();
    void RestoreRenderStates();
    void NotifyDeviceInit();
    void NotifyDeviceUninit();
    // Calls every client of the owner's components whose walk for the pass is `walk`.
    template <class Walk, class Call> void WalkClients(Walk walkOf, Call call);
    void ShowError(int32_t Kind, win::HRESULT Code);
    bool IsStandardMode() const;
    // Stores one colour component and packs Color again.
    void SetComponent(uint8_t& Component, uint8_t Value);
    // The presentation parameters that follow the settings (mode, flags, back buffer), at
    // device creation and at every reset.
    void FillModeParams();
    void FillFullScreenBackBuffer();
    void FillWindowedBackBuffer();

    vcl::TComponent* FOwner = nullptr;
    win::HWND FWindowHandle = nullptr;
    win::TRect FWindowRect;
    d3d8::ComPtr<d3d8::IDirect3D8> FD3D;
    d3d8::ComPtr<d3d8::IDirect3DDevice8> FDevice;
    d3d8::D3DDEVTYPE FDeviceType = d3d8::D3DDEVTYPE_HAL;
    d3d8::D3DPRESENT_PARAMETERS FPresentParams{};
    d3d8::D3DCAPS8 FDeviceCaps{};
    d3d8::ComPtr<d3d8::IDirect3DVertexBuffer8> FVertexBuffer;
    d3d8::D3DGAMMARAMP FGammaRamp{};
    uint32_t FSavedStates[SavedStateCount] = {};
    uint8_t FRed = 255, FGreen = 255, FBlue = 255, FAlpha = 255;
    uint32_t FColor = 0xFFFFFFFF;
    int32_t Fbpp = 16;
    int32_t FBlendMode = 0;
};
