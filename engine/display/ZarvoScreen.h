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

/// The display device a screen asks for.
enum TRenderMode {
    rmHardware,  ///< OpenGL 3.3 on the graphics card.
    rmReference, ///< The software rasteriser: the same pixels on every machine.
    rmSoftware   ///< Asks for OpenGL, as rmHardware does.
};
/// The memory pool of the screen's vertex buffer.
enum TPoolType {
    plManaged, ///< Kept in system memory too; survives a reset.
    plDefault  ///< Device memory only.
};

template <> struct vcl::EnumTraits<TRenderMode> { static const std::vector<std::string>& Names(); };
template <> struct vcl::EnumTraits<TPoolType> { static const std::vector<std::string>& Names(); };

/// 0x00BBGGRR values become opaque 0xFFRRGGBB; values above 0xFFFFFF are taken as ARGB already.
uint32_t ColorToARGB(uint32_t Value);
/// The colour resolved with ColorToRGB, with Alpha in the top byte.
uint32_t ColorAlphaToARGB(vcl::TColor Color, uint8_t Alpha);
/// A in bits 31-24, R 23-16, G 15-8, B 7-0.
uint32_t RGBAToARGB(uint8_t R, uint8_t G, uint8_t B, uint8_t A);

/// The screen: the display device of its form's window and the frames drawn into it.
///
/// It makes the device (OpenGL or the reference rasteriser), runs the frame (Clear, BeginScene,
/// draw, EndScene), recovers a lost device, and applies a transform and colour to everything
/// drawn. Image lists and bitmap fonts on the same form attach themselves to it and are told when
/// the device comes (device-init pass) and goes (device-uninit pass).
class TZarvoScreen : public vcl::TComponent {
    VCL_CLASS(TZarvoScreen)
public:
    /// A screen without a device; it takes its form's window. Make it with vcl::Create.
    explicit TZarvoScreen(vcl::TComponent* AOwner);
    /// Releases the device and puts the window back as it was.
    ~TZarvoScreen() override;

    /// Creates the device and runs the device-init pass; a fatal failure ends the process.
    ///
    /// The run's display choice (d3d8::ChosenDisplay: the program's options, ZARVO_DEVICE and
    /// ZARVO_WINDOWED, a replayed recording) goes over RenderMode and FullScreen.
    void Initialize();
    /// The device-uninit pass, OnUnInit, and the device released for good.
    void Finalize();
    /// A device exists; frames may be drawn (a lost device keeps the screen active).
    bool Active() const { return Initialized && DeviceReady; }

    /// Clears the whole back buffer (and the depth buffer with ZBuffer).
    void Clear(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t Alpha);
    /// Begins a scene, or, while the device is lost, skips the frame.
    ///
    /// A lost device is restored once it can be reset: device-uninit pass, reset, device-init
    /// pass, OnInit.
    void BeginScene();
    /// Ends the scene and presents it; nothing when no scene was begun.
    void EndScene();

    /// Sets the blend factors of a mode: 0 alpha blending, 1 additive, 2 additive by alpha.
    ///
    /// 3-13 are the other combinations; -1 and the current mode change nothing.
    void SetBlendMode(int32_t Mode);
    int32_t BlendMode() const { return FBlendMode; } ///< The mode last set.
    /// Transforms and colours the vertices in place, uploads them and binds the buffer.
    ///
    /// The caller draws from vertex 0. Skipped when the vertex buffer is absent or cannot be
    /// locked.
    void SubmitVertices(TScreenVertex* Vertices, int32_t Count);
    /// The screen transform and colour, applied in place.
    void TransformVertices(TScreenVertex* Vertices, int32_t Count) const;

    /// Attaches a screen client (image list, font, input) that joins the form.
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    /// @name Published settings
    ///@{
    TPoolType Pool = plManaged; ///< Memory pool of the shared vertex buffer.
    /// The screen transform's horizontal scale about (CenterX, CenterY).
    ///
    /// Every vertex is scaled about (CenterX, CenterY), turned by Rotation degrees and moved by
    /// (OffsetX, OffsetY).
    float ScaleX = 1;
    float ScaleY = 1;    ///< The screen transform's vertical scale.
    int32_t CenterX = 0; ///< The point the screen transform scales and turns about.
    int32_t CenterY = 0; ///< The point the screen transform scales and turns about.
    int32_t OffsetX = 0; ///< Moves everything drawn across, after scaling and turning.
    int32_t OffsetY = 0; ///< Moves everything drawn down, after scaling and turning.
    float Rotation = 0;  ///< Turns everything drawn, in degrees, about (CenterX, CenterY).
    /// The screen colour's red, multiplied into every vertex colour.
    uint8_t Red() const { return FRed; }
    uint8_t Green() const { return FGreen; }  ///< The screen colour's green.
    uint8_t Blue() const { return FBlue; }    ///< The screen colour's blue.
    uint8_t Alpha() const { return FAlpha; }  ///< The screen colour's alpha.
    void SetRed(uint8_t Value);               ///< Sets Red and packs Color again.
    void SetGreen(uint8_t Value);             ///< Sets Green and packs Color again.
    void SetBlue(uint8_t Value);              ///< Sets Blue and packs Color again.
    void SetAlpha(uint8_t Value);             ///< Sets Alpha and packs Color again.
    uint32_t Color() const { return FColor; } ///< The screen colour, ARGB.
    void SetColor(uint32_t Value);            ///< Sets the screen colour (ARGB) and its parts.
    /// The system cursor shows over the window.
    bool ShowMouseCursor = true;
    /// rmReference: the software rasteriser; rmHardware and rmSoftware: OpenGL. A device chosen
    /// for the run (see Initialize) goes over it; the null device leaves it as stored.
    TRenderMode RenderMode = rmHardware;
    /// The back buffer's width.
    ///
    /// Full screen, only 800 x 600, 640 x 400, 640 x 480, 1024 x 768, 320 x 200, 320 x 240 and
    /// 1280 x 1024 are taken (others give 800 x 600 and a beep).
    int32_t Width = 800;
    int32_t Height = 600; ///< The back buffer's height.
    /// Full-screen colour depth: 32, or 16 for any other value.
    int32_t bpp() const { return Fbpp; }
    void Setbpp(int32_t Value); ///< Sets bpp: 32, or 16 for any other value.
    /// A 16-bit depth buffer, cleared by Clear.
    bool ZBuffer = true;
    /// The window covers the desktop and the back buffer is scaled to it; else a window of the
    /// back buffer's size.
    bool FullScreen = false;
    bool VSYNC = false;            ///< Full screen, presents wait for the display's refresh.
    bool BackBufferAccess = false; ///< Asks for a back buffer that can be locked.
    int32_t BBCount = 0;           ///< Full-screen back buffers (at least 1).
    ///@}

    vcl::TNotifyEvent OnCreate;  ///< At the end of construction.
    vcl::TNotifyEvent OnDestroy; ///< At destruction, after the device is released.
    /// After the device was made and after every restore: make device resources here.
    vcl::TNotifyEvent OnInit;
    /// Before the device is reset or released.
    vcl::TNotifyEvent OnUnInit;

    /// The display device, or none before Initialize.
    d3d8::IDirect3DDevice8* Device() const { return FDevice.Get(); }
    d3d8::IDirect3D8* D3D() const { return FD3D.Get(); } ///< The system object devices come from.
    /// The vertex buffer every quad is drawn from.
    d3d8::IDirect3DVertexBuffer8* VertexBuffer() const { return FVertexBuffer.Get(); }
    /// The parameters the device was made or last reset with.
    const d3d8::D3DPRESENT_PARAMETERS& PresentParams() const { return FPresentParams; }
    /// The window's rectangle before the device was made; put back when the screen goes.
    const win::TRect& WindowRect() const { return FWindowRect; }
    win::HWND WindowHandle() const { return FWindowHandle; } ///< The form's window.

    bool Initialized = false; ///< Initialize has made a device (frame-cycle state).
    bool DeviceReady = false; ///< The device can draw (frame-cycle state).
    bool InScene = false;     ///< Between a begun scene and its EndScene (frame-cycle state).

    /// Restores a device that can be reset; 0 on success. Called by BeginScene.
    win::HRESULT RestoreDevice();

    /// The full-screen sizes taken: width, height.
    static const int32_t StandardModes[7][2];

    /// A render state, or a state of texture stage 0, with the value a new device gets.
    struct TDeviceState {
        bool Stage;       ///< A state of texture stage 0, not a render state.
        uint32_t State;   ///< The state's number.
        uint32_t Default; ///< The value a new device gets.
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
