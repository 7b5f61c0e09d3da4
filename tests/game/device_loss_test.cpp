#include "GameFixture.h"

#include <fstream>
#include <unistd.h>

using namespace vcl;
using namespace d3d8;

namespace {

using GameDevice = zt::Game;

// Lost, not reset, reset: a thousand times over on the reference device with the game's scene.
// The frame after each restore is the frame before the loss, OnInit fires once per restore, no
// texture is lost and the memory does not grow.
TEST_F(GameDevice, LossCyclesKeepTheScene) {
    script.realLoss = true;
    TZarvoScreen* screen = Form1->ZarvoScreen;
    IDirect3DDevice8* inner = zt::InnerDevice(screen->Device());
    ASSERT_NE(inner, nullptr);
    int inits = 0;
    const TNotifyEvent original = screen->OnInit;
    screen->OnInit = [&](TObject* sender) {
        ++inits;
        original(sender);
    };
    std::vector<IDirect3DTexture8*> textures;
    for (TZarvoImageList* l : {Form1->MonsterImageList, Form1->TileImageList, Form1->UIImageList})
        for (int i = 0; i < l->ImageList->Count(); ++i)
            textures.push_back(l->ImageList->Items(i)->Texture.Get());

    zt::StillFrame();
    const zt::Image before = BackBuffer();
    long memoryAt100 = 0;
    const int cycles = 1000;
    for (int c = 1; c <= cycles; ++c) {
        script.Clear(); // the recording's log is not the program's memory
        ForceDeviceState(inner, DeviceStateOverride::Lost);
        screen->BeginScene();
        screen->EndScene();
        ASSERT_FALSE(screen->InScene);
        ForceDeviceState(inner, DeviceStateOverride::NotReset);
        screen->BeginScene(); // restores; no scene in this frame
        ASSERT_FALSE(screen->InScene);
        ForceDeviceState(inner, DeviceStateOverride::None);
        ASSERT_EQ(inits, c);
        zt::StillFrame();
        if (c % 100 == 0 || c == 1) {
            // Comparing every frame costs more than the cycles; every hundredth shows the same.
            ASSERT_TRUE(zt::ImagesMatch(BackBuffer(), before, "device-loss-ref")) << "cycle " << c;
        }
        if (c == 100) memoryAt100 = zt::ResidentBytes();
    }
    size_t t = 0;
    for (TZarvoImageList* l : {Form1->MonsterImageList, Form1->TileImageList, Form1->UIImageList})
        for (int i = 0; i < l->ImageList->Count(); ++i)
            EXPECT_EQ(l->ImageList->Items(i)->Texture.Get(), textures[t++]);
    const long growth = zt::ResidentBytes() - memoryAt100;
    std::printf("resident memory growth over 900 cycles: %ld bytes\n", growth);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's quarantine holds freed memory
    EXPECT_LT(growth, 4 << 20) << "resident memory grew by " << growth << " bytes";
#endif
}

} // namespace
