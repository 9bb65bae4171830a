# cmake -DFUZZER=<program> -DCORPUS=<kept corpus> -DWORK=<folder> -DSECONDS=<n> -P run_fuzzer.cmake
# Runs one harness for a bounded time: first over the kept corpus (crashes found earlier stay in it
# as test cases), then on new inputs, which go to WORK/corpus. A crash fails the test and leaves its
# input in WORK.
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                        -artifact_prefix=${WORK}/ ${WORK}/corpus ${CORPUS}
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}")
endif()
