// Where the program's code is linked into an executable with an entry point
// of its own, a test runner or the benchmark, the build links it with
// -Wl,--wrap=main: the C runtime's call of main then reaches the harness's
// __wrap_main, and the program's own main, compiled from main.cpp as it
// stands, in whatever form the language allows, is reached as __real_main.
// The linker gives these names, reserved as they are.
#pragma once

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
// The harness's entry point.
int __wrap_main(int argc, char** argv);
// The program's main. Each form of it takes what it declares of these, as
// the C runtime hands them to main.
int __real_main(int argc, char** argv, char** envp);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
