/// @file
/// Streams, collections and the stored settings of forms and components.
///
/// Binary form stream: the signature "TPF0", then one object:
///   object     := ClassName:string ObjectName:string property* Null object* Null
///   property   := Name:string value           (nested objects use dotted names: "Font.Height")
///   string     := length:uint8 bytes
/// Values start with a one-byte tag (TValueType):
///   0 Null, 1 List (values until Null), 2 Int8, 3 Int16, 4 Int32 (little-endian), 5 Extended
///   (80-bit float, 10 bytes), 6 String (uint8 length), 7 Ident (uint8 length), 8 False, 9 True,
///   10 Binary (uint32 length, bytes), 11 Set (identifiers until an empty one), 12 LString
///   (uint32 length), 13 Nil, 14 Collection (items: List of properties closed by Null; Null ends),
///   15 Single (4 bytes), 19 Int64.
///
/// Text form description (one per form):
///   object Form1: TForm1
///     Left = 363                      integers, floats (1.5), 'strings' with '' and #13 codes
///     Color = clBtnFace               identifiers: enumerations, colours, components, methods
///     Font.Style = []                 sets
///     Keyboard.Assigns = {C8000000}   binary values in hex
///     ImageList = <                   collections
///       item
///         Name = 'tile'
///       end>
///     object ZarvoScreen: TZarvoScreen
///     end
///   end
#pragma once

#include "vcl/Classes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EParserError : public Exception {
public:
    using Exception::Exception;
};

class TStream : public TObject {
public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Size() const = 0;
    int64_t Position() const { return position_; }
    void SetPosition(int64_t position) { position_ = position; }
    /// Reads exactly `count` bytes or raises EReadError ("Stream read error").
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

protected:
    int64_t position_ = 0;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size);
    void Clear();
    const uint8_t* Memory() const { return data_.data(); }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    /// Raises EStreamError when the file cannot be read or written.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> data_;
};

class TCollectionItem;

/// A list of owned items of one class, stored as "Name = <item ... end>".
class TCollection : public TPersistent {
    VCL_CLASS(TCollection)
public:
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
    TCollection(TPersistent* owner, const TClassInfo& itemClass, ItemFactory factory);
    ~TCollection() override;

    TCollectionItem* Add();
    void Clear();
    void Delete(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const; ///< raises on an index out of range
    const TClassInfo& ItemClass() const { return *itemClass_; }
    TPersistent* Owner() const { return owner_; }

protected:
    /// Told when the items change (nullptr: many items changed).
    virtual void Update(TCollectionItem* item);

private:
    friend class TCollectionItem;
    TPersistent* owner_;
    const TClassInfo* itemClass_;
    ItemFactory factory_;
    std::vector<TCollectionItem*> items_;
};

class TCollectionItem : public TPersistent {
    VCL_CLASS(TCollectionItem)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return collection_; }
    int Index() const;
    virtual std::string GetDisplayName() const;

private:
    friend class TCollection;
    TCollection* collection_;
};

enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaInt64 = 19,
};

/// Offered to DefineProperties: registers a property that the object reads and writes itself.
class TFiler {
public:
    using TStreamProc = std::function<void(TStream&)>;
    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData,
                                      TStreamProc writeData, bool hasData) = 0;
};

/// Reads a form's binary stream into `root`: creates the owned components in stored order, sets
/// the root's published fields, applies the properties through their setters, resolves component
/// references, binds events to the root's published methods and calls Loaded on everything read.
/// Errors raise EReadError naming the object, the property and the stream offset.
void ReadComponent(TStream& stream, TComponent& root);
/// Writes a component and the components it owns.
void WriteComponent(TStream& stream, TComponent& root);

/// Text form description <-> binary form stream.
std::vector<uint8_t> ObjectTextToBinary(const std::string& text);
std::string ObjectBinaryToText(const std::vector<uint8_t>& binary);

/// Convenience: text -> binary -> ReadComponent.
void ReadFormFromText(TComponent& root, const std::string& text);

} // namespace vcl
