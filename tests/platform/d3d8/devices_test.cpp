// The catalogue of devices, the run's display choice, and the device that draws nothing.
#include "d3d8/D3D8Extras.h"
#include "d3d8/Devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace d3d8;

namespace {

// The tests ask for devices by name and type, check which display choice holds, and then create
// reference and null devices through Direct3DCreate8 to see how they behave. The display choice
// and the thread count come from environment variables, and SetDisplayChoice keeps the program's
// own choice, so both are state the whole process shares. A test that sets them has to put them
// back, or later tests would see its values. Messages for the user go to stderr, which is captured
// just around the call that may write them.
TEST(Devices, EachRowIsFoundByItsNameAndItsType) {
    std::set<std::string> names;
    for (const DeviceEntry& d : Devices()) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(names.insert(d.name).second);
        // The lookups return a pointer into the table itself, so addresses are compared; the loop
        // has to take d by reference, as a copy would have another address.
        EXPECT_EQ(FindDevice(d.name), &d);
        EXPECT_EQ(FindDevice(d.type), &d);
        std::string upper = d.name;
        // toupper is undefined for negative values, which a plain char may hold, hence the step
        // through unsigned char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(FindDevice(upper), &d);
        EXPECT_NE(DeviceNames().find(d.name), std::string::npos);
        EXPECT_TRUE(d.create);
    }
    // This fixes the whole set of names, so a row added to the table needs its name here and, in
    // table order, in the joined list below.
    EXPECT_EQ(names, (std::set<std::string>{"reference", "opengl", "null"}));
    EXPECT_EQ(FindDevice("vulkan"), nullptr);
    EXPECT_EQ(FindDevice(""), nullptr);
    EXPECT_EQ(FindDevice(static_cast<D3DDEVTYPE>(3)), nullptr);
    EXPECT_EQ(DeviceNames(" | "), "reference | opengl | null");
}

// The program's own choice wins over the environment; an unknown name is left out.
TEST(Devices, TheProgramsChoiceGoesOverTheEnvironment) {
    setenv("ZARVO_DEVICE", "null", 1);
    setenv("ZARVO_WINDOWED", "0", 1);
    // This relies on no program's choice being set yet, as one would hide the variable.
    EXPECT_EQ(ChosenDisplay().device, FindDevice("null"));
    // windowed is an optional: comparing it with false fails if it is empty, so "0" must give a
    // real value of false and not just no choice.
    EXPECT_EQ(ChosenDisplay().windowed, false);
    SetDisplayChoice({FindDevice("reference"), true});
    EXPECT_EQ(ChosenDisplay().device, FindDevice("reference"));
    EXPECT_EQ(ChosenDisplay().windowed, true);
    // An empty choice takes back both the device and the windowed setting, so the environment
    // counts again for the checks below.
    SetDisplayChoice({});
    setenv("ZARVO_DEVICE", "vulkan", 1);
    setenv("ZARVO_WINDOWED", "maybe", 1);
    testing::internal::CaptureStderr();
    const DisplayChoice chosen = ChosenDisplay();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen.device, nullptr);
    // Text that is neither yes nor no leaves the setting empty instead of false, so a caller can
    // tell "not chosen" from "full screen".
    EXPECT_FALSE(chosen.windowed.has_value());
    EXPECT_NE(said.find("ZARVO_DEVICE=vulkan is not a device (reference, opengl, null)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("ZARVO_WINDOWED=maybe"), std::string::npos) << said;
    unsetenv("ZARVO_DEVICE");
    unsetenv("ZARVO_WINDOWED");
}

// ZARVO_THREADS that is not a count from 1 to 64 is said, and the reference device draws on one
// thread per core as without it.
TEST(Devices, AThreadCountThatMeansNothingIsSaid) {
    HWND window = win::CreateMessageWindow(nullptr);
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    const auto make = [&](const char* threads, std::string& said) {
        // The variable has to be set before CreateDevice, as the message about a bad count is
        // expected while the device is being created.
        setenv("ZARVO_THREADS", threads, 1);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 8;
        pp.BackBufferHeight = 8;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.Windowed = TRUE;
        ComPtr<IDirect3DDevice8> device;
        testing::internal::CaptureStderr();
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns the thread count.
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, window, 0x20, &pp,
                                    device.ReleaseAndGetAddressOf()),
                  D3D_OK);
        said = testing::internal::GetCapturedStderr();
        // The count is read while the device still exists; the device is released as the lambda
        // returns, so the next call starts with a new one.
        return DrawingThreads(device.Get());
    };
    std::string said;
    // Empty text counts as no setting: nothing is said, and the result is the per-core count that
    // the bad values below must also give.
    const int perCore = make("", said);
    EXPECT_GE(perCore, 1);
    EXPECT_EQ(said, "");
    EXPECT_EQ(make("3", said), 3);
    EXPECT_EQ(said, "");
    // 0 and 65 lie just outside the range, "abc" has no digits, "-3" has a sign, and "2x" starts
    // with a good count but has something after it.
    for (const char* bad : {"0", "65", "abc", "-3", "2x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(make(bad, said), perCore);
        EXPECT_NE(said.find(std::string("zarvo: ZARVO_THREADS=") + bad +
                            " is not a thread count (1 to 64); drawing on one thread per core"),
                  std::string::npos)
            << said;
    }
    unsetenv("ZARVO_THREADS");
    win::DestroyWindow(window);
}

// The null device takes every call a game makes and keeps its textures, but draws nothing.
TEST(NullDevice, TakesEveryCallKeepsTexturesAndDrawsNothing) {
    HWND window = win::CreateMessageWindow(nullptr);
    ComPtr<IDirect3D8> d3d;
    d3d.Attach(Direct3DCreate8(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ComPtr<IDirect3DDevice8> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, window, 0x20, &pp,
                                device.ReleaseAndGetAddressOf()),
              D3D_OK);
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_NULLREF);

    ComPtr<IDirect3DTexture8> texture;
    // The null device rounds sizes up to powers of two as a drawing device does: 100 becomes 128
    // and 30 becomes 32.
    ASSERT_EQ(device->CreateTexture(100, 30, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 32u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF00FF00u;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The second lock shows that the texel written before the unlock was stored and not thrown
    // away.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0xFF00FF00u);
    texture->UnlockRect(0);

    // The order of the fields has to match the format code given to CreateVertexBuffer and
    // SetVertexShader. One vertex takes 28 bytes, which is also the stride given to
    // SetStreamSource.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    // An opaque white quad over the whole 32 by 16 back buffer, so drawing any part of it would
    // leave pixels that are not 0.
    const Vertex quad[4] = {{0, 0, 0, 1, ~0u, 0, 0},
                            {32, 0, 0, 1, ~0u, 1, 0},
                            {32, 16, 0, 1, ~0u, 1, 1},
                            {0, 16, 0, 1, ~0u, 0, 1}};
    ComPtr<IDirect3DVertexBuffer8> buffer;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, 0x144, D3DPOOL_MANAGED,
                                         buffer.ReleaseAndGetAddressOf()),
              D3D_OK);
    BYTE* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, quad, sizeof quad);
    buffer->Unlock();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, texture.Get()), D3D_OK);
    EXPECT_EQ(device->SetVertexShader(0x144), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, buffer.Get(), sizeof(Vertex)), D3D_OK);
    // A fan of two triangles uses all four vertices: 0, 1, 2 and 0, 2, 3.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_EQ(ReadBackBuffer(device.Get(), argb, w, h), D3D_OK);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    // All 512 pixels are 0, so neither the white Clear nor the white quad reached the buffer,
    // though both calls returned D3D_OK.
    EXPECT_EQ(argb, std::vector<uint32_t>(32 * 16, 0u));
    // The test lets go of the device before it destroys the window the device was created for.
    device = nullptr;
    win::DestroyWindow(window);
}

} // namespace
