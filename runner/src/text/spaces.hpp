// The spaces a written list leaves around its items ("a, b", "Type <int , char>").
#pragma once

#include <string_view>

namespace testrun {

// The text without the spaces at its start and end; tabs and line breaks stay, since source
// text between commas holds only spaces around an item.
std::string_view without_spaces_around(std::string_view text);

}  // namespace testrun
