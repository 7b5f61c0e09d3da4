// The binary form stream reader: the input is a form stream, read into a fresh TFuzzForm (see
// FuzzForm.h) and turned into text. A stream that reads must write back, and what it writes must
// read again and write the same bytes; a stream that does not read must fail with EReadError.
#include "FuzzForm.h"
#include "FuzzSupport.h"

#include <memory>
#include <vector>

using namespace vcl;

namespace {

void Setup() {
    static const bool done = [] {
        fuzz::QuietPlatform();
        fuzz::RegisterFuzzClasses();
        Application->Reset();
        return true;
    }();
    (void)done;
}

// Reads the stream into a fresh form; the written form on success, empty on EReadError.
std::vector<uint8_t> ReadAndWrite(const std::vector<uint8_t>& stream) {
    auto root = std::make_unique<fuzz::TFuzzForm>(nullptr);
    TMemoryStream in(stream);
    try {
        ReadComponent(in, *root);
    } catch (const EReadError&) {
        return {};
    }
    TMemoryStream out;
    WriteComponent(out, *root);
    fuzz::Check(out.Size() > 0, "a form read is written back");
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    const std::vector<uint8_t> stream(data, data + size);

    try {
        const std::string text = ObjectBinaryToText(stream);
        fuzz::Check(!text.empty(), "a converted stream has text");
    } catch (const EReadError&) {
    }

    const std::vector<uint8_t> written = ReadAndWrite(stream);
    if (written.empty()) return 0;
    // What the writer gives is a valid stream in every sense.
    ObjectBinaryToText(written);
    const std::vector<uint8_t> again = ReadAndWrite(written);
    fuzz::Check(again == written, "a written form reads back to the same form");
    return 0;
}
