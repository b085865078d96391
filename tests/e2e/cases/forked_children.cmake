# A case forks a copy of the process that ends its case without calling exit: it returns, fails
# a check or throws (fixture_forked_children). The copy ends there, with status 0 or 101 and a
# failure report on its standard error, and never goes back into the runner: every parent
# sees its child end, the run finishes, and nothing of the copies reaches the reports. With one
# thread the whole report is compared; the copies' lines and failure reports are their parents'
# captured output. (The copies end with _exit, which the leak check of AddressSanitizer does
# not see, so these rows run under it too; but there only the copy that returns runs: the
# sanitizer's allocator is not made safe across fork, so a copy that allocates, as a failed
# check or a throw does, can wait for ever on a lock another thread held when it was made.)
if(NOT WIN32)
  set(FORKED_CONTAINS_pretty "\ntest result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out")
  set(FORKED_CONTAINS_terse "\ntest result: ok. 5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out")
  set(FORKED_CONTAINS_json
    "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 5, \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 0")
  set(FORKED_CONTAINS_junit "errors=\"0\" failures=\"0\" tests=\"5\" skipped=\"0\" >")
  set(FORKED_ARGS "")
  set(FORKED_SANITIZED FALSE)
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    set(FORKED_SANITIZED TRUE)
    set(FORKED_ARGS --skip child_fails_a_check --skip child_throws)
    set(FORKED_CONTAINS_pretty "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out")
    set(FORKED_CONTAINS_terse "${FORKED_CONTAINS_pretty}")
    set(FORKED_CONTAINS_json
      "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 3, \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": 2")
    set(FORKED_CONTAINS_junit "errors=\"0\" failures=\"0\" tests=\"3\" skipped=\"0\" >")
  endif()
  foreach(threads IN ITEMS 1 4)
    foreach(format IN LISTS E2E_FORMATS)
      set(expected STDOUT_CONTAINS ${FORKED_CONTAINS_${format}})
      set(labels crash)
      if(threads EQUAL 1 AND (format STREQUAL "pretty" OR format STREQUAL "terse")
         AND NOT FORKED_SANITIZED)
        # The failure reports' columns are the checks' first characters as g++ records them.
        set(expected STDOUT forked_children/show_output.${format}.stdout)
        list(APPEND labels golden)
      endif()
      if(threads EQUAL 4)
        list(APPEND labels threads)
      endif()
      add_e2e_test(forked_children.${threads}_threads.${format} PROGRAM fixture_forked_children
        ARGS --show-output --test-threads ${threads} ${FORKED_ARGS} ${E2E_FORMAT_ARGS_${format}}
        ENV TESTRUN_UNSTABLE=1
        ${expected} ${E2E_FORMAT_CHECKS_${format}}
        STDERR EMPTY
        TIMEOUT 120
        LABELS ${labels})
    endforeach()
  endforeach()
endif()
