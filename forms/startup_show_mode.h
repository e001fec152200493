#pragma once
// The show mode that whoever started the program asked for its first window: the class
// layer shows the main form as asked, and the last-chance box keeps out of a mode that would
// hide it. Read in one place, so that both read it alike.

namespace forms {

// The starter's wShowWindow when it set STARTF_USESHOWWINDOW, else SW_SHOWDEFAULT.
int startupShowMode() noexcept;

}  // namespace forms
