// Writes a generated well-formed Intel HEX image with CR LF line breaks, for bench/compare; the
// size is in MiB, or in KiB with a K after the number, and the image starts at linear address
// HHHH0000 (0 unless given).

#include "hex_text.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sarvik_make_image MEBIBYTES|KIBIBYTESK OUT.hex [HHHH]\n");
        return 2;
    }
    const auto upper = std::uint16_t(argc == 4 ? std::strtoul(argv[3], nullptr, 16) : 0);
    char* unit = nullptr;
    const std::size_t count = std::strtoul(argv[1], &unit, 10);
    const std::size_t bytes = count << (*unit == 'K' ? 10 : 20);
    const std::string text = sarvik::fixtures::MakeHexImage(bytes, "\r\n", upper);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
