#pragma once
// The notice window: one read-only text box filling the form. Activation loads the
// notice into it, read in the background; a click in it ends the program.
#include "forms/form.h"
#include "forms/memo.h"
#include "notice/notice_reader.h"

class TForm1 : public forms::TForm {
 public:
  explicit TForm1(forms::TApplication& owner);
  // The global reference never outlives the form.
  ~TForm1() override;

  forms::TMemo* Memo1;

  // Published: the stored definition binds these by name.
  void FormActivate(forms::TObject* Sender);
  void Memo1Click(forms::TObject* Sender);

 private:
  // Fills the text box with the notice once it has been read.
  void ShowNotice(notice::NoticeText notice);
};

extern TForm1* Form1;
