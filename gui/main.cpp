// sumbrix-gui, the desktop checksum program: sets the application's identity, runs the window
// with the file it was opened with, if any.
#include <QApplication>

#include "platform/platform.h"
#include "sumbrix_version.h"
#include "umain.h"

int main(int argc, char** argv) {
  platform::
      LetWritesPastTheSizeLimitFail();  // a full checksum file fails the job, as a full disk does
  platform::KeepLargeBlocksApart();     // the log and the result list grow large in long jobs
  QApplication::setApplicationName(QStringLiteral("sumbrix-gui"));
  QApplication::setApplicationVersion(QStringLiteral(SUMBRIX_VERSION_QUAD));
  QApplication::setDesktopFileName(QStringLiteral("sumbrix-gui"));
  QApplication App(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Sumbrix GUI"));
  QApplication::setWindowIcon(ProgramIcon());
  TfrmMain frmMain;
  // A file manager's "Open with" names the file to check or to hash.
  const QStringList Arguments = QApplication::arguments();
  if (Arguments.size() > 1) frmMain.OpenInput(Arguments[1]);
  frmMain.show();
  return App.exec();
}
