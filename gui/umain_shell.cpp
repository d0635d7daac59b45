// What the main window exchanges with the desktop: the grid exported as CSV, selected rows copied
// as checksum lines, the checksum file or its folder handed to the desktop's handler, and a file
// or folder dropped from a file manager.
#include "umain.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "recordfile.h"
#include "ucontrols.h"
#include "umain_text.h"

using namespace umain_text;

// ---- export, copy and shell actions ----

void TfrmMain::actCopyExecute() {
  // The selection's runs of rows in list order; a row in two runs is copied once.
  std::vector<std::pair<int, int>> Runs;
  for (const QItemSelectionRange& Range : lvResults->selectionModel()->selection())
    Runs.emplace_back(Range.top(), Range.bottom());
  if (Runs.empty()) return;
  std::sort(Runs.begin(), Runs.end());
  QString Text;
  int Next = 0;
  for (const auto& [First, Last] : Runs) {
    for (int Row = std::max(First, Next); Row <= Last; ++Row)
      Text += QtText(Results->ChecksumLine(Row)) + QStringLiteral("\r\n");
    Next = std::max(Next, Last + 1);
  }
  QGuiApplication::clipboard()->setText(Text);
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (FilterKey(Watched, Event)) return true;
  // Ctrl+C in the list belongs to Copy alone: with no row selected it copies nothing (the list's
  // own copy would take the current cell).
  if (Watched == lvResults && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Copy))
    return true;
  return QWidget::eventFilter(Watched, Event);
}

void TfrmMain::btnExportClick() {
  dlgSave->setWindowTitle(QStringLiteral("Export the grid as CSV"));
  dlgSave->setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
  dlgSave->setDefaultSuffix(QStringLiteral("csv"));
  dlgSave->setDirectory(QtText(DialogFolder(true)));
  dlgSave->selectFile(DefaultExportName(QDateTime::currentDateTime()));
  const QString Chosen = RunDialog(*dlgSave);
  if (Chosen.isEmpty()) return;
  const QString Path = QtText(ShownPath(Chosen));
  if (platform::FileExists(Utf8Of(Path))) {
    const QString Question = QStringLiteral("The file already exists:\r\n") + Path +
                             QStringLiteral("\r\n\r\nOverwrite it?");
    if (ShowMessage(QMessageBox::Question, Question) != QMessageBox::Yes) return;
  }
  const QByteArray Csv = GridCsv(*Results);
  // Only a regular file is written, without blocking, and never one another run is writing.
  platform::TWriteFile File;
  QString Failure;
  if (!File.Create(Utf8Of(Path))) {
    Failure = Path + QStringLiteral(": ") + QtText(File.Error());
  } else {
    try {
      File.Write(Csv.constData(), static_cast<size_t>(Csv.size()));
      File.Close();
    } catch (const std::exception& E) {
      Failure = QString::fromUtf8(E.what());
    }
  }
  if (!Failure.isEmpty()) {
    ShowMessage(QMessageBox::Critical, Failure);
    return;
  }
  SetStatusText(QStringLiteral("Grid exported to ") + Path);
}

std::string TfrmMain::OpenFolderTarget() const {
  if (!FOutputFile.empty() && platform::FileExists(FOutputFile))
    return ExtractFilePath(ShownPath(QtText(FOutputFile)));
  const std::string Input = PathText(edtInput->text());
  if (Input.empty()) return {};
  // The input's folder: the input itself when it names one, else the folder part of its path.
  const std::string Full = ShownPath(QtText(Input));
  if (platform::DirectoryExists(Full)) return WithSlash(Full);
  const std::string Folder = ExtractFilePath(Full);
  return !Folder.empty() && platform::DirectoryExists(Folder) ? Folder : std::string();
}

void TfrmMain::UpdateShellButtons() {
  if (FRunning || !FJobEnded) return;
  btnOpenOutput->setEnabled(!FOutputFile.empty() && platform::FileExists(FOutputFile));
  btnOpenFolder->setEnabled(!OpenFolderTarget().empty());
}

void TfrmMain::OpenWithDesktop(const std::string& Path) {
  if (!OpenDocument(QtText(Path)))
    ShowMessage(QMessageBox::Critical,
                QStringLiteral("The desktop could not open:\r\n") + QtText(Path));
}

void TfrmMain::btnOpenOutputClick() {
  // The desktop is handed the full path: a relative one means nothing to it.
  if (!FOutputFile.empty() && platform::FileExists(FOutputFile))
    OpenWithDesktop(ShownPath(QtText(FOutputFile)));
  UpdateShellButtons();
}

void TfrmMain::btnOpenFolderClick() {
  const std::string Folder = OpenFolderTarget();
  if (!Folder.empty()) OpenWithDesktop(Folder);
  UpdateShellButtons();
}

// ---- drag and drop from the file manager ----

QList<QUrl> TfrmMain::DroppedFiles(const QMimeData* Data) const {
  if (FRunning || !Data || !Data->hasUrls()) return {};
  const QList<QUrl> Urls = Data->urls();
  for (const QUrl& Url : Urls)
    if (!Url.isLocalFile()) return {};
  return Urls;
}

bool TfrmMain::AcceptDrag(QDropEvent* Event) const {
  // A source that honours Move deletes its original: only a copy or a link is ever taken.
  if (DroppedFiles(Event->mimeData()).isEmpty()) return false;
  const Qt::DropActions Possible = Event->possibleActions();
  Qt::DropAction Action = Event->proposedAction();
  if (Action != Qt::CopyAction && Action != Qt::LinkAction) {
    if (Possible & Qt::CopyAction)
      Action = Qt::CopyAction;
    else if (Possible & Qt::LinkAction)
      Action = Qt::LinkAction;
    else
      return false;
  }
  Event->setDropAction(Action);
  Event->accept();
  return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event) {
  if (!AcceptDrag(Event)) Event->ignore();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* Event) {
  if (!AcceptDrag(Event)) Event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* Event) {
  if (!AcceptDrag(Event)) {
    Event->ignore();
    return;
  }
  const QList<QUrl> Files = DroppedFiles(Event->mimeData());
  if (Files.size() > 1) {
    SetStatusText(
        QStringLiteral("Drop one file or folder at a time (%1 were dropped).").arg(Files.size()));
    return;
  }
  TakeDroppedPath(Files.first().toLocalFile());
}

void TfrmMain::TakeDroppedPath(const QString& Path) {
  // A folder is hashed whole; a file is verified when its lines are checksum records, else hashed.
  const std::string Name = ShownPath(Path);
  const bool Folder = platform::DirectoryExists(Name);
  rgMode->SetItemIndex(!Folder && HoldsChecksumRecords(Name) ? 1 : 0);
  UpdateControls();
  edtInput->setText(QtText(Folder ? WithSlash(Name) + "*" : Name));
}
