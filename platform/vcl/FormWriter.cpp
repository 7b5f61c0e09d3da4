// The binary form writer: a component and the components it owns as a binary form stream.
#include "vcl/Streaming.h"

#include "vcl/FormStream.h"
#include "vcl/Graphics.h"
#include "vcl/TypInfo.h"

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

class Writer : public TFiler {
public:
    explicit Writer(TComponent& root) : root_(root) {}

    std::vector<uint8_t> Run() {
        for (char c : detail::kFormSignature) out_.push_back(static_cast<uint8_t>(c));
        writeObject(root_, true);
        return std::move(out_);
    }

    void DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData,
                              bool hasData) override {
        if (!hasData || !writeData) return;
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
        if (s.size() > 255) throw EFilerError("Name too long: " + s.substr(0, 40) + "...");
        out_.push_back(static_cast<uint8_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void writeInt(int64_t v) {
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
        prefix_.clear();
        writeProperties(c);
        out_.push_back(vaNull);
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
                    prefix_ += p->Name + ".";
                    writeProperties(*pers);
                    prefix_ = saved;
                }
                continue;
            }
            if (!p->Set) continue;
            const TValue v = p->Get(obj);
            if (p->HasDefault && sameValue(v, p->Default)) continue;
            if (p->Kind == TTypeKind::Method && std::get<TMethodValue>(v).Name.empty()) continue;
            if (p->Kind == TTypeKind::Component && !std::get<TObject*>(v)) continue;
            writeStr(prefix_ + p->Name);
            writeValue(*p, v);
        }
        obj.DefineProperties(*this);
    }

    void writeCollection(TCollection& coll) {
        out_.push_back(vaCollection);
        const std::string saved = prefix_;
        for (int i = 0; i < coll.Count(); ++i) {
            out_.push_back(vaList);
            prefix_.clear();
            writeProperties(*coll.Items(i));
            out_.push_back(vaNull);
        }
        prefix_ = saved;
        out_.push_back(vaNull);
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
            writeInt(std::get<int64_t>(v));
            break;
        case TTypeKind::Float: {
            out_.push_back(vaExtended);
            uint8_t raw[16] = {};
            const long double f = std::get<long double>(v);
            std::memcpy(raw, &f, std::min(sizeof f, sizeof raw));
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
            for (size_t i = 0; i < p.EnumNames->size() && i < 64; ++i)
                if (bits & (int64_t(1) << i)) writeStr((*p.EnumNames)[i]);
            writeStr("");
            break;
        }
        case TTypeKind::String: {
            const std::string& s = std::get<std::string>(v);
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

} // namespace

void WriteComponent(TStream& stream, TComponent& root) {
    root.SetState(csWriting);
    std::vector<uint8_t> bytes;
    try {
        bytes = Writer(root).Run();
    } catch (...) {
        root.ClearState(csWriting);
        throw;
    }
    root.ClearState(csWriting);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

} // namespace vcl
