#include "Unit1.h"

#include "vcl/TypInfo.h"

using namespace vcl;
using namespace d3d8;

// The form description, embedded at build time from Unit1.form.
extern const char* const kUnit1Form;

TForm1* Form1 = nullptr;

const TImageInfo MonsterInfo[7] = {
    {840, 430, 70, "Ko"},  {784, 385, 98, "Salt Viper"}, {1368, 765, 171, "Rn"},
    {540, 320, 54, "Vy"},  {1722, 555, 123, "Lh"},       {368, 375, 46, "Pw"},
    {432, 395, 54, "Xe"},
};

const TClassInfo& TForm1::StaticClass() {
    static const TClassInfo info = ClassBuilder<TForm1, TForm>("TForm1")
                                       .Field("ZarvoScreen", &TForm1::ZarvoScreen)
                                       .Field("ZarvoTimer", &TForm1::ZarvoTimer)
                                       .Field("MonsterImageList", &TForm1::MonsterImageList)
                                       .Field("TileImageList", &TForm1::TileImageList)
                                       .Field("UIImageList", &TForm1::UIImageList)
                                       .Method("FormCreate", &TForm1::FormCreate)
                                       .Method("FormClose", &TForm1::FormClose)
                                       .Method("FormKeyUp", &TForm1::FormKeyUp)
                                       .Method("ZarvoScreenInit", &TForm1::ZarvoScreenInit)
                                       .Method("ZarvoTimerTimer", &TForm1::ZarvoTimerTimer)
                                       .Build();
    return info;
}

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {}

std::string TForm1::FormDescription() const { return kUnit1Form; }

void TForm1::LoadPicture() {
    const std::string folder = ExtractFilePath(Application->ExeName());
    for (const TImageInfo& info : MonsterInfo) {
        TImageListItem* item = MonsterImageList->ImageList->Add();
        item->Picture->Bitmap()->LoadFromFile(folder + "/monster/" + info.Name + ".bmp");
        item->PictureWidth = info.Width;
        item->PictureHeight = info.Height;
        item->Name = info.Name;
        item->SetTileWidth(info.TileWidth);
        item->SetTileHeight(item->PictureHeight / 5);
        item->Transparent = true;
        item->TransparentColor = clLime;
    }
    TImageListItem* tile = TileImageList->ImageList->Add();
    tile->Picture->Bitmap()->LoadFromFile(folder + "/tile/" + "floor.bmp");
    tile->Name = "tile";
    tile->PictureWidth = 800;
    tile->PictureHeight = 480;
    tile->SetTileWidth(160);
    tile->SetTileHeight(80);
    tile->Transparent = true;
    tile->TransparentColor = clLime;
    TImageListItem* finger = UIImageList->ImageList->Add();
    finger->Picture->Bitmap()->LoadFromFile(folder + "/ui/" + "finger.bmp");
    finger->Name = "finger";
    finger->PictureWidth = 31;
    finger->PictureHeight = 26;
    finger->SetTileWidth(31);
    finger->SetTileHeight(26);
    finger->Transparent = true;
    finger->TransparentColor = clLime;
}

void TForm1::FormCreate(TObject*) {
    Randomize();
    LoadPicture();
    SetClientWidth(800);
    SetClientHeight(600);
    ZarvoScreen->Width = ClientWidth();
    ZarvoScreen->Height = ClientHeight();
    ZarvoScreen->Initialize();
    ZarvoTimer->SetEnabled(true);
    ZarvoScreen->Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
}

void TForm1::FormClose(TObject*, TCloseAction&) { ZarvoTimer->SetEnabled(false); }

void TForm1::FormKeyUp(TObject*, uint16_t& Key, TShiftState) {
    if (Key == 27) Close();
}

void TForm1::ZarvoScreenInit(TObject*) {}

void TForm1::ZarvoTimerTimer(TObject*) {
    if (!ZarvoScreen->Active()) return;
    ZarvoScreen->Clear(0, 0, 0, 0);
    ZarvoScreen->BeginScene();
    TImageListItem* tile = TileImageList->ImageList->Find("tile");
    const uint32_t c = RGBAToARGB(65, 65, 65, 255);
    for (int i = 0; i < 30; ++i)
        tile->Draw((i % 6) * 130, (i / 6) * 110, 0, 0, 0, 1, 1, c, c, c, c, false, false, i, 0);
    MonsterImageList->ImageList->Find("Ko")->Draw(300, 250, 0, 0, 0, 1, 1, c, c, c, c, false,
                                                 false, int32_t(FrameCount / 300 % 12), 0);
    ZarvoScreen->EndScene();
    ++FrameCount;
}
