#pragma once

#include <stdexcept>

namespace loomstep {

// A document operation that cannot be done; the text is the system's message.
class EDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace loomstep
