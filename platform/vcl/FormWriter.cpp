// The binary form writer: a component and the components it owns as a binary form stream.
#include "vcl/Streaming.h"

#include "vcl/FormEncoder.h"
#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"

namespace vcl {

namespace {

// Walks the property tables of a component and its sub-objects and passes names and values to a
// FormEncoder. writeProperties descends into sub-objects under the dotted path in prefix_, sends
// collections to writeCollection and leaves plain values to writeValue. The writer hands itself to
// DefineProperties, so an object can add binary data through DefineBinaryProperty while prefix_
// still names it. WriteComponent gathers all the bytes before it touches the stream.
class Writer : public TFiler {
public:
    explicit Writer(TComponent& root) : root_(root) {}

    std::vector<uint8_t> Run() {
        enc_.Signature();
        writeObject(root_, true);
        return enc_.Take();
    }

    void DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData,
                              bool hasData) override {
        if (!hasData || !writeData) return;
        TMemoryStream s;
        // Collected in a temporary stream because the encoder takes the data as one block.
        writeData(s);
        enc_.PropertyName(prefix_ + name);
        enc_.Binary(s.Bytes());
    }

private:
    void writeObject(TComponent& c, bool isRoot) {
        enc_.BeginObject(c.ClassName(), c.Name());
        prefix_.clear();
        writeProperties(c);
        enc_.End();
        // Children are written one level deep: components owned by a child are not visited. The
        // End below still closes the child's empty list.
        if (isRoot)
            for (int i = 0; i < c.ComponentCount(); ++i) writeObject(*c.Components(i), false);
        enc_.End();
    }

    void writeProperties(TPersistent& obj) {
        for (const TPropInfo* p : obj.ClassType().AllProps()) {
            // Handled before the check for a setter, so sub-objects without one are written too. A
            // null sub-object fails both casts and writes nothing.
            if (p->Kind == TTypeKind::Class) {
                TObject* sub = std::get<TObject*>(p->Get(obj));
                if (auto* coll = dynamic_cast<TCollection*>(sub)) {
                    enc_.PropertyName(prefix_ + p->Name);
                    writeCollection(*coll);
                } else if (auto* pers = dynamic_cast<TPersistent*>(sub)) {
                    const std::string saved = prefix_;
                    // A Size property inside Font is written as Font.Size; the old prefix is
                    // restored for the properties that follow.
                    prefix_ += p->Name + ".";
                    writeProperties(*pers);
                    prefix_ = saved;
                }
                continue;
            }
            if (!p->Set) continue;
            const TValue v = p->Get(obj);
            // Without a declared default, the value is not compared.
            if (p->HasDefault && sameValue(v, p->Default)) continue;
            if (p->Kind == TTypeKind::Method && std::get<TMethodValue>(v).Name.empty()) continue;
            if (p->Kind == TTypeKind::Component && !std::get<TObject*>(v)) continue;
            enc_.PropertyName(prefix_ + p->Name);
            writeValue(*p, v);
        }
        // Must run while prefix_ still belongs to obj, since DefineBinaryProperty puts it before
        // the name.
        obj.DefineProperties(*this);
    }

    void writeCollection(TCollection& coll) {
        enc_.BeginCollection();
        const std::string saved = prefix_;
        for (int i = 0; i < coll.Count(); ++i) {
            enc_.BeginItem();
            // Names inside an item are relative to that item, so the owner's path is dropped and
            // restored after the loop.
            prefix_.clear();
            writeProperties(*coll.Items(i));
            enc_.End();
        }
        prefix_ = saved;
        enc_.End();
    }

    static bool sameValue(const TValue& a, const TValue& b) {
        if (a.index() != b.index()) {
            // Defaults given as integers for float properties.
            if (std::holds_alternative<long double>(a) && std::holds_alternative<int64_t>(b))
                return std::get<long double>(a) == static_cast<long double>(std::get<int64_t>(b));
            return false;
        }
        if (std::holds_alternative<TMethodValue>(a))
            return std::get<TMethodValue>(a).Name == std::get<TMethodValue>(b).Name;
        return a == b;
    }

    void writeValue(const TPropInfo& p, const TValue& v) {
        switch (p.Kind) {
        case TTypeKind::Integer:
            enc_.Integer(std::get<int64_t>(v));
            break;
        case TTypeKind::Float:
            enc_.Float(std::get<long double>(v));
            break;
        case TTypeKind::Boolean:
            enc_.Boolean(std::get<bool>(v));
            break;
        case TTypeKind::Enumeration: {
            // The cast turns a negative ordinal into a huge one, so a single comparison catches
            // both ends; values without a name are written as numbers.
            const auto ord = static_cast<size_t>(std::get<int64_t>(v));
            if (ord >= p.EnumNames->size()) {
                enc_.Integer(std::get<int64_t>(v));
            } else {
                enc_.Ident((*p.EnumNames)[ord]);
            }
            break;
        }
        case TTypeKind::Set: {
            enc_.BeginSet();
            const int64_t bits = std::get<int64_t>(v);
            // Bit i stands for name i, so 5 writes names 0 and 2. The limit of 64 keeps the shift
            // within the type.
            for (size_t i = 0; i < p.EnumNames->size() && i < 64; ++i)
                if (bits & (int64_t(1) << i)) enc_.SetMember((*p.EnumNames)[i]);
            enc_.EndSet();
            break;
        }
        case TTypeKind::String:
            enc_.String(std::get<std::string>(v));
            break;
        case TTypeKind::Color: {
            const auto c = static_cast<int32_t>(std::get<int64_t>(v));
            std::string ident;
            if (ColorToIdent(c, ident)) {
                enc_.Ident(ident);
            } else {
                enc_.Integer(c);
            }
            break;
        }
        case TTypeKind::Component: {
            auto* c = dynamic_cast<TComponent*>(std::get<TObject*>(v));
            enc_.Ident(c ? c->Name() : std::string());
            break;
        }
        case TTypeKind::Method:
            enc_.Ident(std::get<TMethodValue>(v).Name);
            break;
        // Not reached from writeProperties, which deals with this kind itself.
        case TTypeKind::Class:
            break;
        }
    }

    TComponent& root_;
    detail::FormEncoder enc_;
    std::string prefix_;
};

} // namespace

void WriteComponent(TStream& stream, TComponent& root) {
    root.SetState(csWriting);
    std::vector<uint8_t> bytes;
    try {
        bytes = Writer(root).Run();
    } catch (...) {
        // The state is cleared on failure too, and the stream has received nothing by then.
        root.ClearState(csWriting);
        throw;
    }
    root.ClearState(csWriting);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

} // namespace vcl
