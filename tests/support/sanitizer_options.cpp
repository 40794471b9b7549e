// Linked into kelvo and every test program of a KELVO_SANITIZE build: the
// sanitizer runtimes read these before ASAN_OPTIONS and UBSAN_OPTIONS, which
// can still override any of them.
//
// abort_on_error: a report ends the process with SIGABRT, so that a kelvo
// stopped by a sanitizer can never pass for one that exits with status 1.
// verify_asan_link_order=0: tests preload the fault shim in front of the
// AddressSanitizer runtime; that only puts the shim's three functions ahead
// of the runtime's interceptors for them, which then still run.

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:verify_asan_link_order=0:"
           "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:"
           "strict_string_checks=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "abort_on_error=1:halt_on_error=1:print_stacktrace=1";
}
