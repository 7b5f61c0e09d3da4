// The text form: a form description turned into a binary form stream (Parser) and a binary form
// stream written back as text (TextWriter).
#include "vcl/Extended.h"
#include "vcl/Streaming.h"

#include "vcl/FormEncoder.h"
#include "vcl/FormStream.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace vcl {

namespace {

// Turns text into bytes and bytes into text, each in one pass and without building a tree.
// Parser::next cuts the text into tokens and keeps the current one in tok_ and text_; the parse
// methods test it, hand what they recognise to a FormEncoder and move on. TextWriter walks the
// bytes with pos_ and appends to out_. Its writeObject and writeValue mirror parseObject and
// parseValue, so a change to the layout has to be made on both sides. Malformed input ends either
// conversion with an exception.
enum class Tok { End, Symbol, Integer, Float, String, Char };

class Parser {
public:
    // Loads the first token, because the parse methods expect one to be current. The text is held
    // by reference and must outlive the parser.
    explicit Parser(const std::string& text) : s_(text) { next(); }

    std::vector<uint8_t> Run() {
        enc_.Signature();
        parseObject();
        if (tok_ != Tok::End) error("End of text expected");
        return enc_.Take();
    }

private:
    [[noreturn]] void error(const std::string& msg) {
        // line_ belongs to the scan position, which is already past the current token.
        throw EParserError(msg + " on line " + std::to_string(line_));
    }

    // Replaces the current token with the one at p_ and leaves p_ just behind it. Since text_ is
    // overwritten, callers copy what they still need before calling this.
    void next() {
        for (;;) {
            // Control characters count as blanks too. The cast keeps bytes above 127 from turning
            // negative where char is signed and being skipped as blanks.
            while (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) <= ' ') {
                if (s_[p_] == '\n') ++line_;
                ++p_;
            }
            if (p_ + 1 < s_.size() && s_[p_] == '/' && s_[p_ + 1] == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
                // The newline that ended the comment is still unread, so the blank loop counts it;
                // more comments may follow.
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
        // Dots are taken into the symbol, so a property path such as Font.Size arrives as one
        // token.
        if (isIdentStart(c)) {
            while (p_ < s_.size() && (isIdentChar(s_[p_]) || s_[p_] == '.')) text_ += s_[p_++];
            tok_ = Tok::Symbol;
        } else if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && p_ + 1 < s_.size() &&
                                              s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9')) {
            // Takes the sign or first digit. A sign starts a number only when a digit follows
            // directly, which leaves a lone '+' as a Char token for joining strings.
            text_ += s_[p_++];
            bool isFloat = false;
            while (p_ < s_.size()) {
                const char d = s_[p_];
                if (d >= '0' && d <= '9') {
                    text_ += d;
                } else if (d == '.' || d == 'e' || d == 'E') {
                    // A dot or exponent makes the number a float. In 1.5e-3 the '-' is taken
                    // together with the 'e', since a sign anywhere else ends the number.
                    isFloat = true;
                    text_ += d;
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
            // Sixteen digits fill exactly 64 bits, so the limit also keeps stoull from
            // overflowing.
            if (text_.empty() || text_.size() > 16) error("Invalid hexadecimal number");
            // Rewritten as signed decimal so that integerValue handles both notations: $FF becomes
            // 255, and sixteen F digits become -1.
            text_ = std::to_string(static_cast<int64_t>(std::stoull(text_, nullptr, 16)));
            tok_ = Tok::Integer;
        } else if (c == '\'' || c == '#') {
            // Quoted runs and character codes that touch form one string: 'a'#13#10'b' is a single
            // token of four characters.
            while (p_ < s_.size() && (s_[p_] == '\'' || s_[p_] == '#')) {
                if (s_[p_] == '\'') {
                    ++p_;
                    for (;;) {
                        // A string cannot run over a line end; longer ones are joined with '+' in
                        // parseValue.
                        if (p_ >= s_.size() || s_[p_] == '\n') error("Unterminated string");
                        if (s_[p_] == '\'') {
                            // A doubled quote stands for one quote character, so 'It''s' yields
                            // It's.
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
                    // The length is tested before stoi runs, so a long row of digits cannot
                    // overflow it. Codes stop at 255 because each becomes one byte.
                    if (digits.empty() || digits.size() > 3 || std::stoi(digits) > 255)
                        error("Invalid character code");
                    text_ += static_cast<char>(std::stoi(digits));
                }
            }
            tok_ = Tok::String;
        } else {
            // Any other character becomes a token of its own; whether it is allowed here is for
            // the parse methods to decide.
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
        // Copied first, because next() overwrites text_.
        std::string s = text_;
        next();
        return s;
    }

    // Parses one object and its children, from the opening keyword through the matching end. All
    // three keywords produce the same encoder calls, so the stream does not record which one was
    // used.
    void parseObject() {
        detail::DepthGuard guard(depth_, [&] { error("Objects nested too deeply"); });
        if (!isSymbol("object") && !isSymbol("inherited") && !isSymbol("inline"))
            error("'object' expected but '" + text_ + "' found");
        next();
        std::string name = expectSymbol();
        std::string cls;
        // "Button1: TButton" gives a name and a class; a single symbol is the class, and the name
        // stays empty.
        if (isChar(':')) {
            next();
            cls = expectSymbol();
        } else {
            cls = name;
            name.clear();
        }
        enc_.BeginObject(cls, name);
        // Properties come first. Once a child object has been read, only further children or the
        // closing end are accepted.
        while (!isSymbol("end") && !isSymbol("object") && !isSymbol("inherited") &&
               !isSymbol("inline")) {
            if (tok_ == Tok::End) error("'end' expected");
            parseProperty();
        }
        // Closes the property list; the End after the children closes the child list.
        // TextWriter::writeObject steps over two vaNull bytes at the matching places.
        enc_.End();
        while (isSymbol("object") || isSymbol("inherited") || isSymbol("inline")) parseObject();
        enc_.End();
        if (!isSymbol("end")) error("'end' expected but '" + text_ + "' found");
        next();
    }

    void parseProperty() {
        enc_.PropertyName(expectSymbol());
        expectChar('=');
        parseValue();
    }

    // The current integer token's value; one beyond 64 bits is a parse error.
    int64_t integerValue() {
        int64_t v = 0;
        // from_chars accepts a leading '-' but not a '+', so the plus is skipped.
        const char* b = text_.data() + (text_[0] == '+' ? 1 : 0);
        auto r = std::from_chars(b, text_.data() + text_.size(), v);
        if (r.ec != std::errc() || r.ptr != text_.data() + text_.size())
            error("Invalid integer " + text_);
        return v;
    }

    // Encodes one value and leaves the token after it current. Simple values return from within
    // the switch; a Char token leaves it for the bracketed forms below.
    void parseValue() {
        detail::DepthGuard guard(depth_, [&] { error("Values nested too deeply"); });
        switch (tok_) {
        case Tok::Integer:
            enc_.Integer(integerValue());
            next();
            return;
        case Tok::Float: {
            long double v = 0;
            const char* b = text_.data() + (text_[0] == '+' ? 1 : 0);
            if (!ParseFloat(b, text_.data() + text_.size(), v)) error("Invalid number " + text_);
            enc_.Float(v);
            next();
            return;
        }
        case Tok::String: {
            std::string s = text_;
            next();
            // Pieces joined with '+' are collected first and encoded as one string, so 'ab' + 'cd'
            // is written as abcd.
            while (isChar('+')) {
                next();
                if (tok_ != Tok::String) error("String expected");
                s += text_;
                next();
            }
            enc_.String(s);
            return;
        }
        case Tok::Symbol:
            if (SameText(text_, "True")) {
                enc_.Boolean(true);
            } else if (SameText(text_, "False")) {
                enc_.Boolean(false);
            } else if (SameText(text_, "nil")) {
                enc_.Nil();
            } else {
                // Any other symbol is passed on as an identifier without checking that it means
                // anything.
                enc_.Ident(text_);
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
            enc_.BeginSet();
            // The bracket is tested again after a comma, so an empty set and a trailing comma are
            // both accepted.
            while (!isChar(']')) {
                enc_.SetMember(expectSymbol());
                if (isChar(','))
                    next();
                else if (!isChar(']'))
                    error("',' or ']' expected");
            }
            next();
            enc_.EndSet();
        } else if (isChar('(')) {
            next();
            enc_.BeginList();
            // List values are separated by blanks alone, as in (1 2 3); a comma would be refused
            // as an invalid value.
            while (!isChar(')')) {
                if (tok_ == Tok::End) error("')' expected");
                parseValue();
            }
            next();
            enc_.End();
        } else if (isChar('{')) {
            // Hex digits up to the closing brace, across lines.
            std::vector<uint8_t> bytes;
            // Holds the first digit of a pair until the second arrives, or -1 when none is
            // waiting. For 4A it holds 4, then 4 * 16 + 10 gives the byte 74.
            int nibble = -1;
            for (;;) {
                // Reads characters directly from p_, which stands just behind the brace. next()
                // would split the digits into numbers and symbols, so it is not called until the
                // closing brace has been consumed.
                if (p_ >= s_.size()) error("'}' expected");
                const char c = s_[p_++];
                if (c == '}') break;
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
            // A digit still waiting here has no partner to complete its byte.
            if (nibble >= 0) error("Invalid binary value: odd number of digits");
            enc_.Binary(bytes);
            next();
        } else if (isChar('<')) {
            next();
            enc_.BeginCollection();
            while (!isChar('>')) {
                // An item may be preceded by an integer in brackets, which is encoded ahead of the
                // item itself; TextWriter tells it apart by its integer tag.
                if (isChar('[')) {
                    next();
                    if (tok_ != Tok::Integer) error("Integer expected");
                    enc_.Integer(integerValue());
                    next();
                    expectChar(']');
                }
                if (!isSymbol("item")) error("'item' expected but '" + text_ + "' found");
                next();
                enc_.BeginItem();
                while (!isSymbol("end")) {
                    if (tok_ == Tok::End) error("'end' expected");
                    parseProperty();
                }
                next();
                enc_.End();
            }
            next();
            enc_.End();
        } else {
            error("Invalid property value '" + text_ + "'");
        }
    }

    const std::string& s_;
    size_t p_ = 0;
    // Shared by objects and values, so the limit applies to their combined nesting.
    int depth_ = 0;
    int line_ = 1;
    Tok tok_ = Tok::End;
    std::string text_;
    // Lets the encoder's complaint about an identifier surface as a parse error with a line
    // number.
    detail::FormEncoder enc_{[this](const std::string&) { error("Identifier too long"); }};
};

class TextWriter {
public:
    explicit TextWriter(const std::vector<uint8_t>& b) : b_(b) {}

    std::string Run() {
        // The size is tested first so that memcmp stays inside the buffer.
        if (b_.size() < 4 || std::memcmp(b_.data(), detail::kFormSignature, 4) != 0)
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
        // pos_ never passes the end of the buffer, so the subtraction cannot wrap. Adding to pos_
        // instead could overflow with a huge length.
        if (b_.size() - pos_ < sizeof(T)) fail();
        T v;
        // Copied rather than cast, because pos_ may have any alignment.
        std::memcpy(&v, b_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    // Reads a string with a one-byte length, so at most 255 characters.
    std::string str() {
        const uint8_t n = byte();
        if (b_.size() - pos_ < n) fail();
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    void indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

    // Writes the notation that next() reads back: printable ASCII in quotes, with quotes doubled,
    // and other bytes as decimal codes. The text a'b followed by a carriage return becomes
    // 'a''b'#13. A digit after a code opens a new quoted run and so cannot be read as part of the
    // code.
    static std::string quote(const std::string& s) {
        std::string r;
        bool inQuote = false;
        for (const char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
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
        // An empty string still needs a pair of quotes, or the property would have no value token.
        return r.empty() ? "''" : r;
    }

    void writeObject(int depth) {
        detail::DepthGuard guard(nesting_, [&] { fail(); });
        // The stream holds the class before the name, while the text puts the name first.
        const std::string cls = str();
        const std::string name = str();
        indent(depth);
        out_ += "object " + (name.empty() ? cls : name + ": " + cls) + "\n";
        // The byte looked at is either the length of the next property name or the vaNull that
        // ends the list.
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
        // Stands for vaInt64; callers pass integer tags only.
        default:
            return std::to_string(le<int64_t>());
        }
    }

    // `depth` is the indentation; nesting is counted as the parser counts it, so that every
    // stream the parser makes converts back.
    void writeValue(int depth) {
        detail::DepthGuard guard(nesting_, [&] { fail(); });
        const uint8_t t = byte();
        switch (t) {
        case vaList:
            out_ += "(";
            while (peek() != vaNull) {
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
                v = static_cast<long double>(le<float>());
            } else {
                if (b_.size() - pos_ < 10) fail();
                v = UnpackExtended(b_.data() + pos_);
                pos_ += 10;
            }
            std::string s = FloatText(v);
            // A whole number such as 3 becomes 3.0, since the parser would otherwise read it back
            // as an integer. Texts containing i or n, as in inf and nan, are left alone.
            if (s.find_first_of(".eEin") == std::string::npos) s += ".0";
            out_ += s;
            break;
        }
        case vaString:
            out_ += quote(str());
            break;
        case vaLString: {
            const uint32_t n = le<uint32_t>();
            // Tested before the string is built, so a false length cannot read past the buffer.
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
            // A name of length zero ends the set.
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
                // Up to 32 bytes stay on one line. Longer data starts on a new line in rows of 32,
                // so 40 bytes give rows of 32 and 8; the parser skips the breaks.
                if (i % 32 == 0 && n > 32) {
                    out_ += "\n";
                    indent(depth + 1);
                }
                const uint8_t v = b_[pos_ + i];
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
                // This tag is either the item's vaList or an integer that precedes it; in the
                // second case the item's tag is read after the number.
                uint8_t it = byte();
                out_ += "\n";
                indent(depth + 1);
                if (detail::IsIntTag(it)) {
                    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
                    // "[" + std::string once this is inlined.
                    out_ += '[';
                    out_ += intText(it);
                    out_ += "] ";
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
            // An unknown tag gives no length to skip by, so reading cannot go on.
            fail();
        }
    }

    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    // Kept apart from the indentation because a property of a collection item adds two steps of
    // indent but one level of nesting.
    int nesting_ = 0;
    std::string out_;
};

} // namespace

std::vector<uint8_t> ObjectTextToBinary(const std::string& text) {
    return Parser(text).Run();
}

std::string ObjectBinaryToText(const std::vector<uint8_t>& binary) {
    return TextWriter(binary).Run();
}

void ReadFormFromText(TComponent& root, const std::string& text) {
    // The whole text is converted before the root is handed over, so a syntax error leaves the
    // component untouched.
    TMemoryStream s(ObjectTextToBinary(text));
    ReadComponent(s, root);
}

} // namespace vcl
