// Included ahead of main.cpp where the program's code is linked into an
// executable with an entry point of its own, a test runner or the benchmark.
// The program's main keeps its name, and with it what the language gives
// main alone, such as returning 0 when it ends without a return; only the
// symbol that the linker sees is another, which the harness declares as
// extern "C" int programMain().
int main() __asm__("programMain");
