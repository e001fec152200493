#pragma once
// The process's last step, on every way out.

namespace forms {

// Ends the process with the exit code after the program's own shutdown. Where a work's
// thread was left behind, nothing is known of its state: the process ends outright, as
// ExitProcess's documentation advises in that case, rather than run the runtime's
// destructors and the libraries' detach code beside a thread that may hold their locks.
[[noreturn]] void exitProcess(int exitCode) noexcept;

}  // namespace forms
