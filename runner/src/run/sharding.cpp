#include "run/sharding.hpp"

namespace testrun {

std::vector<const TestDescriptor*> shard_cases(std::vector<const TestDescriptor*> selected,
                                               Shard shard) {
  std::vector<const TestDescriptor*> mine;
  mine.reserve(selected.size() / shard.total + 1);
  // The step is taken only while another case lies that far ahead: a total near the largest
  // count would otherwise wrap round to the first cases, which are another shard's.
  for (std::size_t i = shard.index; i < selected.size(); i += shard.total) {
    mine.push_back(selected[i]);
    if (selected.size() - i <= shard.total) {
      break;
    }
  }
  return mine;
}

}  // namespace testrun
