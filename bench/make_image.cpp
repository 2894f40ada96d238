// Writes a generated well-formed Intel HEX image with CR LF line breaks, for bench/compare.

#include "hex_image.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sarvik_make_image MEBIBYTES OUT.hex\n");
        return 2;
    }
    const std::size_t bytes = std::size_t(std::strtoul(argv[1], nullptr, 10)) << 20;
    const std::string text = sarvik::bench::MakeHexImage(bytes, "\r\n");
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
