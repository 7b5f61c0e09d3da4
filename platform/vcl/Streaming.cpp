/*
 * Converts forms between live components, a binary stream and readable text. Reader and Writer
 * translate between components and binary, Parser and TextWriter between text and binary, so text
 * reaches a component only by way of the binary form. All four share one layout: a signature, then
 * for an object its class name, its name, its properties up to a vaNull and its children up to
 * another vaNull. A change to that layout has to be made in each of them.
 */
#include "vcl/Streaming.h"

#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace vcl {

// ---- Binary reader -------------------------------------------------------------------------

namespace {

const char kSignature[4] = {'T', 'P', 'F', '0'};

// Besides ordinary values, this recognises the optional index in front of a collection item.
bool isIntTag(uint8_t t) {
    return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64;
}

// Nesting deeper than any real form is refused, so that no input can exhaust the stack.
constexpr int kMaxDepth = 64;

// Counts nesting for the lifetime of a recursive call. Objects and values that share a counter
// share the limit as well.
struct DepthGuard {
    template <class F> DepthGuard(int& depth, F onTooDeep) : depth_(depth) {
        if (++depth_ > kMaxDepth) {
            // The destructor does not run when a constructor throws, so the count is taken back by
            // hand: the 65th level puts it back to 64. The callback has to throw; if it returned,
            // the level would be subtracted twice.
            --depth_;
            onTooDeep();
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int& depth_;
};

// Reads a binary form stream into a root component. Holds nothing but the bytes and the root, so
// the result depends only on the input.
class Reader : public TFiler {
public:
    Reader(std::vector<uint8_t> bytes, TComponent& root) : data_(std::move(bytes)), root_(root) {}

    void Run() {
        char sig[4];
        // Checked before the try block: no component has been given a loading state yet, so there
        // is nothing to undo.
        readRaw(sig, 4);
        if (std::memcmp(sig, kSignature, 4) != 0) fail("Invalid stream format");
        try {
            readObject(nullptr);
            if (pos_ != data_.size()) fail("Unexpected data after the root object");
            // References wait until the whole stream is read, because a property may name a
            // component that is stored further on.
            resolveFixups();
        } catch (...) {
            // On failure the loading flags are taken off what was created so far. The components
            // themselves are not removed here; they were created with the root as owner.
            for (TComponent* c : loaded_) c->ClearState(csLoading | csReading);
            root_.ClearState(csLoading | csReading);
            throw;
        }
        // csReading is cleared on everything before the first Loaded call, so a Loaded method that
        // looks at a sibling does not find it still reading. The root comes last, after its
        // components.
        for (TComponent* c : loaded_) c->ClearState(csReading);
        root_.ClearState(csReading);
        for (TComponent* c : loaded_) c->Loaded();
        root_.Loaded();
    }

    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc,
                              bool) override {
        // Called back from the object's DefineProperties while readProperty looks for a name. It
        // only keeps the reading procedure of the first match; readProperty runs it later, once
        // the data's tag and length are checked.
        if (!definedFound_ && SameText(name, definedName_)) {
            definedFound_ = true;
            definedRead_ = std::move(readData);
        }
    }

private:
    // A component reference to be set later. Context and offset are stored with it because the
    // reader has moved on by the time an unresolved name is reported.
    struct Fixup {
        TObject* instance;
        const TPropInfo* prop;
        std::string name;
        std::string context;
        size_t offset;
    };

    // Names the place as owner, component and property, for example "Form1.Button1.Caption".
    // Without a given offset it reports the current position; callers that have already read on
    // pass the start of the item.
    [[noreturn]] void fail(const std::string& message, size_t at = SIZE_MAX) {
        std::string where = context_.empty() ? root_.ClassName() : context_;
        if (!property_.empty()) where += "." + property_;
        throw EReadError("Error reading " + where + " at offset " +
                         std::to_string(at == SIZE_MAX ? pos_ : at) + ": " + message);
    }

    void readRaw(void* dst, size_t n) {
        // pos_ never passes the end, so the subtraction cannot wrap, while pos_ + n could for a
        // huge n.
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
        // Looks without consuming. At the start of a property or child the byte is either vaNull,
        // which ends the list, or the length of the next name.
        if (pos_ >= data_.size()) fail("Stream read error (the stream ends too early)");
        return data_[pos_];
    }
    template <class T> T readLE() {
        T v;
        // The bytes are copied as they stand, so the stream's number order is that of a
        // little-endian machine.
        readRaw(&v, sizeof v);
        return v;
    }
    std::string readStr() {
        // One length byte limits these strings to 255 characters. Length 0 is valid and is what
        // ends a set.
        const uint8_t n = readByte();
        std::string s(n, '\0');
        readRaw(s.data(), n);
        return s;
    }
    std::string readLongStr() {
        const uint32_t n = readLE<uint32_t>();
        // Checked before the string is made, so a damaged length cannot ask for up to 4 GB of
        // memory.
        if (n > data_.size() - pos_) fail("Stream read error (the stream ends too early)");
        std::string s(n, '\0');
        readRaw(s.data(), n);
        return s;
    }
    int64_t readInt(uint8_t tag) {
        switch (tag) {
        case vaInt8:
            // The signed types matter: the byte $FF has to come back as -1, not 255.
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
        // A whole number is accepted for a float property, so "5" in a text form, stored as an
        // integer, becomes 5.0.
        if (isIntTag(tag)) return static_cast<long double>(readInt(tag));
        if (tag == vaSingle) return readLE<float>();
        if (tag == vaExtended) {
            long double v = 0;
            uint8_t raw[10];
            readRaw(raw, 10);
            std::memcpy(&v, raw, 10);
            return v;
        }
        fail("Invalid property value (a number was expected)");
    }

    const TClassInfo* classForChild(const std::string& className, const std::string& name) {
        // A published field of the same name supplies the class when its declared class has the
        // stored name, and the class then need not be found by FindClass. A field declared with
        // another class, such as a base class, falls through to that lookup.
        if (const TFieldInfo* f = root_.ClassType().FindField(name))
            if (f->Class && SameText(f->Class->Name, className)) return f->Class;
        return FindClass(className);
    }

    void readObject(TComponent* parent) {
        // The start of the object, kept for messages about its header, which is already consumed
        // when they are raised.
        const size_t at = pos_;
        DepthGuard guard(depth_, [&] { fail("Objects nested too deeply", at); });
        const std::string className = readStr();
        const std::string name = readStr();
        TComponent* instance = nullptr;
        if (!parent) {
            // The stored class may be the root's own class or one of its ancestors, so a
            // description saved as TForm can be read into a form derived from it.
            const TClassInfo* c = &root_.ClassType();
            while (c && !SameText(c->Name, className)) c = c->Parent;
            if (!c)
                fail("The stored class " + className + " does not match " + root_.ClassName(), at);
            context_ = name.empty() ? root_.ClassName() : name;
            // A description without a name leaves the root's name as it is.
            if (!name.empty()) root_.SetName(name);
            instance = &root_;
            // Set before any property is read, so that setters can tell loading from a change at
            // run time.
            root_.SetState(csLoading | csReading);
        } else {
            context_ = root_.Name() + "." + name;
            const TClassInfo* cls = classForChild(className, name);
            if (!cls || !cls->CreateComponent) fail("Class " + className + " not found", at);
            try {
                // The owner is the root, however deep the object is nested in the stream. That is
                // why FindComponent on the root can resolve references later.
                instance = cls->CreateComponent(&root_);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            // State and list entry come before SetName: if the name is refused, the cleanup in Run
            // still finds this component.
            instance->SetState(csLoading | csReading);
            loaded_.push_back(instance);
            try {
                instance->SetName(name);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            if (const TFieldInfo* f = root_.ClassType().FindField(name)) {
                // The field has a declared type; storing an unrelated class in it would let the
                // program use the object as something it is not.
                if (f->Class && !instance->InheritsFrom(*f->Class))
                    fail("Field " + name + " cannot hold a " + className, at);
                // The field is filled before the component's own properties are read, so code run
                // by its setters can already use it.
                f->Set(root_, instance);
            }
        }
        while (peek() != vaNull) readProperty(*instance);
        ++pos_;
        // Reading a child changes context_. Putting it back after each child makes a later error
        // name this object again.
        const std::string savedContext = context_;
        while (peek() != vaNull) {
            readObject(instance);
            context_ = savedContext;
        }
        ++pos_;
    }

    void readProperty(TPersistent& start) {
        // A name may be a path. For "Font.Height" the loop finds the property Font, moves on to
        // the object it holds and leaves "Height" as the name to look up there.
        const size_t at = pos_;
        const std::string path = readStr();
        property_ = path;
        TPersistent* obj = &start;
        size_t from = 0;
        for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', from)) {
            const std::string seg = path.substr(from, dot - from);
            const TPropInfo* p = obj->ClassType().FindProp(seg);
            if (!p || p->Kind != TTypeKind::Class) fail("Property " + seg + " does not exist", at);
            // The cast gives null both for an empty property and for an object that is not
            // persistent; neither can take a nested property.
            obj = dynamic_cast<TPersistent*>(std::get<TObject*>(p->Get(*obj)));
            if (!obj) fail("Property " + seg + " has no object", at);
            from = dot + 1;
        }
        const std::string name = path.substr(from);
        const TPropInfo* prop = obj->ClassType().FindProp(name);
        if (prop && prop->Kind == TTypeKind::Class) {
            // At the end of a path only a collection can have a value of its own. Other nested
            // objects are stored through their dotted properties.
            auto* coll = dynamic_cast<TCollection*>(std::get<TObject*>(prop->Get(*obj)));
            if (!coll || readByte() != vaCollection) fail("Invalid property value", at);
            readCollection(*coll);
        } else if (prop && prop->Set) {
            readValue(*obj, *prop);
        } else if (prop) {
            fail("Property " + name + " is read-only", at);
        } else {
            // The type information does not know the name, so the object is asked:
            // DefineProperties calls back into DefineBinaryProperty, which compares its names with
            // definedName_.
            definedName_ = name;
            definedFound_ = false;
            definedRead_ = nullptr;
            obj->DefineProperties(*this);
            if (!definedFound_) fail("Property " + name + " does not exist", at);
            auto readData = std::move(definedRead_);
            if (readByte() != vaBinary) fail("Invalid property value (binary data expected)");
            const uint32_t n = readLE<uint32_t>();
            if (n > data_.size() - pos_) fail("Stream read error (the stream ends too early)");
            // The procedure gets a copy of exactly its n bytes and cannot run into the next
            // property.
            TMemoryStream s(
                std::vector<uint8_t>(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                     data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n)));
            try {
                readData(s);
            } catch (const std::exception& e) {
                fail(e.what(), at);
            }
            // Moves past the whole block, however much of it the procedure read.
            pos_ += n;
        }
        // Kept until here so that fail can name the property; an error between properties then
        // names the object alone.
        property_.clear();
    }

    void readCollection(TCollection& coll) {
        // Stored items replace those the collection already has, such as the ones its owner's
        // constructor added.
        coll.Clear();
        while (peek() != vaNull) {
            uint8_t t = readByte();
            if (isIntTag(t)) {
                // The index is read to get past it but not used: items are added in stream order.
                readInt(t);
                t = readByte();
            }
            if (t != vaList) fail("Invalid collection item");
            TCollectionItem* item = coll.Add();
            // Reading an item's properties overwrites and clears property_. It is put back so that
            // a later error still names the collection.
            const std::string saved = property_;
            while (peek() != vaNull) readProperty(*item);
            property_ = saved;
            ++pos_;
        }
        ++pos_;
    }

    void apply(TObject& obj, const TPropInfo& prop, const TValue& v, size_t at) {
        try {
            prop.Set(obj, v);
        } catch (const std::exception& e) {
            // An exception from a setter is turned into a read error that says where in the form
            // it happened.
            fail(e.what(), at);
        }
    }

    std::string readIdent(uint8_t tag) {
        if (tag != vaIdent) fail("Invalid property value (an identifier was expected)");
        return readStr();
    }

    void readValue(TObject& obj, const TPropInfo& prop) {
        // The position of the tag, so a refused value is reported where it starts.
        const size_t at = pos_;
        const uint8_t tag = readByte();
        switch (prop.Kind) {
        case TTypeKind::Integer: {
            const int64_t v = readInt(tag);
            // Checked before the setter runs, so a number too big for the property is an error and
            // is not cut to size: 300 for a property bounded by 0..255 fails.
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
            // The position in the name list is the stored value: DEFAULT_CHARSET, second in its
            // list, gives 1. Letter case does not matter.
            auto it = std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameText(n, id); });
            if (it == names.end()) fail("Invalid property value: unknown identifier " + id, at);
            apply(obj, prop, TValue(static_cast<int64_t>(it - names.begin())), at);
            break;
        }
        case TTypeKind::Set: {
            if (tag != vaSet) fail("Invalid property value (a set was expected)", at);
            int64_t bits = 0;
            // Names follow one another until an empty one. [fsItalic, fsStrikeOut] sets bits 1 and
            // 3 and gives 2 + 8 = 10; a repeated name changes nothing.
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
                // Both signed and unsigned 32-bit spellings are accepted.
                if (v < std::numeric_limits<int32_t>::min() ||
                    v > std::numeric_limits<uint32_t>::max())
                    fail("Colour value out of range", at);
                // Folds the unsigned spelling onto the signed one: $80000005 arrives as 2147483653
                // and becomes -2147483643, the value of clWindow.
                v = static_cast<int32_t>(static_cast<uint32_t>(v));
            }
            apply(obj, prop, TValue(v), at);
            break;
        }
        case TTypeKind::Component:
            if (tag == vaNil) {
                apply(obj, prop, TValue(static_cast<TObject*>(nullptr)), at);
            } else {
                // Only noted here, since the named component may not exist yet; resolveFixups sets
                // it. Nil needs no lookup and is applied at once above.
                fixups_.push_back({&obj, &prop, readIdent(tag), context_ + "." + property_, at});
            }
            break;
        case TTypeKind::Method: {
            if (tag == vaNil) {
                apply(obj, prop, TValue(TMethodValue{}), at);
                break;
            }
            const std::string name = readIdent(tag);
            // Handlers are methods of the root, even for events of its components, so name and
            // binding both use the root.
            const TMethodInfo* m = root_.ClassType().FindMethod(name);
            if (!m) fail("Method " + name + " not found in " + root_.ClassName(), at);
            // The event will call the method with its own arguments, so the two signatures must be
            // the same type.
            if (m->Type != prop.EventType)
                fail("Method " + name + " does not fit the event's signature", at);
            apply(obj, prop, TValue(TMethodValue{m->Name, m->Bind(root_)}), at);
            break;
        }
        // readProperty deals with these before it calls readValue.
        case TTypeKind::Class:
            fail("Invalid property value", at);
        }
    }

    void resolveFixups() {
        for (const Fixup& f : fixups_) {
            // The root can be referred to by its own name, and it is not in its own component
            // list, so it is compared first.
            TComponent* c = SameText(f.name, root_.Name()) ? &root_ : root_.FindComponent(f.name);
            // A missing component and one of the wrong class are reported alike. A property
            // without RefClass takes any component.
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
    size_t pos_ = 0;
    int depth_ = 0;
    TComponent& root_;
    // The created components in stream order, without the root. The pointers do not own them.
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
    std::string context_;
    std::string property_;
    // These three carry the search from readProperty to DefineBinaryProperty and the result back.
    std::string definedName_;
    bool definedFound_ = false;
    TStreamProc definedRead_;
};

// ---- Binary writer -------------------------------------------------------------------------

class Writer : public TFiler {
public:
    explicit Writer(TComponent& root) : root_(root) {}

    std::vector<uint8_t> Run() {
        for (char c : kSignature) out_.push_back(static_cast<uint8_t>(c));
        writeObject(root_, true);
        // The buffer is moved out, so a writer is good for one run.
        return std::move(out_);
    }

    void DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData,
                              bool hasData) override {
        // A property with nothing to store is left out altogether, name included.
        if (!hasData || !writeData) return;
        // The length goes in front of the data, so the data is first written to a stream of its
        // own to learn its size.
        TMemoryStream s;
        writeData(s);
        writeStr(prefix_ + name);
        out_.push_back(vaBinary);
        writeLE(static_cast<uint32_t>(s.Size()));
        out_.insert(out_.end(), s.Bytes().begin(), s.Bytes().end());
    }

private:
    template <class T> void writeLE(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out_.insert(out_.end(), p, p + sizeof v);
    }
    void writeStr(const std::string& s) {
        // The length has to fit in one byte. Only the first 40 characters go into the message.
        if (s.size() > 255) throw EFilerError("Name too long: " + s.substr(0, 40) + "...");
        out_.push_back(static_cast<uint8_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void writeInt(int64_t v) {
        // The smallest type that holds the value is used: 100 takes one byte, 200 two and 40000
        // four, after the tag.
        if (v >= INT8_MIN && v <= INT8_MAX) {
            out_.push_back(vaInt8);
            writeLE(static_cast<int8_t>(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            out_.push_back(vaInt16);
            writeLE(static_cast<int16_t>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            out_.push_back(vaInt32);
            writeLE(static_cast<int32_t>(v));
        } else {
            out_.push_back(vaInt64);
            writeLE(v);
        }
    }
    void writeIdent(const std::string& s) {
        out_.push_back(vaIdent);
        writeStr(s);
    }

    void writeObject(TComponent& c, bool isRoot) {
        writeStr(c.ClassName());
        writeStr(c.Name());
        // Property names are relative to the object being written, so nothing from the one before
        // may stay in front of them.
        prefix_.clear();
        writeProperties(c);
        out_.push_back(vaNull);
        // Only the root's component list is walked, which matches Reader, where the root owns
        // whatever it creates. The components are therefore written one level deep.
        if (isRoot)
            for (int i = 0; i < c.ComponentCount(); ++i) writeObject(*c.Components(i), false);
        out_.push_back(vaNull);
    }

    void writeProperties(TPersistent& obj) {
        for (const TPropInfo* p : obj.ClassType().AllProps()) {
            if (p->Kind == TTypeKind::Class) {
                TObject* sub = std::get<TObject*>(p->Get(obj));
                if (auto* coll = dynamic_cast<TCollection*>(sub)) {
                    writeStr(prefix_ + p->Name);
                    writeCollection(*coll);
                } else if (auto* pers = dynamic_cast<TPersistent*>(sub)) {
                    const std::string saved = prefix_;
                    // Nested objects are flattened into dotted names: inside Font the prefix is
                    // "Font." and Height is written as "Font.Height". The old prefix returns
                    // afterwards for the properties that follow.
                    prefix_ += p->Name + ".";
                    writeProperties(*pers);
                    prefix_ = saved;
                }
                continue;
            }
            // Reader refuses a value for a property without a setter, so such a property is not
            // written.
            if (!p->Set) continue;
            const TValue v = p->Get(obj);
            // A property left out keeps the value its constructor gave it when the form is read
            // back, so the declared default has to equal that value.
            if (p->HasDefault && sameValue(v, p->Default)) continue;
            // An event without a handler and, below, a reference to nothing are simply left out.
            if (p->Kind == TTypeKind::Method && std::get<TMethodValue>(v).Name.empty()) continue;
            if (p->Kind == TTypeKind::Component && !std::get<TObject*>(v)) continue;
            writeStr(prefix_ + p->Name);
            writeValue(*p, v);
        }
        // Runs with the prefix still set, so a binary property of a nested object gets its full
        // dotted name as well.
        obj.DefineProperties(*this);
    }

    void writeCollection(TCollection& coll) {
        out_.push_back(vaCollection);
        const std::string saved = prefix_;
        for (int i = 0; i < coll.Count(); ++i) {
            out_.push_back(vaList);
            // Names inside an item start from the item, not from the object that holds the
            // collection; the outer prefix is restored after the last item.
            prefix_.clear();
            writeProperties(*coll.Items(i));
            out_.push_back(vaNull);
        }
        prefix_ = saved;
        out_.push_back(vaNull);
    }

    static bool sameValue(const TValue& a, const TValue& b) {
        // The two hold different types. Only a float value with an integer default can still be
        // equal; any other mix counts as different, and the property is written.
        if (a.index() != b.index()) {
            // Defaults given as integers for float properties.
            if (std::holds_alternative<long double>(a) && std::holds_alternative<int64_t>(b))
                return std::get<long double>(a) == static_cast<long double>(std::get<int64_t>(b));
            return false;
        }
        // Handlers are compared by name, which is also what gets stored for them.
        if (std::holds_alternative<TMethodValue>(a))
            return std::get<TMethodValue>(a).Name == std::get<TMethodValue>(b).Name;
        return a == b;
    }

    void writeValue(const TPropInfo& p, const TValue& v) {
        switch (p.Kind) {
        case TTypeKind::Integer:
            writeInt(std::get<int64_t>(v));
            break;
        case TTypeKind::Float: {
            out_.push_back(vaExtended);
            uint8_t raw[16] = {};
            const long double f = std::get<long double>(v);
            std::memcpy(raw, &f, std::min(sizeof f, sizeof raw));
            // Ten bytes, the number that Reader and TextWriter take after vaExtended.
            out_.insert(out_.end(), raw, raw + 10);
            break;
        }
        case TTypeKind::Boolean:
            out_.push_back(std::get<bool>(v) ? vaTrue : vaFalse);
            break;
        case TTypeKind::Enumeration: {
            const auto ord = static_cast<size_t>(std::get<int64_t>(v));
            if (ord >= p.EnumNames->size()) {
                writeInt(std::get<int64_t>(v));
            } else {
                writeIdent((*p.EnumNames)[ord]);
            }
            break;
        }
        case TTypeKind::Set: {
            out_.push_back(vaSet);
            const int64_t bits = std::get<int64_t>(v);
            // Shifting a 64-bit value by 64 or more is undefined, hence the second limit.
            for (size_t i = 0; i < p.EnumNames->size() && i < 64; ++i)
                if (bits & (int64_t(1) << i)) writeStr((*p.EnumNames)[i]);
            // The empty name that ends the set; an empty set consists of this alone.
            writeStr("");
            break;
        }
        case TTypeKind::String: {
            const std::string& s = std::get<std::string>(v);
            // Up to 255 characters fit the short form with its length byte; from 256 on the length
            // takes four bytes.
            if (s.size() <= 255) {
                out_.push_back(vaString);
                writeStr(s);
            } else {
                out_.push_back(vaLString);
                writeLE(static_cast<uint32_t>(s.size()));
                out_.insert(out_.end(), s.begin(), s.end());
            }
            break;
        }
        case TTypeKind::Color: {
            const auto c = static_cast<int32_t>(std::get<int64_t>(v));
            std::string ident;
            // A known colour is stored by name, so clBtnFace stays a system colour. Another one is
            // stored as a signed number, which Reader accepts as it is.
            if (ColorToIdent(c, ident)) {
                writeIdent(ident);
            } else {
                writeInt(c);
            }
            break;
        }
        case TTypeKind::Component: {
            auto* c = dynamic_cast<TComponent*>(std::get<TObject*>(v));
            writeIdent(c ? c->Name() : std::string());
            break;
        }
        case TTypeKind::Method:
            writeIdent(std::get<TMethodValue>(v).Name);
            break;
        case TTypeKind::Class:
            break;
        }
    }

    TComponent& root_;
    std::vector<uint8_t> out_;
    std::string prefix_;
};

// ---- Text <-> binary -----------------------------------------------------------------------

enum class Tok { End, Symbol, Integer, Float, String, Char };

// A recursive-descent parser that looks one token ahead and writes the binary as it goes, without
// building a tree. tok_ and text_ hold the token not yet consumed, and a parse method returns with
// the token after its own construct in them.
class Parser {
public:
    // Reads the first token at once, since the parse methods expect one. The text is held by
    // reference and must outlive the parser.
    explicit Parser(const std::string& text) : s_(text) { next(); }

    std::vector<uint8_t> Run() {
        for (char c : kSignature) out_.push_back(static_cast<uint8_t>(c));
        parseObject();
        // A text holds one root object; anything after its "end" is an error.
        if (tok_ != Tok::End) error("End of text expected");
        return std::move(out_);
    }

private:
    [[noreturn]] void error(const std::string& msg) {
        throw EParserError(msg + " on line " + std::to_string(line_));
    }

    void next() {
        for (;;) {
            // The cast keeps bytes from 128 up, as in UTF-8 text, from turning negative and being
            // skipped as blanks.
            while (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) <= ' ') {
                if (s_[p_] == '\n') ++line_;
                ++p_;
            }
            if (p_ + 1 < s_.size() && s_[p_] == '/' && s_[p_ + 1] == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
                // Stops at the line break and does not consume it, so the loop above counts the
                // line.
                continue;
            }
            break;
        }
        text_.clear();
        if (p_ >= s_.size()) {
            tok_ = Tok::End;
            return;
        }
        const char c = s_[p_];
        auto isIdentStart = [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
        };
        auto isIdentChar = [&](char ch) { return isIdentStart(ch) || (ch >= '0' && ch <= '9'); };
        // Dots belong to the symbol, so a path such as "Font.Height" is one token.
        if (isIdentStart(c)) {
            while (p_ < s_.size() && (isIdentChar(s_[p_]) || s_[p_] == '.')) text_ += s_[p_++];
            tok_ = Tok::Symbol;
        } else if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && p_ + 1 < s_.size() &&
                                              s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9')) {
            // A sign starts a number only when a digit follows; a lone '+' stays a character that
            // joins strings. "-11" becomes an integer and "1.5e-3" a float.
            text_ += s_[p_++];
            bool isFloat = false;
            while (p_ < s_.size()) {
                const char d = s_[p_];
                if (d >= '0' && d <= '9') {
                    text_ += d;
                } else if (d == '.' || d == 'e' || d == 'E') {
                    isFloat = true;
                    text_ += d;
                    // The sign of an exponent is taken together with the 'e'; otherwise it would
                    // end the number.
                    if ((d == 'e' || d == 'E') && p_ + 1 < s_.size() &&
                        (s_[p_ + 1] == '-' || s_[p_ + 1] == '+'))
                        text_ += s_[++p_];
                } else {
                    break;
                }
                ++p_;
            }
            tok_ = isFloat ? Tok::Float : Tok::Integer;
        } else if (c == '$') {
            ++p_;
            while (p_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[p_])))
                text_ += s_[p_++];
            // Sixteen digits are 64 bits, so the conversion below cannot overflow.
            if (text_.empty() || text_.size() > 16) error("Invalid hexadecimal number");
            // Rewritten in decimal so that integerValue handles both spellings: $0A becomes "10",
            // and sixteen F digits become "-1".
            text_ = std::to_string(static_cast<int64_t>(std::stoull(text_, nullptr, 16)));
            tok_ = Tok::Integer;
        } else if (c == '\'' || c == '#') {
            // Quoted pieces and character codes that touch form one string: 'It''s'#13#10 is It's
            // followed by a carriage return and a line feed.
            while (p_ < s_.size() && (s_[p_] == '\'' || s_[p_] == '#')) {
                if (s_[p_] == '\'') {
                    ++p_;
                    for (;;) {
                        if (p_ >= s_.size() || s_[p_] == '\n') error("Unterminated string");
                        if (s_[p_] == '\'') {
                            // Two quotes in a row stand for one quote inside the string; a single
                            // one ends the quoted piece.
                            if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
                                text_ += '\'';
                                p_ += 2;
                                continue;
                            }
                            ++p_;
                            break;
                        }
                        text_ += s_[p_++];
                    }
                } else {
                    ++p_;
                    std::string digits;
                    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') digits += s_[p_++];
                    // The number of digits is checked before the conversion, so a long run of
                    // digits cannot overflow it. A code stands for one byte.
                    if (digits.empty() || digits.size() > 3 || std::stoi(digits) > 255)
                        error("Invalid character code");
                    text_ += static_cast<char>(std::stoi(digits));
                }
            }
            tok_ = Tok::String;
        } else {
            // Any other character is a token of its own; whether it fits is up to the parse
            // method.
            text_ = std::string(1, c);
            ++p_;
            tok_ = Tok::Char;
        }
    }

    bool isChar(char c) const { return tok_ == Tok::Char && text_[0] == c; }
    bool isSymbol(const char* s) const { return tok_ == Tok::Symbol && SameText(text_, s); }
    void expectChar(char c) {
        if (!isChar(c)) error(std::string("'") + c + "' expected but '" + text_ + "' found");
        next();
    }
    std::string expectSymbol() {
        if (tok_ != Tok::Symbol) error("Identifier expected but '" + text_ + "' found");
        std::string s = text_;
        next();
        return s;
    }

    template <class T> void writeLE(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out_.insert(out_.end(), p, p + sizeof v);
    }
    void writeStr(const std::string& s) {
        if (s.size() > 255) error("Identifier too long");
        out_.push_back(static_cast<uint8_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void writeInt(int64_t v) {
        // The same choice of size as in Writer, so a number gets the same bytes from a text as
        // from a component.
        if (v >= INT8_MIN && v <= INT8_MAX) {
            out_.push_back(vaInt8);
            writeLE(static_cast<int8_t>(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            out_.push_back(vaInt16);
            writeLE(static_cast<int16_t>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            out_.push_back(vaInt32);
            writeLE(static_cast<int32_t>(v));
        } else {
            out_.push_back(vaInt64);
            writeLE(v);
        }
    }

    void parseObject() {
        // Uses the same counter as parseValue, so objects and values nested in each other share
        // the limit.
        DepthGuard guard(depth_, [&] { error("Objects nested too deeply"); });
        // The three words are treated alike, and which one was used is not stored.
        if (!isSymbol("object") && !isSymbol("inherited") && !isSymbol("inline"))
            error("'object' expected but '" + text_ + "' found");
        next();
        std::string name = expectSymbol();
        std::string cls;
        if (isChar(':')) {
            next();
            cls = expectSymbol();
        } else {
            // With a single name and no colon, that name is the class and the object has no name.
            cls = name;
            name.clear();
        }
        // The binary has the class first: "object Button1: TButton" is written as "TButton", then
        // "Button1".
        writeStr(cls);
        writeStr(name);
        // Properties come before child objects. After the first child only further children or
        // "end" are accepted.
        while (!isSymbol("end") && !isSymbol("object") && !isSymbol("inherited") &&
               !isSymbol("inline")) {
            if (tok_ == Tok::End) error("'end' expected");
            parseProperty();
        }
        // Ends the properties; the second vaNull, after the children, ends the child list. Both
        // are written even when the lists are empty.
        out_.push_back(vaNull);
        while (isSymbol("object") || isSymbol("inherited") || isSymbol("inline")) parseObject();
        out_.push_back(vaNull);
        if (!isSymbol("end")) error("'end' expected but '" + text_ + "' found");
        next();
    }

    void parseProperty() {
        // Neither the name nor the kind of value is checked against a class here; that happens
        // when Reader applies the result to a component.
        writeStr(expectSymbol());
        expectChar('=');
        parseValue();
    }

    // The current integer token's value; one beyond 64 bits is a parse error.
    int64_t integerValue() {
        int64_t v = 0;
        // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
        const char* b = text_.data() + (text_[0] == '+' ? 1 : 0);
        auto r = std::from_chars(b, text_.data() + text_.size(), v);
        if (r.ec != std::errc() || r.ptr != text_.data() + text_.size())
            error("Invalid integer " + text_);
        return v;
    }

    void parseValue() {
        DepthGuard guard(depth_, [&] { error("Values nested too deeply"); });
        switch (tok_) {
        case Tok::Integer:
            writeInt(integerValue());
            next();
            return;
        case Tok::Float: {
            long double v = 0;
            const char* b = text_.data() + (text_[0] == '+' ? 1 : 0);
            auto r = std::from_chars(b, text_.data() + text_.size(), v);
            // The scanner collects digits, dots and exponents loosely, so "1.2.3" gets this far.
            // It is refused here because not the whole text was used.
            if (r.ec != std::errc() || r.ptr != text_.data() + text_.size())
                error("Invalid number " + text_);
            out_.push_back(vaExtended);
            uint8_t raw[16] = {};
            std::memcpy(raw, &v, std::min(sizeof v, sizeof raw));
            out_.insert(out_.end(), raw, raw + 10);
            next();
            return;
        }
        case Tok::String: {
            std::string s = text_;
            next();
            // A long string may be split into pieces joined by '+', also over several lines. The
            // short or long form is chosen by the joined length.
            while (isChar('+')) {
                next();
                if (tok_ != Tok::String) error("String expected");
                s += text_;
                next();
            }
            if (s.size() <= 255) {
                out_.push_back(vaString);
                writeStr(s);
            } else {
                out_.push_back(vaLString);
                writeLE(static_cast<uint32_t>(s.size()));
                out_.insert(out_.end(), s.begin(), s.end());
            }
            return;
        }
        case Tok::Symbol:
            // These three words have tags of their own, in any letter case. Any other symbol is
            // stored as an identifier, and Reader decides by the property whether it names an enum
            // value, a colour, a component or a method.
            if (SameText(text_, "True")) {
                out_.push_back(vaTrue);
            } else if (SameText(text_, "False")) {
                out_.push_back(vaFalse);
            } else if (SameText(text_, "nil")) {
                out_.push_back(vaNil);
            } else {
                out_.push_back(vaIdent);
                writeStr(text_);
            }
            next();
            return;
        case Tok::Char:
            break;
        case Tok::End:
            error("Value expected");
        }
        if (isChar('[')) {
            next();
            out_.push_back(vaSet);
            while (!isChar(']')) {
                writeStr(expectSymbol());
                // After a comma the loop looks for the closing bracket again, so a comma after the
                // last name is accepted.
                if (isChar(','))
                    next();
                else if (!isChar(']'))
                    error("',' or ']' expected");
            }
            next();
            writeStr("");
        } else if (isChar('(')) {
            next();
            // The values follow one another without separators and may be lists themselves.
            out_.push_back(vaList);
            while (!isChar(')')) {
                if (tok_ == Tok::End) error("')' expected");
                parseValue();
            }
            next();
            out_.push_back(vaNull);
        } else if (isChar('{')) {
            // Hex digits up to the closing brace, across lines.
            std::vector<uint8_t> bytes;
            // The digits are read straight from the text, because next() would split them into
            // numbers and symbols. -1 means no first digit is waiting: in "4D" the 4 waits, then 4
            // * 16 + 13 gives 77.
            int nibble = -1;
            for (;;) {
                if (p_ >= s_.size()) error("'}' expected");
                const char c = s_[p_++];
                if (c == '}') break;
                // next() is not used in here, so line breaks are counted by hand to keep later
                // messages on the right line.
                if (c == '\n') ++line_;
                if (static_cast<unsigned char>(c) <= ' ') continue;
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else if (c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else
                    error(std::string("Invalid binary value: '") + c + "'");
                if (nibble < 0) {
                    nibble = v;
                } else {
                    bytes.push_back(static_cast<uint8_t>(nibble * 16 + v));
                    nibble = -1;
                }
            }
            if (nibble >= 0) error("Invalid binary value: odd number of digits");
            out_.push_back(vaBinary);
            writeLE(static_cast<uint32_t>(bytes.size()));
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            // Ordinary scanning resumes behind the closing brace.
            next();
        } else if (isChar('<')) {
            next();
            out_.push_back(vaCollection);
            while (!isChar('>')) {
                // The index in front of an item is optional. It is passed on as an integer before
                // the vaList, where Reader and TextWriter expect it.
                if (isChar('[')) {
                    next();
                    if (tok_ != Tok::Integer) error("Integer expected");
                    writeInt(integerValue());
                    next();
                    expectChar(']');
                }
                if (!isSymbol("item")) error("'item' expected but '" + text_ + "' found");
                next();
                out_.push_back(vaList);
                // An item's body consists of properties, like an object's, but holds no child
                // objects.
                while (!isSymbol("end")) {
                    if (tok_ == Tok::End) error("'end' expected");
                    parseProperty();
                }
                next();
                out_.push_back(vaNull);
            }
            next();
            out_.push_back(vaNull);
        } else {
            error("Invalid property value '" + text_ + "'");
        }
    }

    const std::string& s_;
    size_t p_ = 0;
    int depth_ = 0;
    int line_ = 1;
    Tok tok_ = Tok::End;
    std::string text_;
    std::vector<uint8_t> out_;
};

// Turns the binary into text by its tags alone, without looking up any class, so a form can be
// converted whose components the program does not have.
class TextWriter {
public:
    explicit TextWriter(const std::vector<uint8_t>& b) : b_(b) {}

    std::string Run() {
        // The size is checked first, so the comparison does not read past a short buffer.
        if (b_.size() < 4 || std::memcmp(b_.data(), kSignature, 4) != 0)
            throw EReadError("Invalid stream format");
        pos_ = 4;
        writeObject(0);
        return out_;
    }

private:
    [[noreturn]] void fail() {
        throw EReadError("Stream read error at offset " + std::to_string(pos_));
    }
    uint8_t byte() {
        if (pos_ >= b_.size()) fail();
        return b_[pos_++];
    }
    uint8_t peek() {
        if (pos_ >= b_.size()) fail();
        return b_[pos_];
    }
    template <class T> T le() {
        if (b_.size() - pos_ < sizeof(T)) fail();
        T v;
        std::memcpy(&v, b_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::string str() {
        const uint8_t n = byte();
        // Compares against what is left instead of adding to pos_, as Reader does; the same test
        // guards the longer reads below.
        if (b_.size() - pos_ < n) fail();
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    void indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

    static std::string quote(const std::string& s) {
        std::string r;
        bool inQuote = false;
        // Printable ASCII goes inside quotes and any other byte becomes a code: It's with a line
        // feed becomes 'It''s'#10. The bytes of a UTF-8 letter are written one by one, and Parser
        // joins them to the same bytes again.
        for (unsigned char c : s) {
            if (c >= ' ' && c < 127) {
                if (!inQuote) {
                    r += '\'';
                    inQuote = true;
                }
                if (c == '\'') r += '\'';
                r += static_cast<char>(c);
            } else {
                if (inQuote) {
                    r += '\'';
                    inQuote = false;
                }
                r += '#' + std::to_string(c);
            }
        }
        if (inQuote) r += '\'';
        // An empty string still needs its pair of quotes, or the property would have no value in
        // the text.
        return r.empty() ? "''" : r;
    }

    void writeObject(int depth) {
        DepthGuard guard(nesting_, [&] { fail(); });
        const std::string cls = str();
        const std::string name = str();
        indent(depth);
        // An object without a name is written with its class alone, which Parser reads back the
        // same way.
        out_ += "object " + (name.empty() ? cls : name + ": " + cls) + "\n";
        while (peek() != vaNull) {
            indent(depth + 1);
            out_ += str() + " = ";
            writeValue(depth + 1);
            out_ += "\n";
        }
        ++pos_;
        while (peek() != vaNull) writeObject(depth + 1);
        ++pos_;
        indent(depth);
        out_ += "end\n";
    }

    // The integer after its tag, as text.
    std::string intText(uint8_t tag) {
        switch (tag) {
        case vaInt8:
            return std::to_string(le<int8_t>());
        case vaInt16:
            return std::to_string(le<int16_t>());
        case vaInt32:
            return std::to_string(le<int32_t>());
        // Only integer tags are passed in, so what remains is vaInt64.
        default:
            return std::to_string(le<int64_t>());
        }
    }

    // `depth` is the indentation; nesting is counted as the parser counts it, so that every
    // stream the parser makes converts back.
    void writeValue(int depth) {
        DepthGuard guard(nesting_, [&] { fail(); });
        const uint8_t t = byte();
        switch (t) {
        case vaList:
            out_ += "(";
            while (peek() != vaNull) {
                // Each value gets a line of its own; Parser skips the white space between them.
                out_ += "\n";
                indent(depth + 1);
                writeValue(depth + 1);
            }
            ++pos_;
            out_ += ")";
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            out_ += intText(t);
            break;
        case vaExtended:
        case vaSingle: {
            long double v = 0;
            if (t == vaSingle) {
                v = le<float>();
            } else {
                if (b_.size() - pos_ < 10) fail();
                std::memcpy(&v, b_.data() + pos_, 10);
                pos_ += 10;
            }
            char buf[64];
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // number.
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            std::string s(buf, r.ptr);
            // A whole number such as 5 is written as "5.0", so that Parser makes it a float again
            // and not an integer. Exponents, inf and nan are left as they are.
            if (s.find_first_of(".eEin") == std::string::npos) s += ".0";
            out_ += s;
            break;
        }
        case vaString:
            out_ += quote(str());
            break;
        case vaLString: {
            const uint32_t n = le<uint32_t>();
            // Checked before the string is built from the buffer, so a wrong length ends in an
            // error and not in a read past the end.
            if (b_.size() - pos_ < n) fail();
            out_ += quote(std::string(reinterpret_cast<const char*>(b_.data() + pos_), n));
            pos_ += n;
            break;
        }
        case vaIdent:
            out_ += str();
            break;
        case vaFalse:
            out_ += "False";
            break;
        case vaTrue:
            out_ += "True";
            break;
        case vaNil:
            out_ += "nil";
            break;
        case vaSet: {
            out_ += "[";
            bool first = true;
            // The first empty name ends the set, as it does in Reader.
            for (std::string id = str(); !id.empty(); id = str()) {
                if (!first) out_ += ", ";
                out_ += id;
                first = false;
            }
            out_ += "]";
            break;
        }
        case vaBinary: {
            const uint32_t n = le<uint32_t>();
            if (b_.size() - pos_ < n) fail();
            static const char hex[] = "0123456789ABCDEF";
            out_ += "{";
            for (uint32_t i = 0; i < n; ++i) {
                // Up to 32 bytes stay on the property's line. More are broken into lines of 32, so
                // 40 bytes give one line of 32 and one of 8.
                if (i % 32 == 0 && n > 32) {
                    out_ += "\n";
                    indent(depth + 1);
                }
                const uint8_t v = b_[pos_ + i];
                // The high half comes first, the order in which Parser puts the digits together.
                out_ += hex[v >> 4];
                out_ += hex[v & 15];
            }
            pos_ += n;
            out_ += "}";
            break;
        }
        case vaCollection: {
            out_ += "<";
            while (peek() != vaNull) {
                uint8_t it = byte();
                out_ += "\n";
                indent(depth + 1);
                // An item starts with vaList or with an index in front of it. The index is kept in
                // the text as "[n]".
                if (isIntTag(it)) {
                    out_ += "[" + intText(it) + "] ";
                    it = byte();
                }
                if (it != vaList) fail();
                out_ += "item\n";
                while (peek() != vaNull) {
                    indent(depth + 2);
                    out_ += str() + " = ";
                    writeValue(depth + 2);
                    out_ += "\n";
                }
                ++pos_;
                indent(depth + 1);
                out_ += "end";
            }
            ++pos_;
            out_ += ">";
            break;
        }
        default:
            // The length of a value with an unknown tag is unknown too, so it cannot be skipped.
            fail();
        }
    }

    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    int nesting_ = 0;
    std::string out_;
};

} // namespace

void ReadComponent(TStream& stream, TComponent& root) {
    std::vector<uint8_t> bytes;
    // Takes the rest of the stream, and Reader insists that the root object ends exactly there.
    // With nothing left, the empty buffer fails at the signature.
    const int64_t n = stream.Size() - stream.Position();
    if (n > 0) {
        bytes.resize(static_cast<size_t>(n));
        stream.ReadBuffer(bytes.data(), n);
    }
    Reader(std::move(bytes), root).Run();
}

void WriteComponent(TStream& stream, TComponent& root) {
    // The root is marked as writing while its properties are read, and the mark is removed on both
    // ways out.
    root.SetState(csWriting);
    std::vector<uint8_t> bytes;
    try {
        bytes = Writer(root).Run();
    } catch (...) {
        root.ClearState(csWriting);
        throw;
    }
    root.ClearState(csWriting);
    // The stream is touched only after the whole form has been converted, so a failure in Writer
    // leaves nothing half written in it.
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> ObjectTextToBinary(const std::string& text) {
    return Parser(text).Run();
}

std::string ObjectBinaryToText(const std::vector<uint8_t>& binary) {
    return TextWriter(binary).Run();
}

void ReadFormFromText(TComponent& root, const std::string& text) {
    // The whole text is parsed before the root is touched: a syntax error is raised with its line
    // number and leaves the component unchanged. Later errors come from Reader and give a binary
    // offset.
    TMemoryStream s(ObjectTextToBinary(text));
    ReadComponent(s, root);
}

} // namespace vcl
