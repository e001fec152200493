// libstdc++'s default terminate handler prints the demangled type of the escaping error
// on the console. Notice has no console, and that demangler alone is a sixth of the
// program's size; this handler takes its place and simply ends the process. Only built
// with libstdc++ (MinGW); every error the program raises is caught long before this.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
