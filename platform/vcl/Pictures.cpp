/*
 * Loads bitmaps and PNG images and keeps their original file bytes, which are written back
 * unchanged; decoding serves only to check the data and learn its size. Both kinds share the
 * loading code of the base class and differ in their Decode override. A picture holds one graphic
 * and picks its class by the file extension or, in a stored form, by the class name in front of
 * the data. Loading goes into a new graphic first, so a failure leaves the old one in place.
 */
#include "vcl/Pictures.h"

#include "picture/Picture.h"
#include "vcl/TypInfo.h"

namespace vcl {

namespace {
// The largest picture a graphic accepts; larger ones are refused before any pixel is allocated.
// Twice the largest texture a device makes (2048): a larger picture could never become a texture,
// and a few hundred bytes of run-length-coded bitmap can announce one, which at 16384 on a side
// took over 2 GB and half a minute to decode.
constexpr unsigned kMaxPictureSide = 4096;

void decodeWith(const std::vector<uint8_t>& data, picture::Format expected, const char* what,
                int32_t& width, int32_t& height) {
    picture::Pixels p;
    // The format is compared as well, so a PNG file renamed to .bmp is refused although it
    // decodes. The sizes are written only after the checks pass, and the decoded pixels are
    // dropped on return.
    if (data.empty() ||
        !picture::Decode(data.data(), data.size(), kMaxPictureSide, kMaxPictureSide, p) ||
        p.format != expected)
        throw EInvalidGraphic(std::string(what) + " image is not valid");
    width = p.width;
    height = p.height;
}
} // namespace

const TClassInfo& TGraphic::StaticClass() {
    static const TClassInfo info = ClassBuilder<TGraphic, TPersistent>("TGraphic").Build();
    return info;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TMemoryStream s;
    s.LoadFromFile(fileName);
    try {
        LoadFromStream(s);
    } catch (const EInvalidGraphic& e) {
        // Adds the file name to the message, as in: PNG image is not valid: "a.png". Other
        // exceptions pass through unchanged.
        throw EInvalidGraphic(std::string(e.what()) + ": \"" + fileName + "\"");
    }
}

void TGraphic::LoadFromStream(TStream& stream) {
    // Takes everything from the current position to the end, so a graphic has to be the last thing
    // in its stream.
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::max<int64_t>(0, stream.Size() - stream.Position())));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t w = 0, h = 0;
    // Decoding comes before any member changes; when it throws, the old bytes and size are still a
    // matching set.
    Decode(bytes, w, h);
    data_ = std::move(bytes);
    width_ = w;
    height_ = h;
}

void TGraphic::SaveToStream(TStream& stream) const {
    if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TGraphic::Assign(TPersistent* source) {
    // The class must be exactly the same, not just related: there is one class info object per
    // class, so comparing addresses is enough. The size is copied with the bytes and nothing is
    // decoded again.
    if (auto* g = dynamic_cast<TGraphic*>(source); g && &g->ClassType() == &ClassType()) {
        data_ = g->data_;
        width_ = g->width_;
        height_ = g->height_;
        return;
    }
    TPersistent::Assign(source);
}

const TClassInfo& TBitmap::StaticClass() {
    static const TClassInfo info = ClassBuilder<TBitmap, TGraphic>("TBitmap").Build();
    return info;
}

void TBitmap::Decode(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) const {
    decodeWith(data, picture::Format::Bmp, "Bitmap", width, height);
}

const TClassInfo& TPngImage::StaticClass() {
    static const TClassInfo info = ClassBuilder<TPngImage, TGraphic>("TPngImage").Build();
    return info;
}

void TPngImage::Decode(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) const {
    decodeWith(data, picture::Format::Png, "PNG", width, height);
}

const TClassInfo& TPicture::StaticClass() {
    static const TClassInfo info = ClassBuilder<TPicture, TPersistent>("TPicture").Build();
    return info;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
    // Also true when no graphic is held. The one replaced is deleted, so a pointer obtained from
    // Graphic() before this call is no longer valid.
    if (!dynamic_cast<TBitmap*>(graphic_.get())) graphic_ = std::make_unique<TBitmap>();
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
    // Lower case first, so "LOGO.BMP" is found too.
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    std::unique_ptr<TGraphic> g;
    if (ext == ".bmp" || ext == ".dib") {
        g = std::make_unique<TBitmap>();
    } else if (ext == ".png") {
        g = std::make_unique<TPngImage>();
    } else {
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    }
    g->LoadFromFile(fileName);
    graphic_ = std::move(g);
}

void TPicture::Assign(TPersistent* source) {
    if (!source) {
        graphic_.reset();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        if (!p->graphic_) {
            graphic_.reset();
            return;
        }
        // The copy is finished before the old graphic is released, which also makes assigning a
        // picture to itself work.
        std::unique_ptr<TGraphic> g;
        if (dynamic_cast<TPngImage*>(p->graphic_.get())) {
            g = std::make_unique<TPngImage>();
        } else {
            g = std::make_unique<TBitmap>();
        }
        g->Assign(p->graphic_.get());
        graphic_ = std::move(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::DefineProperties(TFiler& filer) {
    // The arguments are the reading procedure, the writing procedure and whether there is
    // something to write. The last one keeps the writing procedure, which uses graphic_ unchecked,
    // from being called on an empty picture.
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
            // A bitmap is stored as the byte 7, the letters "TBitmap" and then the file bytes.
            uint8_t n = 0;
            s.ReadBuffer(&n, 1);
            std::string cls(n, '\0');
            s.ReadBuffer(cls.data(), n);
            std::unique_ptr<TGraphic> g;
            if (cls == "TBitmap") {
                g = std::make_unique<TBitmap>();
            } else if (cls == "TPngImage") {
                g = std::make_unique<TPngImage>();
            } else {
                throw EInvalidGraphic("Unknown picture class " + cls);
            }
            // The form reader passes a stream that ends with this property's data, so reading to
            // the end takes exactly the file bytes.
            g->LoadFromStream(s);
            graphic_ = std::move(g);
        },
        [this](TStream& s) {
            const std::string cls = graphic_->ClassName();
            const auto n = static_cast<uint8_t>(cls.size());
            s.WriteBuffer(&n, 1);
            s.WriteBuffer(cls.data(), n);
            graphic_->SaveToStream(s);
        },
        graphic_ && !graphic_->Empty());
}

} // namespace vcl
