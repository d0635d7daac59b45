// The main window of sumbrix-gui: its creation, its state and the handlers of its option
// controls. Its controls are built in umain_layout.cpp, its jobs run from umain_job.cpp, and
// umain_shell.cpp holds the export, the desktop's handlers and drops.
#include "umain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

#include "checksumfile.h"
#include "platform/platform.h"
#include "resultmodel.h"
#include "sumbrix_version.h"
#include "ucontrols.h"
#include "umain_text.h"

namespace {

const char* const Caption = "Sumbrix GUI v" SUMBRIX_VERSION_SHORT " - KELM Checksum Calculator";

}  // namespace

using namespace umain_text;

QIcon ProgramIcon() {
  Q_INIT_RESOURCE(icons);  // the resource lives in this static library; keep it linked in
  QIcon Icon;
  for (const int Size : {16, 24, 32, 48, 64, 128, 256})
    Icon.addFile(QStringLiteral(":/icons/sumbrix-gui-%1.png").arg(Size), QSize(Size, Size));
  return Icon;
}

void SetExactTitle(QWidget* Window, const QString& Title) {
  const QString DisplayName = QGuiApplication::applicationDisplayName();
  const bool Held = DisplayName != QCoreApplication::applicationName();
  if (Held) QGuiApplication::setApplicationDisplayName(QString());
  Window->setWindowTitle(QString());
  Window->setWindowTitle(Title);
  Window->winId();
  if (Held) QGuiApplication::setApplicationDisplayName(DisplayName);
}

QString DefaultExportName(const QDateTime& Time) {
  return QStringLiteral("sumbrix_") + Time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
         QStringLiteral(".csv");
}

QByteArray GridCsv(const TResultModel& Model) {
  QByteArray Csv(CsvHeader.data(), static_cast<qsizetype>(CsvHeader.size()));
  for (int Index = 0; Index < Model.rowCount(); ++Index) {
    const TResultRow Row = Model.Row(Index);
    const std::string Line = CsvRow(Row.Text, Row.Hash, Row.File);
    Csv.append(Line.data(), static_cast<qsizetype>(Line.size()));
  }
  return Csv;
}

// ---- construction ----

TfrmMain::TDesktop TfrmMain::ReplaceDesktop(TDesktop Desktop) {
  TDesktop Before = FDesktop;
  if (Desktop.ShowMessage) FDesktop.ShowMessage = std::move(Desktop.ShowMessage);
  if (Desktop.RunDialog) FDesktop.RunDialog = std::move(Desktop.RunDialog);
  if (Desktop.OpenDocument) FDesktop.OpenDocument = std::move(Desktop.OpenDocument);
  return Before;
}

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent) {
  FDesktop.ShowMessage = [this](QMessageBox::Icon Icon, const QString& Text) {
    const auto Buttons =
        Icon == QMessageBox::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QString Shown = Text;
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox Box(Icon, QString(), Shown, Buttons, this);
    // Enter on a question must not overwrite or stop anything by itself.
    if (Icon == QMessageBox::Question) Box.setDefaultButton(QMessageBox::No);
    SetExactTitle(&Box, QStringLiteral("Sumbrix"));
    return static_cast<QMessageBox::StandardButton>(Box.exec());
  };
  FDesktop.RunDialog = [](QFileDialog& Dialog) {
    SetExactTitle(&Dialog, Dialog.windowTitle());
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return QString();
    return Dialog.selectedFiles().first();
  };
  FDesktop.OpenDocument = [](const QString& Path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
  };

  BuildControls();
  FormCreate();
  CentreFrame();  // once the native window exists, whose frame the window system may know
}

TfrmMain::~TfrmMain() {
  // The worker reports to this window: never let it outlive it.
  StopAndWaitForWorker();
  // The dialogs use the icon provider, which dies with the members before the children.
  delete dlgOpen;
  delete dlgSave;
  delete dlgFolder;
}

void TfrmMain::FormCreate() {
  SetExactTitle(this, QString::fromLatin1(Caption));
  FRunning = false;
  FThread = nullptr;
  memoLog->appendPlainText(QStringLiteral(SUMBRIX_BANNER));
  memoLog->appendPlainText(
      QStringLiteral("Ready. Pick an operation, choose input and press Start."));
  UpdateControls();
}

// ---- small helpers ----

void TfrmMain::SetStatusText(const QString& Text) {
  // The bar paints its text: a screen reader reads it as the bar's description, told of each
  // change by a description change, before the bar's own notice of a new message.
  statusBar->setAccessibleDescription(Text);
  statusBar->showMessage(Text);
}

void TfrmMain::SetCurrentText(const QString& Text) { lblCurrent->setText(Text); }

bool TfrmMain::IsVerifyMode() const { return rgMode->ItemIndex() == 1; }

THashAlgo TfrmMain::SelectedAlgo() const {
  // The radio items stand in the order of the kinds' table; none chosen is its first kind.
  const int Item = rgAlgo->ItemIndex();
  return HashKindTable[Item >= 0 && Item < HashKindCount ? Item : 0].Algo;
}

std::string TfrmMain::StartFolder() const {
  std::string Folder = ExtractFilePath(PathText(edtInput->text()));
  if (Folder.empty() || !platform::DirectoryExists(Folder))
    Folder = WithSlash(ShownPath(QCoreApplication::applicationDirPath()));
  return Folder;
}

std::string TfrmMain::DialogFolder(bool OutputFirst) const {
  const std::string Input = ExtractFilePath(PathText(edtInput->text()));
  const std::string Output = chkOutput->isChecked() && !IsVerifyMode()
                                 ? ExtractFilePath(PathText(edtOutput->text()))
                                 : std::string();
  for (const std::string& Folder :
       OutputFirst ? std::vector{Output, Input} : std::vector{Input, Output})
    if (!Folder.empty() && platform::DirectoryExists(Folder))
      return WithSlash(ShownPath(QtText(Folder)));
  const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!Documents.isEmpty() && QDir(Documents).exists()) return WithSlash(ShownPath(Documents));
  return WithSlash(ShownPath(QDir::homePath()));
}

void TfrmMain::UpdateControls() {
  const bool V = IsVerifyMode();
  const bool R = FRunning;
  const bool L = chkFileList->isChecked();
  const bool O = chkOutput->isChecked();
  const bool C = !V && !R;
  rgAlgo->setEnabled(C);
  chkFileList->setEnabled(C);
  chkRecurse->setEnabled(C && !L);
  chkOutput->setEnabled(C);
  edtOutput->setEnabled(C && O);
  btnBrowseOutput->setEnabled(C && O);
  btnBrowseFolder->setEnabled(C && !L);
  edtInput->setEnabled(!R);
  btnBrowseFile->setEnabled(!R);
  rgMode->setEnabled(!R);
  // Alt+L puts the focus in the input edit, the label's buddy, whichever caption it shows.
  if (V)
    lblInput->setText(QStringLiteral("Checksum fi&le to verify:"));
  else if (L)
    lblInput->setText(QStringLiteral("&List file (one path per line):"));
  else
    lblInput->setText(QStringLiteral("Fi&le, path or wildcard:"));
  lblInput->adjustSize();
  QString InputName = lblInput->text().remove(QLatin1Char('&'));
  InputName.chop(1);  // the colon
  edtInput->setAccessibleName(InputName);
}

void TfrmMain::SetRunning(bool Value) {
  FRunning = Value;
  FThrottle->SetActive(Value);
  // The focus stays where the user left it. A control that the start disables (Start itself,
  // the input edit) hands it to Stop, the one control of the top panel a job leaves enabled, and
  // gets it back at the end; Stop is enabled first so that Qt never moves it into the list.
  if (Value) {
    FFocusBeforeJob = focusWidget();
    FFocusMovedTo = nullptr;
    btnStop->setEnabled(true);
    btnStart->setEnabled(false);
    UpdateControls();
    if (FFocusBeforeJob && !FFocusBeforeJob->isEnabled()) {
      btnStop->setFocus(Qt::OtherFocusReason);
      FFocusMovedTo = btnStop;
    }
  } else {
    btnStart->setEnabled(true);
    UpdateControls();
    QWidget* Focus = focusWidget();
    if (Focus && (Focus == btnStop || Focus == FFocusMovedTo)) {
      QWidget* Back =
          FFocusBeforeJob && FFocusBeforeJob->isEnabled() ? FFocusBeforeJob.data() : btnStart;
      Back->setFocus(Qt::OtherFocusReason);
    }
    btnStop->setEnabled(false);
    FFocusMovedTo = nullptr;
  }
}

// ---- option handlers ----

void TfrmMain::rgModeClick() { UpdateControls(); }

void TfrmMain::chkFileListChange() { UpdateControls(); }

void TfrmMain::FillDefaultOutput() {
  if (!chkOutput->isChecked() || !(FOutputFollowsInput || PathText(edtOutput->text()).empty()))
    return;
  // The input's folder, or the current folder when the input names none that exists.
  std::string Folder = ExtractFilePath(PathText(edtInput->text()));
  if (Folder.empty() || !platform::DirectoryExists(Folder))
    Folder = Utf8Of(QDir::toNativeSeparators(QDir::currentPath()));
  FDefaultOutput = QtText(WithSlash(Folder) + "checksums.txt");
  edtOutput->setText(FDefaultOutput);
}

void TfrmMain::DefaultOutputEdited(const QString& Text) {
  // A name other than the default (typed, pasted or browsed for) stays; emptying the field hands
  // it back to the default.
  FOutputFollowsInput = Text == FDefaultOutput || PathText(Text).empty();
}

void TfrmMain::chkOutputChange() {
  UpdateControls();
  FillDefaultOutput();
}

void TfrmMain::edtInputChange() {
  if (!PathText(edtInput->text()).empty()) FillDefaultOutput();
  UpdateShellButtons();  // Open folder follows the input's folder
}

void TfrmMain::btnBrowseFileClick() {
  dlgOpen->setWindowTitle(QStringLiteral("Select a file"));
  dlgOpen->setNameFilters({QStringLiteral("All files (*)")});
  dlgOpen->setDirectory(QtText(DialogFolder(false)));
  const QString Chosen = RunDialog(*dlgOpen);
  if (!Chosen.isEmpty()) edtInput->setText(QtText(ShownPath(Chosen)));
}

void TfrmMain::btnBrowseFolderClick() {
  dlgFolder->setWindowTitle(QStringLiteral("Select a folder"));
  dlgFolder->setDirectory(QtText(DialogFolder(false)));
  const QString Chosen = RunDialog(*dlgFolder);
  if (!Chosen.isEmpty()) edtInput->setText(QtText(WithSlash(ShownPath(Chosen)) + "*"));
}

void TfrmMain::btnBrowseOutputClick() {
  dlgSave->setWindowTitle(QStringLiteral("Write results to"));
  dlgSave->setNameFilters(
      {QStringLiteral("Text / checksum files (*.txt)"), QStringLiteral("All files (*)")});
  dlgSave->setDefaultSuffix(QStringLiteral("txt"));
  const std::string Output = PathText(edtOutput->text());
  dlgSave->setDirectory(QtText(DialogFolder(true)));
  dlgSave->selectFile(Output.empty() ? QStringLiteral("checksums.txt") : QtText(Output));
  const QString Chosen = RunDialog(*dlgSave);
  if (!Chosen.isEmpty()) edtOutput->setText(QtText(ShownPath(Chosen)));
}

void TfrmMain::OpenInput(const QString& Path) {
  if (FRunning || Path.isEmpty()) return;
  TakeDroppedPath(Path);  // as a drop of it: its mode, and the input
}

// ---- closing ----

void TfrmMain::FormCloseQuery(bool& CanClose) {
  if (FRunning && FThread) {
    if (ShowMessage(QMessageBox::Question,
                    QStringLiteral("A run is still in progress. Stop it and quit?")) !=
        QMessageBox::Yes) {
      CanClose = false;
      return;
    }
    FClosing = true;
    StopAndWaitForWorker();
    FClosing = false;
  }
  CanClose = true;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // A second close while the first one waits for the worker is the same request.
  if (FClosing) {
    Event->ignore();
    return;
  }
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (CanClose)
    Event->accept();
  else
    Event->ignore();
}
