/*
 * Words how a case's tries went: 2 and 3 give "failed 2 of 3 tries".
 */
#include "model/failed_check.hpp"

namespace testrun {

std::string tries_text(std::size_t failed, std::size_t tries) {
  return "failed " + std::to_string(failed) + " of " + std::to_string(tries) + " tries";
}

}  // namespace testrun
