#include "run/sharding.hpp"

#include <utility>

namespace testrun {

std::vector<TestDescriptor> shard_cases(std::vector<TestDescriptor> selected, Shard shard) {
  std::vector<TestDescriptor> mine;
  for (std::size_t i = shard.index; i < selected.size(); i += shard.total) {
    mine.push_back(std::move(selected[i]));
  }
  return mine;
}

}  // namespace testrun
