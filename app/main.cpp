// Notice: shows the notice file "contenu.txt" of the current folder in a window, until the
// user clicks in the text or closes the window.
#include <windows.h>

#include "app/form1.h"
#include "app/lifecycle.h"
#include "forms/application.h"
#include "forms/process_exit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  forms::exitProcess(app::runProgram([] {
    forms::Application->initialize();
    forms::Application->createForm(Form1);
    forms::Application->run();
  }));
}
