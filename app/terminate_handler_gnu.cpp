// libstdc++'s default terminate handler prints the demangled type of the escaping error
// on the console. Notice has no console, and that demangler alone is a sixth of the
// program's size; this handler takes its place and simply ends the process. Only built
// with libstdc++ (MinGW); every error the program raises is caught long before this.
#include <cstdlib>

// The reserved name is the runtime's own hook: replacing it is the point.
namespace __gnu_cxx {                                 // NOLINT(bugprone-reserved-identifier)
void __verbose_terminate_handler();                   // NOLINT(bugprone-reserved-identifier)
void __verbose_terminate_handler() { std::abort(); }  // NOLINT(bugprone-reserved-identifier)
}  // namespace __gnu_cxx
