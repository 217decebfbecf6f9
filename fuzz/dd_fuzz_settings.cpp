// The libFuzzer and AddressSanitizer settings of the DD targets whose every input runs through
// most of the readers: the smaller quarantine and the plain schedule of dd_fuzz_support.h.

#include "dd_fuzz_support.h"

extern "C" const char* __asan_default_options()
{
    return kDdFuzzAsanOptions;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    usePlainFuzzingSchedule(argc, argv);
    return 0;
}
