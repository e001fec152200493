#pragma once
// The notice window's stored definition as a form of the class layer, with handlers that do
// nothing: for the tests that run the class layer in their own process.
#include "forms/application.h"
#include "forms/form.h"

namespace wine_tests {

class NoticeForm : public forms::TForm {
 public:
  explicit NoticeForm(forms::TApplication& owner)
      : TForm(owner, L"TFORM1",
              {{"FormActivate", [](forms::TObject*) {}}, {"Memo1Click", [](forms::TObject*) {}}}) {}
};

}  // namespace wine_tests
