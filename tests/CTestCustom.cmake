# Copied into the build folder, where CTest reads it. A test binary prints every case it runs; when one
# fails, CTest shows its output up to this size and then cuts the middle, so that both the first
# failure's messages and the closing list of the failed cases ("[  FAILED  ] Suite.Case") remain.
set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 1048576)
set(CTEST_CUSTOM_TEST_OUTPUT_TRUNCATION middle)
