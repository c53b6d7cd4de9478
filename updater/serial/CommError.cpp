/*
 * Builds the message as text plus " (Error: code) ", keeping the text and the code apart.
 */
#include "CommError.h"

ECommError::ECommError(const std::string &text, int code)
    : std::runtime_error(text + " (Error: " + std::to_string(code) + ") "), text_(text), code_(code)
{
}
