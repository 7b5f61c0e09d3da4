// The binary form reader: a form's binary stream applied to its root component.
#include "vcl/Extended.h"
#include "vcl/Streaming.h"

#include "vcl/FormStream.h"
#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vcl {

namespace {

// Reads a binary form stream into a root component. Holds nothing but the bytes and the root, so
// the result depends only on the input.
class Reader : public TFiler {
public:
    // The root is held by reference and must outlive Run.
    Reader(std::vector<uint8_t> bytes, TComponent& root) : data_(std::move(bytes)), root_(root) {}

    // Reads the whole tree first, then resolves references, and only then tells the components
    // that they are loaded. If anything fails before that, the state flags are cleared and the
    // exception passes on without a call to Loaded; components already created and properties
    // already set are not undone here.
    void Run() {
        char sig[4];
        readRaw(sig, 4);
        if (std::memcmp(sig, detail::kFormSignature, 4) != 0) fail("Invalid stream format");
        try {
            readObject(nullptr);
            if (pos_ != data_.size()) fail("Unexpected data after the root object");
            // Waits for the whole tree, because a reference may name a component that is stored
            // later than the one referring to it.
            resolveFixups();
        } catch (...) {
            for (TComponent* c : loaded_) c->ClearState(csLoading | csReading);
            root_.ClearState(csLoading | csReading);
            throw;
        }
        // Every component leaves the reading state before the first Loaded runs, so a Loaded that
        // looks at a sibling does not find it still reading. csLoading is not cleared on this path
        // before the calls.
        for (TComponent* c : loaded_) c->ClearState(csReading);
        root_.ClearState(csReading);
        // Created components come first, in stream order, and the root last, so the root's Loaded
        // can count on theirs having run.
        for (TComponent* c : loaded_) c->Loaded();
        root_.Loaded();
    }

    // Called back from an object's DefineProperties while readProperty looks for a name that is
    // not published. It keeps the read procedure of the first match and ignores other names, as
    // well as the write procedure and the flag.
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc,
                              bool) override {
        if (!definedFound_ && SameText(name, definedName_)) {
            definedFound_ = true;
            definedRead_ = std::move(readData);
        }
    }

private:
    // A component reference waiting for its target. The context and offset are saved because the
    // reader has moved on by the time the reference is resolved, and an error should still point
    // at the original value.
    struct Fixup {
        // Not owned; the object must still exist when resolveFixups runs.
        TObject* instance;
        const TPropInfo* prop;
        std::string name;
        std::string context;
        size_t offset;
    };

    // Puts the current object, the property being read and an offset into the message. Without an
    // explicit offset it reports the current position; callers pass one when the error belongs to
    // the start of something already consumed. It does not return, which is why readInt and
    // readFloat can end in it.
    [[noreturn]] void fail(const std::string& message, size_t at = SIZE_MAX) {
        std::string where = context_.empty() ? root_.ClassName() : context_;
        if (!property_.empty()) where += "." + property_;
        throw EReadError("Error reading " + where + " at offset " +
                         std::to_string(at == SIZE_MAX ? pos_ : at) + ": " + message);
    }

    void readRaw(void* dst, size_t n) {
        // Compares by subtraction: pos_ never exceeds the size, so the difference cannot wrap,
        // whereas pos_ + n could.
        if (data_.size() - pos_ < n) fail("Stream read error (the stream ends too early)");
        std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
    }
    uint8_t readByte() {
        uint8_t b;
        readRaw(&b, 1);
        return b;
    }
    uint8_t peek() {
        if (pos_ >= data_.size()) fail("Stream read error (the stream ends too early)");
        return data_[pos_];
    }
    // Copies the bytes as they are, so the value is right only on a little-endian machine.
    template <class T> T readLE() {
        T v;
        readRaw(&v, sizeof v);
        return v;
    }
    std::string readStr() {
        const uint8_t n = readByte();
        std::string s(n, '\0');
        readRaw(s.data(), n);
        return s;
    }
    std::string readLongStr() {
        const uint32_t n = readLE<uint32_t>();
        // Checked before the string is allocated, so that a damaged length cannot ask for up to 4
        // GB.
        if (n > data_.size() - pos_) fail("Stream read error (the stream ends too early)");
        std::string s(n, '\0');
        readRaw(s.data(), n);
        return s;
    }
    // The signed types extend the sign: an Int8 byte of 0xFF gives -1.
    int64_t readInt(uint8_t tag) {
        switch (tag) {
        case vaInt8:
            return readLE<int8_t>();
        case vaInt16:
            return readLE<int16_t>();
        case vaInt32:
            return readLE<int32_t>();
        case vaInt64:
            return readLE<int64_t>();
        default:
            fail("Invalid property value (an integer was expected)");
        }
    }
    long double readFloat(uint8_t tag) {
        // A whole number may be stored under an integer tag, so a Float property accepts that as
        // well.
        if (detail::IsIntTag(tag)) return static_cast<long double>(readInt(tag));
        if (tag == vaSingle) return static_cast<long double>(readLE<float>());
        if (tag == vaExtended) {
            uint8_t raw[10];
            readRaw(raw, 10);
            return UnpackExtended(raw);
        }
        fail("Invalid property value (a number was expected)");
    }

    // A field of the root's class with this name is asked first, which finds the component's class
    // even if it was not registered. Otherwise the registry decides; the caller handles a null
    // result.
    const TClassInfo* classForChild(const std::string& className, const std::string& name) {
        if (const TFieldInfo* f = root_.ClassType().FindField(name))
            if (f->Class && SameText(f->Class->Name, className)) return f->Class;
        return FindClass(className);
    }

    // Reads one object: class and name, properties up to a Null, then children up to a second
    // Null, by recursion. A null parent marks the root, which already exists and is only filled
    // in; other objects are created here. Whatever their nesting, they are created with the root
    // as owner, and that is where resolveFixups looks them up.
    void readObject(TComponent* parent) {
        const size_t at = pos_;
        // The nesting depth comes from the input, so it is bounded before it can exhaust the
        // stack.
        detail::DepthGuard guard(depth_, [&] { fail("Objects nested too deeply", at); });
        const std::string className = readStr();
        const std::string name = readStr();
        TComponent* instance = nullptr;
        if (!parent) {
            // The stream may name the root's own class or one of its ancestors, so a form stored
            // for a base class can be loaded into a descendant.
            const TClassInfo* c = &root_.ClassType();
            while (c && !SameText(c->Name, className)) c = c->Parent;
            if (!c)
                fail("The stored class " + className + " does not match " + root_.ClassName(), at);
            context_ = name.empty() ? root_.ClassName() : name;
            if (!name.empty()) root_.SetName(name);
            instance = &root_;
            root_.SetState(csLoading | csReading);
        } else {
            context_ = root_.Name() + "." + name;
            const TClassInfo* cls = classForChild(className, name);
            if (!cls || !cls->CreateComponent) fail("Class " + className + " not found", at);
            try {
                instance = cls->CreateComponent(&root_);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            instance->SetState(csLoading | csReading);
            // Recorded before SetName, which may throw: Run then still clears the flags of this
            // component.
            loaded_.push_back(instance);
            try {
                instance->SetName(name);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            // Fills the root's published field of the same name. The class is checked first, since
            // the instance may come from the registry and be unrelated to the field's type.
            if (const TFieldInfo* f = root_.ClassType().FindField(name)) {
                if (f->Class && !instance->InheritsFrom(*f->Class))
                    fail("Field " + name + " cannot hold a " + className, at);
                f->Set(root_, instance);
            }
        }
        while (peek() != vaNull) readProperty(*instance);
        // peek only looked at the Null that ends the properties; this steps over it.
        ++pos_;
        const std::string savedContext = context_;
        while (peek() != vaNull) {
            readObject(instance);
            // The child replaced the context with its own name; later errors belong to this object
            // again.
            context_ = savedContext;
        }
        ++pos_;
    }

    // Reads a name and its value. A dotted name is followed one object at a time: for
    // "Font.Height" the loop gets the object behind Font, and Height is then looked up on that
    // object. The last part is a collection, a settable property or a name known only to
    // DefineProperties, tried in that order.
    void readProperty(TPersistent& start) {
        const size_t at = pos_;
        const std::string path = readStr();
        property_ = path;
        TPersistent* obj = &start;
        size_t from = 0;
        for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', from)) {
            const std::string seg = path.substr(from, dot - from);
            const TPropInfo* p = obj->ClassType().FindProp(seg);
            if (!p || p->Kind != TTypeKind::Class) fail("Property " + seg + " does not exist", at);
            obj = dynamic_cast<TPersistent*>(std::get<TObject*>(p->Get(*obj)));
            if (!obj) fail("Property " + seg + " has no object", at);
            from = dot + 1;
        }
        const std::string name = path.substr(from);
        const TPropInfo* prop = obj->ClassType().FindProp(name);
        // Only a collection can be stored under its bare name; properties of other nested objects
        // arrive by dotted names.
        if (prop && prop->Kind == TTypeKind::Class) {
            auto* coll = dynamic_cast<TCollection*>(std::get<TObject*>(prop->Get(*obj)));
            if (!coll || readByte() != vaCollection) fail("Invalid property value", at);
            readCollection(*coll);
        } else if (prop && prop->Set) {
            readValue(*obj, *prop);
        } else if (prop) {
            fail("Property " + name + " is read-only", at);
        } else {
            // The lookup passes through these members: set the name, let the object offer its
            // binary properties to DefineBinaryProperty, then see whether one matched.
            definedName_ = name;
            definedFound_ = false;
            definedRead_ = nullptr;
            obj->DefineProperties(*this);
            if (!definedFound_) fail("Property " + name + " does not exist", at);
            auto readData = std::move(definedRead_);
            if (readByte() != vaBinary) fail("Invalid property value (binary data expected)");
            const uint32_t n = readLE<uint32_t>();
            if (n > data_.size() - pos_) fail("Stream read error (the stream ends too early)");
            // The read procedure gets a copy of just its own n bytes and so cannot run into the
            // data that follows.
            TMemoryStream s(
                std::vector<uint8_t>(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                     data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n)));
            try {
                readData(s);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            // Moves past the block by its stored length, however much of it the procedure has
            // read.
            pos_ += n;
        }
        // Otherwise an error found between two properties would name the one already finished.
        property_.clear();
    }

    // Replaces the contents: existing items are deleted first, even if the stream holds none.
    void readCollection(TCollection& coll) {
        coll.Clear();
        while (peek() != vaNull) {
            uint8_t t = readByte();
            if (detail::IsIntTag(t)) {
                // The optional index is read only to get past it; items are added in stream order.
                readInt(t);
                t = readByte();
            }
            if (t != vaList) fail("Invalid collection item");
            TCollectionItem* item = coll.Add();
            // readProperty overwrites and then clears property_, so the collection's own name is
            // kept for errors in later items.
            const std::string saved = property_;
            while (peek() != vaNull) readProperty(*item);
            property_ = saved;
            ++pos_;
        }
        ++pos_;
    }

    // Calls the setter and turns any standard exception it throws into a read error carrying the
    // object, property and offset.
    void apply(TObject& obj, const TPropInfo& prop, const TValue& v, size_t at) {
        try {
            prop.Set(obj, v);
        } catch (const std::exception& e) {
            fail(e.what(), at);
        }
    }

    std::string readIdent(uint8_t tag) {
        if (tag != vaIdent) fail("Invalid property value (an identifier was expected)");
        return readStr();
    }

    // The property's kind decides what is acceptable and the stored tag has to fit it. The offset
    // is taken before the tag, so errors point at the start of the value.
    void readValue(TObject& obj, const TPropInfo& prop) {
        const size_t at = pos_;
        const uint8_t tag = readByte();
        switch (prop.Kind) {
        case TTypeKind::Integer: {
            const int64_t v = readInt(tag);
            // Both limits are inclusive. A property that leaves both at their default of 0 accepts
            // only 0.
            if (v < prop.MinValue || v > prop.MaxValue)
                fail("Value " + std::to_string(v) + " out of range (" +
                         std::to_string(prop.MinValue) + ".." + std::to_string(prop.MaxValue) + ")",
                     at);
            apply(obj, prop, TValue(v), at);
            break;
        }
        case TTypeKind::Float:
            apply(obj, prop, TValue(readFloat(tag)), at);
            break;
        case TTypeKind::Boolean:
            if (tag != vaTrue && tag != vaFalse)
                fail("Invalid property value (True or False expected)", at);
            apply(obj, prop, TValue(tag == vaTrue), at);
            break;
        case TTypeKind::Enumeration: {
            const std::string id = readIdent(tag);
            const auto& names = *prop.EnumNames;
            auto it = std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameText(n, id); });
            if (it == names.end()) fail("Invalid property value: unknown identifier " + id, at);
            // The value is the identifier's position in the list, so the third name gives 2.
            apply(obj, prop, TValue(static_cast<int64_t>(it - names.begin())), at);
            break;
        }
        case TTypeKind::Set: {
            if (tag != vaSet) fail("Invalid property value (a set was expected)", at);
            int64_t bits = 0;
            // Members run up to an empty name. Each sets the bit of its position: the first and
            // third names give 1 + 4 = 5, a repeated name changes nothing, and an empty set gives
            // 0.
            for (std::string id = readStr(); !id.empty(); id = readStr()) {
                const auto& names = *prop.EnumNames;
                auto it = std::find_if(names.begin(), names.end(),
                                       [&](const std::string& n) { return SameText(n, id); });
                if (it == names.end()) fail("Invalid property value: unknown identifier " + id, at);
                bits |= int64_t(1) << (it - names.begin());
            }
            apply(obj, prop, TValue(bits), at);
            break;
        }
        case TTypeKind::String:
            if (tag == vaString)
                apply(obj, prop, TValue(readStr()), at);
            else if (tag == vaLString)
                apply(obj, prop, TValue(readLongStr()), at);
            else
                fail("Invalid property value (a string was expected)", at);
            break;
        case TTypeKind::Color: {
            int64_t v = 0;
            if (tag == vaIdent) {
                const std::string id = readStr();
                int32_t c = 0;
                if (!IdentToColor(id, c)) fail("Invalid property value: unknown colour " + id, at);
                v = c;
            } else {
                v = readInt(tag);
                // Accepts the signed and the unsigned 32-bit range, since a colour with its top
                // bit set can be written either way.
                if (v < std::numeric_limits<int32_t>::min() ||
                    v > std::numeric_limits<uint32_t>::max())
                    fail("Colour value out of range", at);
                // Folds the unsigned spelling onto the signed one: 4278190085 (0xFF000005) becomes
                // -16777211.
                v = static_cast<int32_t>(static_cast<uint32_t>(v));
            }
            apply(obj, prop, TValue(v), at);
            break;
        }
        case TTypeKind::Component:
            if (tag == vaNil) {
                apply(obj, prop, TValue(static_cast<TObject*>(nullptr)), at);
            } else {
                // Only the name is noted, because the target may not exist yet; the setter runs
                // later, in resolveFixups.
                fixups_.push_back({&obj, &prop, readIdent(tag), context_ + "." + property_, at});
            }
            break;
        case TTypeKind::Method: {
            if (tag == vaNil) {
                // Nil sets an event with neither name nor function.
                apply(obj, prop, TValue(TMethodValue{}), at);
                break;
            }
            const std::string name = readIdent(tag);
            // Handlers are looked up in the root's class and bound to the root, whichever object
            // has the event.
            const TMethodInfo* m = root_.ClassType().FindMethod(name);
            if (!m) fail("Method " + name + " not found in " + root_.ClassName(), at);
            // A std::any does not convert between function types, so the signatures must match
            // exactly.
            if (m->Type != prop.EventType)
                fail("Method " + name + " does not fit the event's signature", at);
            apply(obj, prop, TValue(TMethodValue{m->Name, m->Bind(root_)}), at);
            break;
        }
        case TTypeKind::Class:
            // readProperty deals with Class properties before it calls readValue.
            fail("Invalid property value", at);
        }
    }

    // Sets the noted references in stream order. The root's own name is tried before its
    // components, and a property without RefClass takes a component of any class. Errors are
    // thrown directly instead of through fail, which would report where reading ended.
    void resolveFixups() {
        for (const Fixup& f : fixups_) {
            TComponent* c = SameText(f.name, root_.Name()) ? &root_ : root_.FindComponent(f.name);
            if (!c || (f.prop->RefClass && !c->InheritsFrom(f.prop->RefClass()))) {
                throw EReadError("Error reading " + f.context + " at offset " +
                                 std::to_string(f.offset) + ": Unresolved reference to " + f.name);
            }
            try {
                f.prop->Set(*f.instance, TValue(static_cast<TObject*>(c)));
            } catch (const std::exception& e) {
                throw EReadError("Error reading " + f.context + " at offset " +
                                 std::to_string(f.offset) + ": " + e.what());
            }
        }
    }

    std::vector<uint8_t> data_;
    // Stays within 0 and data_.size(); the length checks rely on it.
    size_t pos_ = 0;
    int depth_ = 0;
    TComponent& root_;
    // Created components in stream order, without the root, which Run treats separately.
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
    std::string context_;
    std::string property_;
    // This and the two members below carry one lookup between readProperty and
    // DefineBinaryProperty.
    std::string definedName_;
    bool definedFound_ = false;
    TStreamProc definedRead_;
};

} // namespace

// Takes everything from the stream's current position to its end, so nothing else may follow the
// form there. With nothing left to read the buffer stays empty, and Run fails on the signature.
void ReadComponent(TStream& stream, TComponent& root) {
    std::vector<uint8_t> bytes;
    const int64_t n = stream.Size() - stream.Position();
    if (n > 0) {
        bytes.resize(static_cast<size_t>(n));
        stream.ReadBuffer(bytes.data(), n);
    }
    Reader(std::move(bytes), root).Run();
}

} // namespace vcl
