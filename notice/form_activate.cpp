#include "notice/form1.h"

// The notice is read once, when the window is first activated.
void TForm1::FormActivate(forms::TObject* /*Sender*/) {}
