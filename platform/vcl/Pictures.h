/// @file
/// Pictures: graphics loaded from files (Windows bitmaps and PNG, chosen by the file extension)
/// that keep their own file format and write it back to a stream.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Streaming.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EInOutError : public Exception {
public:
    using Exception::Exception;
};

/// A decoded picture: its file bytes (what SaveToStream writes) and its size.
class TGraphic : public TPersistent {
    VCL_CLASS(TGraphic)
public:
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool Empty() const { return data_.empty(); }
    /// Raises EInvalidGraphic when the data is not a picture of this graphic's kind, and an
    /// EStreamError when the file cannot be read. The graphic keeps its old content then.
    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    const std::vector<uint8_t>& Data() const { return data_; }
    void Assign(TPersistent* source) override;

protected:
    /// Checks the data and returns the picture's size; raises EInvalidGraphic when it is not valid.
    virtual void Decode(const std::vector<uint8_t>& data, int32_t& width,
                        int32_t& height) const = 0;

private:
    std::vector<uint8_t> data_;
    int32_t width_ = 0, height_ = 0;
};

class TBitmap : public TGraphic {
    VCL_CLASS(TBitmap)
protected:
    void Decode(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) const override;
};

class TPngImage : public TGraphic {
    VCL_CLASS(TPngImage)
protected:
    void Decode(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) const override;
};

/// Holds one graphic, or none. Stored in form settings as the binary property "Data": the graphic's
/// class name (a length byte and the name) followed by its file bytes.
class TPicture : public TPersistent {
    VCL_CLASS(TPicture)
public:
    TPicture();
    ~TPicture() override;

    TGraphic* Graphic() const { return graphic_.get(); }
    /// The picture as a bitmap, made empty first when it holds another kind of graphic.
    TBitmap* Bitmap();
    int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
    int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }
    /// Picks the graphic class by the file extension (.bmp, .png); an unknown extension raises
    /// EInvalidGraphic.
    void LoadFromFile(const std::string& fileName);
    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;

private:
    std::unique_ptr<TGraphic> graphic_;
};

} // namespace vcl
