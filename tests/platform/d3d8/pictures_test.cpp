// Picture files nobody on the project made (tests/data, see its README) through
// D3DXCreateTextureFromFileInMemoryEx on the reference device.
//
// Every valid picture decodes to the pixels recorded in picture_checksums.txt. Those checksums
// were taken once after comparing every pixel with ImageMagick's decode; to repeat that check
// (and print the table again) run
//   ZARVO_CHECK_WITH_IMAGEMAGICK=1 ./test_platform_d3d8 --gtest_filter='Pictures*'
// Broken and questionable files must be refused with a failure code or decoded, without a crash
// or a hang.
#include "Scenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace d3d8test;
namespace fs = std::filesystem;

namespace {

const fs::path kTestData = fs::path(ZARVO_SOURCE_DIR) / "tests" / "data";

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> FilesIn(const std::string& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kTestData / folder, ec))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = win::CreateMessageWindow(nullptr);
        device_ = std::make_unique<SceneDevice>(D3DDEVTYPE_REF, window_, 8, 8, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(device_->Ok());
    }
    void TearDown() override {
        device_.reset();
        if (window_) win::DestroyWindow(window_);
    }

    // Decodes through the texture loader into A8R8G8B8 and reads the picture's pixels back.
    HRESULT Decode(const std::vector<uint8_t>& bytes, zt::Image& out) {
        ComPtr<IDirect3DTexture8> tex;
        D3DXIMAGE_INFO info{};
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device_->Dev(), bytes.data(), UINT(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
            D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr,
            tex.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        out = zt::Image(int(info.Width), int(info.Height));
        for (int y = 0; y < out.height; ++y)
            std::memcpy(&out.At(0, y),
                        static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch),
                        size_t(out.width) * 4);
        tex->UnlockRect(0);
        return hr;
    }

    HWND window_ = nullptr;
    std::unique_ptr<SceneDevice> device_;
};

std::map<std::string, std::string> LoadChecksums() {
    std::map<std::string, std::string> table;
    std::ifstream in(fs::path(ZARVO_SOURCE_DIR) / "tests/platform/d3d8/picture_checksums.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, value;
        if (line.empty() || line[0] == '#' || !(fields >> name >> value)) continue;
        table[name] = value;
    }
    return table;
}

// ImageMagick's decode of the file as 8-bit RGBA, or an empty image. The pixel values are taken
// as stored ("-set colorspace sRGB"): no gamma conversion, as the texture loader does none.
zt::Image DecodeWithImageMagick(const fs::path& path) {
    zt::Image img;
    const std::string cmd =
        "convert '" + path.string() + "' -set colorspace sRGB -depth 8 rgba:- 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return img;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    pclose(pipe);
    img.argb.resize(bytes.size() / 4);
    for (size_t i = 0; i < img.argb.size(); ++i)
        img.argb[i] = (uint32_t(bytes[4 * i + 3]) << 24) | (uint32_t(bytes[4 * i]) << 16) |
                      (uint32_t(bytes[4 * i + 1]) << 8) | bytes[4 * i + 2];
    return img;
}

TEST_F(Pictures, ValidPicturesDecodeToTheRecordedPixels) {
    const bool checkWithImageMagick = std::getenv("ZARVO_CHECK_WITH_IMAGEMAGICK") != nullptr;
    const auto checksums = LoadChecksums();
    std::vector<fs::path> files = FilesIn("png/pngsuite", ".png");
    for (const auto& f : FilesIn("png/interlaced", ".png")) files.push_back(f);
    for (const auto& f : FilesIn("bmp/g", ".bmp")) files.push_back(f);
    ASSERT_GT(files.size(), 80u);
    std::ostringstream table;
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, kTestData).string();
        SCOPED_TRACE(name);
        zt::Image img;
        ASSERT_EQ(Decode(ReadFile(file), img), D3D_OK);
        char sum[32];
        std::snprintf(sum, sizeof sum, "%016llx",
                      static_cast<unsigned long long>(zt::Checksum(img)));
        table << name << " " << sum << "\n";
        if (checkWithImageMagick) {
            zt::Image expected = DecodeWithImageMagick(file);
            expected.width = img.width;
            expected.height = img.height;
            ASSERT_EQ(expected.argb.size(), img.argb.size());
            // BMP files carry no transparency for the texture loader: compare colour only.
            if (file.extension() == ".bmp")
                for (uint32_t& p : expected.argb) p |= 0xFF000000u;
            // From 16 bits per sample the loader rounds to the nearest 8-bit value, ImageMagick
            // may land one below.
            const bool deep = name.find("16.png") != std::string::npos;
            EXPECT_TRUE(zt::ImagesMatch(img, expected, "decode_" + file.stem().string(),
                                        zt::Tolerance{deep ? 1 : 0, 0.0}));
        } else {
            const auto it = checksums.find(name);
            ASSERT_NE(it, checksums.end()) << "no checksum recorded";
            EXPECT_EQ(it->second, sum);
        }
    }
    if (checkWithImageMagick) std::printf("%s", table.str().c_str());
}

TEST_F(Pictures, BrokenAndQuestionableFilesAreRefusedOrDecoded) {
    std::vector<fs::path> files = FilesIn("png/crashers", ".png");
    for (const auto& f : FilesIn("bmp/b", ".bmp")) files.push_back(f);
    for (const auto& f : FilesIn("bmp/q", ".bmp")) files.push_back(f);
    ASSERT_GT(files.size(), 60u);
    int refused = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        zt::Image img;
        const HRESULT hr = Decode(ReadFile(file), img);
        if (FAILED(hr)) {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            ++refused;
        } else {
            EXPECT_GT(img.width, 0);
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
