#include "nul_refusal.h"

namespace sarvik {

std::string NulRefusal(std::string_view subject, std::size_t offset) {
    return std::string(subject) + " содержит нулевой байт по смещению " + std::to_string(offset);
}

}  // namespace sarvik
