# Cases that close or redirect standard output or error (fixture_descriptor_changes): the run
# puts its capture back when such a case ends, so everything a later case prints, in any way,
# is captured as that case's output, in every format and on one thread or several. The case
# that took the descriptor keeps its own result.

# <case that takes a descriptor>|<case that prints after it>|<lines the printer prints>. C's
# stdout stream cannot be used once a case has closed it, so the printer after fclose leaves
# printf out.
set(DESCRIPTOR_ROWS
  "closes_both|prints_every_way|5"
  "closes_stderr|prints_every_way|5"
  "closes_stdout|prints_every_way|5"
  "closes_stdout_opens_a_file|prints_every_way|5"
  "closes_stdout_opens_a_pipe|prints_every_way|5"
  "fcloses_stdout|prints_past_stdout_stream|4"
  "fcloses_stdout_opens_a_pipe|prints_past_stdout_stream|4"
  "freopens_stdout|prints_every_way|5"
  "nulls_stderr|prints_every_way|5"
  "nulls_stdout|prints_every_way|5"
  "pipes_onto_stderr|prints_every_way|5"
  "pipes_onto_stdout|prints_every_way|5")

foreach(row IN LISTS DESCRIPTOR_ROWS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 taker)
  list(GET fields 1 printer)
  list(GET fields 2 line_count)
  math(EXPR last_line "${line_count} - 1")
  set(lines "")
  set(json_lines "")
  set(cdata_lines "")
  foreach(i RANGE ${last_line})
    string(APPEND lines "${printer}: ${i}\n")
    string(APPEND json_lines "${printer}: ${i}\\n")
    if(i GREATER 0)
      list(APPEND cdata_lines "<![CDATA[${printer}: ${i}]]>")
    endif()
  endforeach()
  set(block "\n---- ${printer} stdout ----\n${lines}\n")
  set(contains_pretty "test ${taker} ... ok\n" "${block}" "test result: ok. 2 passed; 0 failed")
  set(contains_terse "${block}" "test result: ok. 2 passed; 0 failed")
  set(contains_json
    "\"name\": \"${taker}\", \"event\": \"ok\" }\n"
    "\"name\": \"${printer}\", \"event\": \"ok\", \"stdout\": \"${json_lines}\" }\n"
    "\"event\": \"ok\", \"passed\": 2, \"failed\": 0,")
  # (An expected text can hold no semicolon, so the references between the CDATA sections are
  # left out; the suite's empty system-out shows that no line went astray.)
  set(contains_junit
    "name=\"${taker}\" time=\"0\"/>"
    "name=\"${printer}\" time=\"0\"><system-out><![CDATA[${printer}: 0]]>"
    ${cdata_lines}
    "failures=\"0\" tests=\"2\""
    "<system-out/><system-err/></testsuite>")
  foreach(threads IN ITEMS 1 4)
    foreach(format IN LISTS E2E_FORMATS)
      set(labels capture)
      set(overlap "")
      if(threads GREATER 1)
        list(APPEND labels threads)
        # Both cases start at once; the taker waits for the printer to begin (see the fixture).
        set(overlap FIXTURE_CASES_OVERLAP=1)
      endif()
      add_e2e_test(descriptors.${taker}.${threads}_threads.${format}
        PROGRAM fixture_descriptor_changes
        ARGS --show-output --test-threads ${threads} --exact ${taker} ${printer}
             ${E2E_FORMAT_ARGS_${format}}
        ENV TESTRUN_UNSTABLE=1 ${overlap}
        STDOUT_CONTAINS ${contains_${format}}
        ${E2E_FORMAT_CHECKS_${format}}
        STDERR EMPTY
        LABELS ${labels})
    endforeach()
  endforeach()
endforeach()
