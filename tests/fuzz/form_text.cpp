// The text form parser: the input is a form description. Text that parses gives a stream that
// converts back to text; that text parses to the same stream and converts to itself. Text that
// does not parse fails with EParserError.
#include "FuzzSupport.h"

#include "vcl/Streaming.h"

#include <string>
#include <vector>

using namespace vcl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> binary;
    try {
        binary = ObjectTextToBinary(text);
    } catch (const EParserError&) {
        return 0;
    }
    const std::string canonical = ObjectBinaryToText(binary);
    const std::vector<uint8_t> again = ObjectTextToBinary(canonical);
    fuzz::Check(again == binary, "the converted text parses to the same stream");
    fuzz::Check(ObjectBinaryToText(again) == canonical, "the converted text is stable");
    return 0;
}
