// Splitting the selected cases over the shards of an engine that runs one program on several
// processes or machines at once.
#pragma once

#include <vector>

#include "cli/options.hpp"
#include "testrun/table.hpp"

namespace testrun {

// The cases of one shard: of the selection in name order (the registry's order), the case at
// position i belongs to shard i mod total. Every shard computes the same split, so together the
// shards run each selected case exactly once. The shard's total is at least 1 and its index below
// it.
std::vector<const TestDescriptor*> shard_cases(std::vector<const TestDescriptor*> selected,
                                               Shard shard);

}  // namespace testrun
