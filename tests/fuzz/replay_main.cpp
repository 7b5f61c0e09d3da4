// Replays inputs through a fuzz target without libFuzzer: every file named on the command line,
// and every file under every folder named there, in name order. Any exception that escapes the
// target fails the run; a crash or a sanitizer report ends it as it would end a fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg = argv[i];
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::recursive_directory_iterator(arg))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(arg)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER... (no inputs found)\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        // An empty input still goes through, at a valid address.
        static const uint8_t none = 0;
        const auto* data = bytes.empty() ? &none : reinterpret_cast<const uint8_t*>(bytes.data());
        try {
            LLVMFuzzerTestOneInput(data, bytes.size());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: exception escaped: %s\n", f.c_str(), e.what());
            ++failed;
        } catch (...) {
            std::fprintf(stderr, "%s: unknown exception escaped\n", f.c_str());
            ++failed;
        }
    }
    std::printf("replayed %zu inputs, %d failed\n", files.size(), failed);
    return failed == 0 ? 0 : 1;
}
