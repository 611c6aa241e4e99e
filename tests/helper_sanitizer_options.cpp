// Linked into the test helper only. A sanitizer build checks for leaks at exit by stopping
// the process's threads as a debugger would, which a setgid process refuses: the setgid
// copy would then fail on that alone. Without a sanitizer, nothing calls this.
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}
