# Instrumented builds, chosen by the options of the top-level CMakeLists.txt:
#   MERROW_SANITIZE  AddressSanitizer (with LeakSanitizer) and UBSan for the whole program and its tests,
#                    with gcc or clang; CTest then runs the suite with the options of tests/sanitizer/;
#   MERROW_FUZZ      the same plus libFuzzer's coverage instrumentation and the fuzz targets of fuzz/
#                    (clang only).
# `scripts/build Asan` turns both on (build/asan: the sanitizer job and the fuzzers from one build);
# `scripts/build Fuzz` builds the fuzz targets alone (build/fuzz).
# A UBSan report ends the process, so it fails the test or the fuzz run that caused it.
set(_merrow_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(MERROW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MERROW_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Only the fuzz targets link libFuzzer's main(); everything else is instrumented for it. Clang 14
  # can't emit UBSan's function-type check together with the fuzzer's coverage in coroutines
  # ("Cannot represent a difference across sections"), so that one check is left out.
  add_compile_options(-fsanitize=fuzzer-no-link ${_merrow_sanitizers} -fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
elseif(MERROW_SANITIZE)
  add_compile_options(${_merrow_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
