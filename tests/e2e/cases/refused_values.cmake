# A refusal that echoes a setting or an argument is one "error: " line whatever the value
# holds: a line break in the value shows escaped and cannot forge a line of its own.

# label | settings, separated by commas | arguments, separated by commas | golden standard error
set(REFUSED_VALUE_ROWS
  "total_shards|TEST_TOTAL_SHARDS=4\nerror: forged line,TEST_SHARD_INDEX=0||total_shards.stderr"
  "shard_index|TEST_TOTAL_SHARDS=4,TEST_SHARD_INDEX=1\nerror: forged line||shard_index.stderr"
  "total_shards_alone|TEST_TOTAL_SHARDS=4\nerror: forged line||total_shards_alone.stderr"
  "colour||--color,never\nerror: forged line|colour.stderr")
foreach(row IN LISTS REFUSED_VALUE_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 settings)
  list(GET fields 2 arguments)
  list(GET fields 3 golden)
  string(REPLACE "," ";" settings "${settings}")
  string(REPLACE "," ";" arguments "${arguments}")
  add_e2e_test(refused_values.${label} PROGRAM fixture_mixed_outcomes
    ARGS ${arguments}
    ENV ${settings}
    STDOUT EMPTY
    STDERR refused_values/${golden}
    STATUS 101
    LABELS fleet)
endforeach()

# The thread count is refused in the form of a failure report, whose position is the runner's
# own: only the message is compared.
add_e2e_test(refused_values.threads PROGRAM fixture_mixed_outcomes
  ENV "TESTRUN_THREADS=4\nerror: forged line"
  STDOUT EMPTY
  STDERR_CONTAINS "\nTESTRUN_THREADS is `4\\nerror: forged line`, should be a positive integer.\nnote: "
  STATUS 101)
