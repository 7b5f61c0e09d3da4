/*
 * Runs the screen component, the renderer and the colour functions against a scripted Direct3D
 * that logs device calls as text, so that the tests can compare their order and arguments. The
 * fixture supplies a form to own the screens, and the recorder collects message boxes, beeps and
 * exit codes. A test sets the script's failures or device state before the call that is to meet
 * them, then reads the log, the recorded parameters or the screen itself. Tests of later behaviour
 * clear the log after Initialize, because starting the device fills it too. The last test compares
 * drawn pixels with a stored image.
 */
#include "display/ZarvoRenderer.h"
#include "display/ZarvoScreen.h"
#include "images/ZarvoImageList.h"

#include "support/Image.h"
#include "support/RecordingDevice.h"
#include "support/Support.h"
#include "vcl/Streaming.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vcl;
using namespace d3d8;

namespace {

// The recorder, the script and the Direct3D object are members, so they exist before SetUp and
// outlive TearDown, in which the form and its screens are still being destroyed.
class ScreenTest : public ::testing::Test {
protected:
    // The application object and the cursor count are shared by the whole process, so each test
    // starts them afresh. The cursor checks below count from this 0.
    void SetUp() override {
        Application->Reset();
        win::ResetCursorDisplayCount(0);
        form = new TForm(nullptr);
    }
    // Screens that a test did not delete itself go with the form that owns them.
    void TearDown() override {
        delete form;
        Application->Reset();
    }
    // The screen comes back without a device, so that a test can change its settings before it
    // calls Initialize.
    TZarvoScreen* NewScreen() {
        auto* s = Create<TZarvoScreen>(form);
        s->OnInit = [this](TObject*) { ++inits; };
        s->OnUnInit = [this](TObject*) { ++uninits; };
        return s;
    }
    zt::PlatformRecorder recorder;
    zt::DeviceScript script;
    // Takes the script by reference, so the script must be declared above it.
    zt::RecordingDirect3D d3d{script};
    TForm* form = nullptr;
    int inits = 0, uninits = 0;
};

TEST_F(ScreenTest, ConstructionValuesAndColourSetters) {
    TZarvoScreen* s = NewScreen();
    EXPECT_EQ(s->Color(), 0xFFFFFFFFu);
    EXPECT_EQ(s->Red(), 255);
    EXPECT_EQ(s->bpp(), 16);
    EXPECT_TRUE(s->ShowMouseCursor);
    EXPECT_FALSE(s->Active());
    // A depth of 24 is not accepted and the earlier 16 stays, while 32 is taken.
    s->Setbpp(24);
    EXPECT_EQ(s->bpp(), 16);
    s->Setbpp(32);
    EXPECT_EQ(s->bpp(), 32);
    // The bytes are alpha, red, green and blue from the top, so 0x80 reads back as 128. SetGreen
    // below replaces its own byte and leaves the other three.
    s->SetColor(0x80FF0000);
    EXPECT_EQ(s->Alpha(), 128);
    EXPECT_EQ(s->Red(), 255);
    EXPECT_EQ(s->Green(), 0);
    EXPECT_EQ(s->Blue(), 0);
    s->SetGreen(0x12);
    EXPECT_EQ(s->Color(), 0x80FF1200u);
}

// The constructor itself casts the owner to a form, so the exception comes before there is a
// screen.
TEST_F(ScreenTest, OwnerMustBeAForm) {
    TComponent plain(nullptr);
    EXPECT_THROW(Create<TZarvoScreen>(&plain), EInvalidCast);
}

// The fields down to backBufferAccess are set on the screen; those from bbWidth on are what the
// device must be asked for.
struct ParamCase {
    const char* name;
    bool fullScreen;
    int width, height, bpp, bbCount;
    bool vsync, zbuffer, backBufferAccess;
    UINT bbWidth, bbHeight;
    D3DFORMAT format;
    UINT bbCountOut;
    bool beep;
    UINT interval;
};

// Full screen, a back buffer count of 0 or -3 is raised to 1 and a size such as 1152 x 864 falls
// back to 800 x 600 with a beep. Windowed, the same size is kept, the count asked for is 0, and
// the format is not derived from bpp.
TEST_F(ScreenTest, PresentParametersForEachMode) {
    const ParamCase cases[] = {
        {"game", true, 800, 600, 32, 0, false, true, false, 800, 600, D3DFMT_A8R8G8B8, 1, false,
         D3DPRESENT_INTERVAL_IMMEDIATE},
        {"1024x768 16-bit vsync", true, 1024, 768, 16, 2, true, true, false, 1024, 768,
         D3DFMT_R5G6B5, 2, false, D3DPRESENT_INTERVAL_ONE},
        {"non-standard", true, 1152, 864, 32, -3, false, false, true, 800, 600, D3DFMT_A8R8G8B8, 1,
         true, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"windowed", false, 1152, 864, 32, 5, true, true, false, 1152, 864, D3DFMT_X8R8G8B8, 0,
         false, 0},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The script and the recorder live through all the rows, so each row must drop what the
        // one before it left.
        script.created.clear();
        recorder.beeps.clear();
        TZarvoScreen* s = NewScreen();
        s->FullScreen = c.fullScreen;
        s->Width = c.width;
        s->Height = c.height;
        s->Setbpp(c.bpp);
        s->BBCount = c.bbCount;
        s->VSYNC = c.vsync;
        s->ZBuffer = c.zbuffer;
        s->BackBufferAccess = c.backBufferAccess;
        s->Initialize();
        ASSERT_EQ(script.created.size(), 1u);
        const D3DPRESENT_PARAMETERS& pp = script.created[0];
        EXPECT_EQ(pp.BackBufferWidth, c.bbWidth);
        EXPECT_EQ(pp.BackBufferHeight, c.bbHeight);
        EXPECT_EQ(pp.BackBufferFormat, c.format);
        EXPECT_EQ(pp.BackBufferCount, c.bbCountOut);
        EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(pp.hDeviceWindow, form->Handle());
        // True is stored as -1 in these BOOL fields, so a comparison with 1 would fail.
        EXPECT_EQ(pp.Windowed, c.fullScreen ? 0 : -1);
        EXPECT_EQ(pp.EnableAutoDepthStencil, c.zbuffer ? -1 : 0);
        EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(pp.Flags, c.backBufferAccess ? 1u : 0u);
        EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(pp.FullScreen_PresentationInterval, c.interval);
        EXPECT_EQ(recorder.beeps.size(), c.beep ? 1u : 0u);
        EXPECT_EQ(s->Width, c.width); // the fallback changes only the back buffer
        // The raised count is written back to the property, so -3 reads as 1 afterwards, while the
        // windowed 5 stays as it was set.
        EXPECT_EQ(s->BBCount, c.fullScreen ? std::max(1, c.bbCount) : c.bbCount);
        EXPECT_TRUE(s->Active());
        // Deleted here so that the next row starts without another screen on the form.
        delete s;
    }
}

// The log is not cleared after Initialize, since the calls made while starting up are the subject.
TEST_F(ScreenTest, DefaultRenderStatesInOrderAndTheSharedVertexBuffer) {
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    std::vector<std::string> states;
    // Keeps the two kinds of state calls in the order they were made. The list below therefore
    // fixes their sequence as well as their values, and an added, dropped or moved state fails the
    // test.
    for (const auto& l : script.log)
        if (l.rfind("SetRenderState", 0) == 0 || l.rfind("SetTextureStageState", 0) == 0)
            states.push_back(l);
    const std::vector<std::string> expected = {
        "SetRenderState 137 0",        "SetRenderState 16 1",        "SetRenderState 22 1",
        "SetRenderState 7 1",          "SetRenderState 27 1",        "SetRenderState 19 5",
        "SetRenderState 20 6",         "SetRenderState 26 0",        "SetTextureStageState 0 1 4",
        "SetTextureStageState 0 2 2",  "SetTextureStageState 0 3 0", "SetTextureStageState 0 4 4",
        "SetTextureStageState 0 5 2",  "SetTextureStageState 0 6 0", "SetTextureStageState 0 16 1",
        "SetTextureStageState 0 17 1", "SetRenderState 8 3"};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(script.Calls("CreateVertexBuffer"),
              std::vector<std::string>{"CreateVertexBuffer 917504 8 324 1"});
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(s->BlendMode(), 0);
}

// Clear reads ZBuffer at each call, so turning it off changes the flags from 3 to 1 without a new
// device. The colour is logged in hex without leading zeros: red 1, green 2, blue 3 and alpha 4
// give 4010203.
TEST_F(ScreenTest, ClearFlagsFollowZBuffer) {
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    script.Clear();
    s->Clear(1, 2, 3, 4);
    s->ZBuffer = false;
    s->Clear(0, 0, 0, 0);
    EXPECT_EQ(script.Calls("Clear"), (std::vector<std::string>{"Clear 3 4010203", "Clear 1 0"}));
}

// One refusal makes the screen switch to software and ask again. Both requests name the HAL
// device, so the change shows only in RenderMode, and the user sees no box.
TEST_F(ScreenTest, HardwareRefusedRetriesOnceAndLeavesSoftware) {
    script.failCreateDevice = 1;
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    ASSERT_EQ(script.types.size(), 2u);
    EXPECT_EQ(script.types[0], D3DDEVTYPE_HAL);
    EXPECT_EQ(script.types[1], D3DDEVTYPE_HAL);
    EXPECT_EQ(s->RenderMode, rmSoftware);
    EXPECT_TRUE(s->Active());
    EXPECT_TRUE(recorder.boxes.empty());

    // Software asks exactly what hardware asks; only the reference mode picks the reference device.
    script.types.clear();
    TZarvoScreen* r = NewScreen();
    r->RenderMode = rmReference;
    r->Initialize();
    EXPECT_EQ(script.types, std::vector<D3DDEVTYPE>{D3DDEVTYPE_REF});
}

// Two refusals use up the first try and the retry. The exit code goes to the recorder instead of
// ending the process, which lets the test carry on.
TEST_F(ScreenTest, FatalReportsShowTwoBoxesAndExitWithOne) {
    script.failCreateDevice = 2;
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, "Could not find any compatible Direct3D\ndevices.");
    EXPECT_EQ(recorder.boxes[0].caption, "Error");
    EXPECT_EQ(recorder.boxes[0].type, win::MB_OKCANCEL);
    EXPECT_EQ(recorder.boxes[1].text, "This application will now exit.");
    EXPECT_EQ(recorder.exitCodes, std::vector<win::UINT>{1});

    // Direct3D is already needed in the constructor, so making the screen is enough to bring up
    // the second report.
    recorder.boxes.clear();
    recorder.exitCodes.clear();
    script.nullDirect3D = true;
    NewScreen();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text,
              "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
              "DirectX is correctly installed on your\nsystem.  Also make sure that this "
              "program\nwas compiled with header files that match\nthe installed DirectX DLLs.");
    EXPECT_EQ(recorder.exitCodes, std::vector<win::UINT>{1});
}

// Unlike a refused device, this failure shows no box and ends nothing. OnInit does not run, and
// callers have to look at Active or Device.
TEST_F(ScreenTest, UnreadableCapabilitiesLeaveTheScreenQuietlyInactive) {
    script.failCaps = true;
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    EXPECT_FALSE(s->Active());
    EXPECT_EQ(s->Device(), nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(inits, 0);
}

// BeginScene asks for the device's state before anything else. When the device is lost it stops
// there, and as no scene was begun, the EndScene after it does nothing either.
TEST_F(ScreenTest, FrameCycleAndLoss) {
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    script.Clear();
    s->EndScene(); // no scene begun: nothing
    EXPECT_TRUE(script.Calls("EndScene").empty());
    s->BeginScene();
    s->EndScene();
    EXPECT_EQ(script.log, (std::vector<std::string>{"TestCooperativeLevel", "BeginScene",
                                                    "EndScene", "Present"}));
    script.Clear();
    script.coop = D3DERR_DEVICELOST;
    s->BeginScene();
    s->EndScene();
    EXPECT_EQ(script.log, std::vector<std::string>{"TestCooperativeLevel"});
    EXPECT_TRUE(s->Active()); // a lost device keeps the screen active
}

// Follows a device through two failed resets and a good one, one attempt per frame. Each attempt
// first lets go of what hangs on the device, and only the good one brings it back.
TEST_F(ScreenTest, TwoFailedResetsThenAGoodOne) {
    auto* list = Create<TZarvoImageList>(form);
    int releases = 0;
    TZarvoScreen* s = NewScreen();
    s->FullScreen = true;
    s->ShowMouseCursor = false;
    s->Setbpp(32);
    s->Initialize();
    // The test never assigns this, although the list was made before the screen.
    EXPECT_EQ(list->ZarvoScreen, s);
    EXPECT_EQ(win::CursorDisplayCount(), -1);
    // The game's stage-0 setting survives the reset with the other 16 states.
    s->Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
    s->SetBlendMode(1);
    list->Renderer->Screen = s;
    auto* item = list->ImageList->Add();
    item->Renderer = list->Renderer;
    // The device asks for a reset in every frame of the loop: the first two resets fail and the
    // third works.
    script.coop = D3DERR_DEVICENOTRESET;
    script.failResets = 2;
    for (int frame = 0; frame < 3; ++frame) {
        // Set again in each frame because an attempt clears it; otherwise the count of releases
        // would stop at 1.
        item->Renderer = list->Renderer;
        s->BeginScene();
        if (item->Renderer == nullptr) ++releases;
        s->EndScene();
    }
    // Each of the three attempts runs OnUnInit, the failed ones included, while OnInit runs only
    // for the first device and the good reset.
    EXPECT_EQ(uninits, 3);
    EXPECT_EQ(inits, 2); // the first device plus one restore
    EXPECT_EQ(releases, 3);
    // The frame that restores the device does not present either. The fourth frame, further down,
    // is the first to do so.
    EXPECT_TRUE(script.Calls("Present").empty());
    // The hidden cursor took the count to -1 at Initialize, and the whole restore takes it down by
    // just one more, not by one per attempt. Deleting the screen gives one back.
    EXPECT_EQ(win::CursorDisplayCount(), -2);
    DWORD v = 0;
    s->Device()->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_MODULATE4X);
    s->Device()->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, D3DBLEND_ONE);
    EXPECT_EQ(s->BlendMode(), 1);
    script.Clear();
    s->BeginScene();
    s->EndScene();
    EXPECT_EQ(script.Calls("Present").size(), 1u);
    delete s;
    EXPECT_EQ(win::CursorDisplayCount(), -1);
}

// The desktop changes after Initialize, so the format can match only if it is read again for the
// reset and not kept from the start.
TEST_F(ScreenTest, WindowedRestoreTakesTheDesktopFormatAtRestoreTime) {
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    script.desktop = D3DFMT_R5G6B5;
    script.coop = D3DERR_DEVICENOTRESET;
    s->BeginScene();
    ASSERT_EQ(script.resets.size(), 1u);
    EXPECT_EQ(script.resets[0].BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(script.resets[0].FullScreen_PresentationInterval, 0u);
}

// OnUnInit stays silent because there was no device to let go of.
TEST_F(ScreenTest, FinalizeWithoutDeviceAndDestructionRestoreTheWindow) {
    TZarvoScreen* s = NewScreen();
    s->Finalize();
    EXPECT_FALSE(s->Initialized);
    EXPECT_EQ(uninits, 0);
    delete s; // never initialised: moved to the empty rectangle, cursor count up by one
    EXPECT_EQ(win::CursorDisplayCount(), 1);
}

TEST_F(ScreenTest, BlendModes) {
    TZarvoScreen* s = NewScreen();
    s->Initialize();
    script.Clear();
    // Mode 0 is already set after Initialize and -1 is not taken, so neither sends anything to the
    // device.
    s->SetBlendMode(-1);
    s->SetBlendMode(0);
    EXPECT_TRUE(script.log.empty());
    // An unlisted mode sends the same pair as the start-up states, yet the number itself is kept
    // and read back.
    s->SetBlendMode(42);
    EXPECT_EQ(script.log, (std::vector<std::string>{"SetRenderState 19 5", "SetRenderState 20 6"}));
    EXPECT_EQ(s->BlendMode(), 42);
    script.Clear();
    s->SetBlendMode(9);
    EXPECT_EQ(script.log,
              (std::vector<std::string>{"SetRenderState 19 10", "SetRenderState 20 1"}));
}

// TransformVertices needs no device, so Initialize is not called.
TEST_F(ScreenTest, TransformNumbers) {
    TZarvoScreen* s = NewScreen();
    TScreenVertex v{500, 300, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f};
    s->TransformVertices(&v, 1);
    EXPECT_EQ(v.X, 500);
    // Tinting with full white still darkens each channel by one step, as a product divided by 256
    // does: 255 * 255 / 256 is 254, or 0xFE, and below 128 * 255 / 256 is 127, or 0x7F.
    EXPECT_EQ(v.Color, 0xFEFEFEFEu);
    EXPECT_EQ(v.U, 0.25f);

    // The point lies 100 to the right of the centre. With Y pointing down, a turn by 90 degrees
    // puts it 100 below, at 400, 400. X is compared with a tolerance because the cosine of 90
    // degrees is not exactly 0 in floating point.
    v = TScreenVertex{500, 300, 0, 1, 0x80808080, 0, 0};
    s->CenterX = 400;
    s->CenterY = 300;
    s->Rotation = 90;
    s->TransformVertices(&v, 1);
    EXPECT_NEAR(v.X, 400, 1e-4);
    EXPECT_FLOAT_EQ(v.Y, 400);
    EXPECT_EQ(v.Color, 0x7F7F7F7Fu);

    // Scaling comes before the offset: 3 * 2 + 10 is 16, where the other order would give 26.
    s->Rotation = 0;
    s->CenterX = s->CenterY = 0;
    s->OffsetX = 10;
    s->ScaleX = 2;
    v = TScreenVertex{3, 4, 0, 1, 0, 0, 0};
    s->TransformVertices(&v, 1);
    EXPECT_EQ(v.X, 16);
    EXPECT_EQ(v.Y, 4);
}

// Works on the renderer's own vertices, without a screen. SetQuad moves the right and bottom edges
// out by half a pixel, so 10 becomes 10.5 while 0 stays.
TEST(Renderer, QuadsMirrorsAndRotation) {
    TZarvoRenderer r;
    EXPECT_EQ(r.Vertices[0].RHW, 1.0f);
    r.SetQuad(0, 0, 10, 0, 10, 10, 0, 10);
    EXPECT_EQ(r.Vertices[1].X, 10.5f);
    EXPECT_EQ(r.Vertices[2].Y, 10.5f);
    EXPECT_EQ(r.Vertices[3].X, 0.0f);
    EXPECT_EQ(r.Vertices[3].Y, 10.5f);

    r.SetTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    // Corner 0 takes the coordinates of corner 3, so its V turns from 0 to 1 without another
    // SetTexCoords. MirrorX below behaves differently, and the checks hold both to their own
    // timing.
    r.SetMirrorY(true); // at once
    EXPECT_EQ(r.Vertices[0].U, 0);
    EXPECT_EQ(r.Vertices[0].V, 1);
    r.SetMirrorY(false);
    r.SetMirrorX(true); // only at the next SetTexCoords
    EXPECT_EQ(r.Vertices[0].U, 0);
    r.SetTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(r.Vertices[0].U, 1);
    r.SetMirrorY(true); // both: turned by 180 degrees
    EXPECT_EQ(r.Vertices[0].U, 1);
    EXPECT_EQ(r.Vertices[0].V, 1);

    // The quad is set afresh so that the turn starts from known corners: 10.5, 0 goes to 0, 10.5
    // about the origin.
    r.SetQuad(0, 0, 10, 0, 10, 10, 0, 10);
    r.Rotate(0, 0, 90);
    EXPECT_NEAR(r.Vertices[1].X, 0, 1e-5);
    EXPECT_NEAR(r.Vertices[1].Y, 10.5, 1e-5);
    r.Draw(); // no device yet: nothing, no crash
}

// A colour with an empty top byte has red in its lowest byte; it is swapped round and made opaque.
// The two values that have bits in the top byte come back unchanged.
TEST(ColourFunctions, Packing) {
    EXPECT_EQ(ColorToARGB(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(ColorToARGB(0x1000000), 0x1000000u);
    EXPECT_EQ(ColorToARGB(0xFFFFFFFF), 0xFFFFFFFFu);
    // The top byte is masked by the OR, so this line checks the colour channels only.
    EXPECT_EQ(ColorAlphaToARGB(clLime, 0) | 0xFF000000u, 0xFF00FF00u);
    EXPECT_EQ(ColorAlphaToARGB(clBtnFace, 0x80), 0x80D4D0C8u);
    EXPECT_EQ(RGBAToARGB(1, 2, 3, 4), 0x04010203u);
}

// Writes the whole form as text and looks for property lines. Pool, BackBufferAccess, BBCount and
// ScaleX must appear although nobody changed them, while ZBuffer and Rotation must be left out. A
// failure prints the full text.
TEST_F(ScreenTest, StoredSettingsKeepPoolBackBufferAccessAndBBCount) {
    TZarvoScreen* s = NewScreen();
    s->SetName("ZarvoScreen");
    TMemoryStream out;
    WriteComponent(out, *form);
    const std::string text = ObjectBinaryToText(out.Bytes());
    EXPECT_NE(text.find("Pool = plManaged"), std::string::npos) << text;
    EXPECT_NE(text.find("BackBufferAccess = False"), std::string::npos) << text;
    EXPECT_NE(text.find("BBCount = 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("ZBuffer"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rotation"), std::string::npos) << text;
    EXPECT_NE(text.find("ScaleX = 1.0"), std::string::npos) << text;
}

// ZARVO_DEVICE and ZARVO_WINDOWED override the stored render mode and window mode for any program
// (the null device has no render mode of its own);
// values that mean nothing leave the stored settings.
TEST_F(ScreenTest, RunTimeChoicesOverrideTheStoredSettings) {
    // A null device or windowed means that the variable is not set at all, which differs from a
    // value without meaning such as "maybe".
    struct Case {
        const char* device;
        const char* windowed;
        TRenderMode stored;
        bool storedFullScreen;
        D3DDEVTYPE type;
        BOOL windowedOut;
    };
    const Case cases[] = {
        {nullptr, nullptr, rmHardware, true, D3DDEVTYPE_HAL, FALSE},
        {"reference", nullptr, rmHardware, true, D3DDEVTYPE_REF, FALSE},
        {"Reference", "1", rmHardware, true, D3DDEVTYPE_REF, -1},
        {"opengl", nullptr, rmReference, false, D3DDEVTYPE_HAL, -1},
        {nullptr, "0", rmReference, false, D3DDEVTYPE_REF, FALSE},
        {"vulkan", "maybe", rmReference, true, D3DDEVTYPE_REF, FALSE},
        {"null", nullptr, rmHardware, true, D3DDEVTYPE_NULLREF, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device ? c.device : "-") + " " +
                     (c.windowed ? c.windowed : "-"));
        // The environment belongs to the process, so each row sets or removes both variables
        // instead of inheriting them from the row before. Both are removed after the loop for the
        // sake of later tests.
        c.device ? setenv("ZARVO_DEVICE", c.device, 1) : unsetenv("ZARVO_DEVICE");
        c.windowed ? setenv("ZARVO_WINDOWED", c.windowed, 1) : unsetenv("ZARVO_WINDOWED");
        script.created.clear();
        script.types.clear();
        TZarvoScreen* s = NewScreen();
        s->RenderMode = c.stored;
        s->FullScreen = c.storedFullScreen;
        s->Initialize();
        ASSERT_EQ(script.types.size(), 1u);
        EXPECT_EQ(script.types[0], c.type);
        EXPECT_EQ(script.created[0].Windowed, c.windowedOut);
        // The override is written back to the property, so the program sees the mode really in
        // use.
        EXPECT_EQ(s->FullScreen, c.windowedOut == FALSE);
        delete s;
    }
    unsetenv("ZARVO_DEVICE");
    unsetenv("ZARVO_WINDOWED");
}

// One scene drawn through the renderer under a rotated, scaled, offset, tinted screen.
TEST_F(ScreenTest, RenderedSceneMatchesItsGolden) {
    TZarvoScreen* s = NewScreen();
    s->RenderMode = rmReference;
    s->Width = 160;
    s->Height = 120;
    s->Initialize();
    ASSERT_TRUE(s->Active());
    s->CenterX = 80;
    s->CenterY = 60;
    s->Rotation = 30;
    s->ScaleX = 1.25f;
    s->ScaleY = 0.75f;
    s->OffsetX = 5;
    s->OffsetY = -4;
    s->SetColor(0xFFFFC080);
    TZarvoRenderer r;
    r.Screen = s;
    // The renderer was made after the screen got its device, so the test calls this itself.
    r.DeviceInit();
    s->Clear(20, 30, 40, 255);
    s->BeginScene();
    // With no texture the quads show their vertex colours alone.
    r.SetTexture(nullptr);
    r.SetQuad(40, 30, 120, 30, 120, 90, 40, 90);
    r.SetColors(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    r.Draw();
    // The second quad is half transparent and reaches into the first one, so the changed blend
    // mode shows over both the cleared background and drawn pixels.
    s->SetBlendMode(1);
    r.SetQuad(10, 10, 50, 10, 50, 50, 10, 50);
    r.SetColors(0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF);
    r.ScaleRotate(30, 30, 45, 1, 1);
    r.Draw();
    s->EndScene();
    zt::Image img;
    // Reads from the device behind the recording one, which holds the pixels. A result of 0 is
    // success, and without it there would be no image to compare.
    ASSERT_EQ(ReadBackBuffer(zt::InnerDevice(s->Device()), img.argb, img.width, img.height), 0);
    EXPECT_TRUE(
        zt::MatchesGolden(img, std::string(ZARVO_GOLDEN_DIR) + "/display/screen_scene.png"));
}

} // namespace
