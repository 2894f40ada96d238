#pragma once

#include <string_view>

namespace sarvik {

// Gives lines one at a time, in order.
class LineSource {
public:
    virtual ~LineSource() = default;

    // The next line without its line break; the view stays valid until the next call.
    virtual std::u16string_view Next() = 0;
};

}  // namespace sarvik
