// Characters strings and sizes into the bitmap font's own atlas: CreateFromFont on a
// reference-device screen, then a piece of the string drawn with TextOut.
//
// Input: four control bytes, then the Characters string.
//   byte 0: the size in points, 1 to 60; byte 1: the style flags (bold, italic, underline,
//   strike-out, no antialiasing, fixed cell) and, in bit 6, centred positioning;
//   byte 2: the face, from a short list (one of them missing); byte 3: where the text is drawn
//   and how long the piece is.
#include "FuzzSupport.h"

#include "display/ZarvoScreen.h"
#include "text/ZarvoBitmapFont.h"
#include "vcl/Forms.h"

#include "d3d8/D3D8Extras.h"

#include <string>

using namespace vcl;

namespace {

// Atlases of sizes above 20 points are scaled down to this side, which keeps runs fast.
constexpr int32_t kMaxSide = 256;

const char* const kFaces[8] = {
    "Arial", "Courier New", "Times New Roman", "DejaVu Sans", "Liberation Mono", "No Such Face",
    "",      "Arial Black"};

struct Scene {
    TForm* form = nullptr;
    TZarvoScreen* screen = nullptr;
    TZarvoBitmapFont* font = nullptr;
};

Scene& TheScene() {
    static Scene scene = [] {
        fuzz::QuietPlatform();
        d3d8::SetMaxTextureSizeForTests(kMaxSide);
        Application->Reset();
        Scene s;
        s.form = new TForm(nullptr);
        s.screen = Create<TZarvoScreen>(s.form);
        s.screen->RenderMode = rmReference;
        s.screen->FullScreen = false;
        s.screen->Width = 64;
        s.screen->Height = 64;
        s.font = Create<TZarvoBitmapFont>(s.form);
        s.screen->Initialize();
        fuzz::Check(s.screen->Active() && s.font->Device, "reference screen and font start");
        return s;
    }();
    return scene;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene& s = TheScene();
    fuzz::Input in(data, size);
    const uint32_t points = 1 + in.Byte() % 60;
    const uint8_t styleByte = in.Byte();
    const char* face = kFaces[in.Byte() & 7];
    const uint8_t drawByte = in.Byte();
    const std::string characters(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    TZarvoBitmapFont& font = *s.font;
    font.CreateFromFont(face, characters, points, styleByte & 63);
    fuzz::Check(font.OwnTexture && font.Texture, "an own atlas is made");
    fuzz::Check(font.TextureWidth >= 1 && font.TextureWidth <= kMaxSide &&
                    font.TextureWidth == font.TextureHeight,
                "a square atlas within the device's limit");
    fuzz::Check(font.Characters() ==
                    (characters.empty() ? TZarvoBitmapFont::DefaultCharacters : characters),
                "the characters are kept");

    font.PositionMode = (styleByte & 64) ? pmCenter : pmTopLeft;
    const size_t pieceLength = std::min<size_t>(characters.size(), drawByte & 31);
    s.screen->Clear(0, 0, 0, 255);
    s.screen->BeginScene();
    font.TextOut(int32_t(drawByte & 15) * 4 - 8, int32_t(drawByte >> 4) * 4 - 8,
                 characters.substr(0, pieceLength), int32_t(drawByte >> 6) - 1);
    s.screen->EndScene();
    return 0;
}
