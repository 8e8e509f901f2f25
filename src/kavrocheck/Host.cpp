/*
 * Turns an error number into the C++ library's generic message text.
 */
#include "kavrocheck/Host.h"

#include <system_error>

namespace kavrocheck {

std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace kavrocheck
