#include "absolute_path.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace sarvik {

std::string AbsolutePath(std::string_view path) {
    std::string joined;
    if (!path.starts_with('/')) {
        std::vector<char> cwd(4096);
        while (!getcwd(cwd.data(), cwd.size()) && errno == ERANGE) cwd.resize(cwd.size() * 2);
        joined = cwd.data();
        joined += '/';
    }
    joined += path;
    std::vector<std::string_view> steps;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    std::string out;
    for (std::string_view step : steps) out.append("/").append(step);
    return out.empty() ? "/" : out;
}

}  // namespace sarvik
