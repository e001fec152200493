#include "app/form1.h"
#include "app/notice_file_win.h"

namespace {
// Resolved against the current folder at the moment of opening, not the program's folder.
constexpr wchar_t noticeFileName[] = L"contenu.txt";
}  // namespace

// The notice is read once, when the window is first activated. The whole text goes to the
// text box in one step: the time stays linear in the notice's size. On an error, the lines
// read before it are shown first, then the error is left to the standard error box.
void TForm1::FormActivate(forms::TObject* /*Sender*/) {
  notice::NoticeText notice = notice::loadNoticeFile(noticeFileName);
  if (!notice.text.empty()) {
    // Appended in place: a second copy of a large notice would double the memory it takes.
    notice.text.insert(0, Memo1->text());
    Memo1->setText(notice.text);
  }
  if (notice.error) throw *notice.error;
}
