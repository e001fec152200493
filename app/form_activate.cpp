#include <memory>
#include <utility>

#include "app/form1.h"
#include "app/notice_file_win.h"
#include "forms/application.h"

namespace {
// Resolved against the current folder at the moment of opening, not the program's folder.
constexpr wchar_t noticeFileName[] = L"contenu.txt";
}  // namespace

// The notice is read once, when the window is first activated. It is read on a thread of
// its own: a notice on a slow share or a disk that wakes up would otherwise keep the window
// from answering, Windows would show it as not responding, and its close would end the
// process from outside. The user sees it as before: the text comes in one step once read.
void TForm1::FormActivate(forms::TObject* /*Sender*/) {
  auto notice = std::make_shared<notice::NoticeText>();
  forms::Application->runInBackground(
      [notice] { *notice = notice::loadNoticeFile(noticeFileName); },
      [this, notice] { ShowNotice(std::move(*notice)); });
}

// The whole text goes to the text box in one step: the time stays linear in the notice's
// size. On an error, the lines read before it are shown first, then the error is left to
// the standard error box.
void TForm1::ShowNotice(notice::NoticeText notice) {
  if (!notice.text.empty()) {
    // Appended in place: a second copy of a large notice would double the memory it takes.
    notice.text.insert(0, Memo1->text());
    Memo1->setText(notice.text);
  }
  if (notice.error) throw *notice.error;
}
