# The fuzzing build: every library is instrumented for libFuzzer's coverage feedback and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; only the targets under fuzz/ link the fuzzer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELQUOR_FUZZ needs clang (libFuzzer): configure with the fuzz preset")
endif()
set(VELQUOR_SANITIZERS address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${VELQUOR_SANITIZERS} -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${VELQUOR_SANITIZERS})
