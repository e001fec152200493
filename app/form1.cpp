#include "app/form1.h"

#include "forms/application.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(forms::TApplication& owner)
    : TForm(owner, L"TFORM1",
            {{"FormActivate", [this](forms::TObject* sender) { FormActivate(sender); }},
             {"Memo1Click", [this](forms::TObject* sender) { Memo1Click(sender); }}}),
      Memo1(&memo("Memo1")) {}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::Memo1Click(forms::TObject* /*Sender*/) { forms::Application->endNow(0); }
