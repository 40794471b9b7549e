// Writes the sample images of samples/ from their fields: `kelvo_make_samples DIR`.
// The samples test checks that the committed files are exactly what this makes.
#include <cstdio>
#include <string>

#include "support/samples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "use: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : kelvo::testing::sample_files()) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fclose(out) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
