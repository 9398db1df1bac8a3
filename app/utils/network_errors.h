#pragma once

#include <stdexcept>
#include <string>

// Failures of the HTTP layer, one type per kind so that callers (AppError::from
// in particular) tell them apart without reading error texts.

// The request did not finish within its time limit.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The request could not be sent or its answer not received (refused,
// unreachable, reset, TLS failure, a refused non-https base address).
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer arrived but its body is not the JSON that was expected.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
