// The sanitizers' options, the one place they are said, in every test
// program, however it is run, and in the program itself where the sanitized
// build tests it end to end: a finding ends the process with a report, with
// its stack: AddressSanitizer's with SIGABRT, which an abort of the code's
// is reported with too, as is the watch's SIGABRT at a hang, and
// UndefinedBehaviorSanitizer's with exit status 1. So a direct run tells a
// slip as ctest's does. LeakSanitizer lists the addresses of the objects
// lost, so that what was lost before the tests' entry point can be ignored
// after (lost_before_the_tests.h). The sanitizers read these first and then
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS, so that a user's own
// options win.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=1:handle_abort=1";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

extern "C" const char* __lsan_default_options() { return "report_objects=1"; }
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
