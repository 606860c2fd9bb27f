#ifndef FOUNDATION_ERRORCODES_H
#define FOUNDATION_ERRORCODES_H

#include <ostream>

// Writes the message of an error code, without a line end of its own
// ("Error Nr." and the code for a code without a message).
std::ostream& errorcodeCallback(std::ostream& os, int code);

#endif
