/*
 * Deals the cases out in turn, so shard sizes differ by at most one.
 */
#include "run/sharding.hpp"

namespace testrun {

std::vector<const TestDescriptor*> shard_cases(std::vector<const TestDescriptor*> selected,
                                               Shard shard) {
  std::vector<const TestDescriptor*> mine;
  mine.reserve(selected.size() / shard.total + 1);
  // Seven cases, index 1, total 3: positions 1 and 4.
  for (std::size_t i = shard.index; i < selected.size(); i += shard.total) {
    mine.push_back(selected[i]);
  }
  return mine;
}

}  // namespace testrun
