// Builds as written. With one of the REFUSE_* names defined it must not build: element_at on a
// container that is about to be destroyed would return a reference into freed memory.
#include <utility>
#include <vector>

#include "testrun/check.hpp"

std::vector<int> make_numbers() {
  return {1, 2};
}

int first_of_named_containers() {
  std::vector<int> numbers = make_numbers();
  const std::vector<int>& readonly = numbers;
  int plain[] = {4, 5};
  testrun::element_at(numbers, 0) = 3;
  return testrun::element_at(readonly, 0) + testrun::element_at(plain, 1);
}

#ifdef REFUSE_TEMPORARY
int first_of_temporary() {
  const auto& first = testrun::element_at(make_numbers(), 0);
  return first;
}
#endif

#ifdef REFUSE_MOVED
int first_of_moved() {
  std::vector<int> numbers = make_numbers();
  const auto& first = testrun::element_at(std::move(numbers), 0);
  return first;
}
#endif
