// The recording reader: the input is a recording file. A file that reads encodes again to a file
// that reads to the same records; a file that does not read fails with std::runtime_error.
#include "FuzzSupport.h"

#include "win/Session.h"

#include <stdexcept>
#include <vector>

namespace session = win::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    session::Recording rec;
    try {
        rec = session::ReadRecording(std::vector<uint8_t>(data, data + size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    fuzz::Check(!rec.ended || rec.records.back().tag == session::Tag::End,
                "a recording that ended ends with its end record");
    const session::Recording again = session::ReadRecording(session::EncodeRecording(rec));
    fuzz::Check(again.ended == rec.ended && again.records.size() == rec.records.size(),
                "the records encode again to as many records");
    for (size_t i = 0; i < rec.records.size(); ++i) {
        const session::Record& a = rec.records[i];
        const session::Record& b = again.records[i];
        fuzz::Check(a.tag == b.tag && a.value == b.value && a.bytes == b.bytes &&
                        a.isBytes == b.isBytes,
                    "the records encode again to the same records");
    }
    return 0;
}
