// The one encoder of the binary form layout described in Streaming.h: the signature, the frame of
// objects and properties, and every kind of value (integers in their smallest tag, floats,
// strings, identifiers, binary values, sets, lists, collections). The binary writer and the
// conversion of text to binary both write through it, so a value has one encoding whichever way it
// is stored. Internal to vcl.
#pragma once

#include "vcl/Streaming.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcl::detail {

class FormEncoder {
public:
    // Raises the caller's own error for a name, identifier or set member longer than the 255
    // bytes its length byte can count: the writer's names the value, the text parser's the line.
    // Without a handler, or should it return, the encoder raises EFilerError.
    using TooLongHandler = std::function<void(const std::string& name)>;

    explicit FormEncoder(TooLongHandler tooLong = {});

    // "TPF0", which opens every stream.
    void Signature();
    // An object's class and object name; its properties, a Null (End), its children and a Null
    // (End) follow.
    void BeginObject(const std::string& className, const std::string& objectName);
    // A property's name, dotted for properties of nested objects ("Font.Height"); its value
    // follows.
    void PropertyName(const std::string& name);
    // Null: closes an object's properties, its children, a list, a collection item or a
    // collection.
    void End();

    // Int8, Int16, Int32 or Int64: the smallest that holds the value.
    void Integer(int64_t value);
    // Extended: the 80-bit float's 10 bytes.
    void Float(long double value);
    void Boolean(bool value);
    void Nil();
    // String with a length byte up to 255 bytes, LString with a 32-bit length beyond.
    void String(const std::string& value);
    void Ident(const std::string& name);
    void Binary(const std::vector<uint8_t>& bytes);
    // A set: its members' names, closed by an empty name (EndSet).
    void BeginSet();
    void SetMember(const std::string& name);
    void EndSet();
    // Values until End().
    void BeginList();
    // Items until End(); each item is BeginItem(), its properties and End(), optionally after the
    // item's index as an Integer.
    void BeginCollection();
    void BeginItem();

    // The bytes written so far, handed over; the encoder starts empty again.
    std::vector<uint8_t> Take();

private:
    void tag(TValueType t);
    void shortString(const std::string& s);
    template <class T> void little(T value);

    TooLongHandler tooLong_;
    std::vector<uint8_t> out_;
};

} // namespace vcl::detail
