// The main window of sumbrix-gui.
#include "umain.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "platform/platform.h"
#include "resultmodel.h"
#include "ucontrols.h"

namespace {

const char* const Caption = "Sumbrix GUI v3.0 - KELM Checksum Calculator";
const char* const HintText =
    "Calculate: hash the files that match a path / wildcard (optionally recursing) or that are "
    "listed in a file. Verify: check a \"hash *filename\" file; the algorithm is auto-detected per line.";

QString Q(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }
std::string S(const QString& Text) { return Text.toStdString(); }

// Everything up to and including the last '/', or "" when there is none.
std::string FolderPart(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string WithSlash(const std::string& Folder) {
  return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + '/';
}

}  // namespace

void RunOnGuiThread(QObject* Gui, const std::function<void()>& Step) {
  if (QThread::currentThread() == Gui->thread()) {
    Step();
    return;
  }
  // The caller waits on its own lock rather than on Qt's blocking call: that call leaves Qt's
  // event reading the caller's stack after Step has returned, and the wait is one that
  // ThreadSanitizer can see. The state is shared so that neither thread outlives it.
  struct THandOver {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    bool Ran = false;
    std::exception_ptr Failure;
    void Finish(bool HasRun, std::exception_ptr Error) {
      std::lock_guard<std::mutex> Guard(Lock);
      if (Done) return;
      Done = true;
      Ran = HasRun;
      Failure = std::move(Error);
      Finished.notify_all();
    }
  };
  // Ends the wait when Qt drops the event unrun, as it does when Gui is deleted first.
  struct TDropGuard {
    std::shared_ptr<THandOver> State;
    ~TDropGuard() {
      if (State) State->Finish(false, nullptr);
    }
  };
  const auto State = std::make_shared<THandOver>();
  auto Guard = std::make_shared<TDropGuard>();
  Guard->State = State;
  QMetaObject::invokeMethod(
      Gui,
      [Guard = std::move(Guard), &Step] {
        std::exception_ptr Failure;
        try {
          Step();
        } catch (...) {
          Failure = std::current_exception();
        }
        Guard->State->Finish(true, std::move(Failure));
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> Wait(State->Lock);
  State->Finished.wait(Wait, [&] { return State->Done; });
  if (State->Failure) std::rethrow_exception(State->Failure);
  if (!State->Ran) throw std::runtime_error("the window is gone");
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
  return QStringLiteral("sumbrix_") + Time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".csv");
}

QByteArray GridCsv(const TResultModel& Model) {
  QByteArray Csv("Result,Hash,File\r\n");
  for (int Index = 0; Index < Model.rowCount(); ++Index) {
    const TResultRow Row = Model.Row(Index);
    std::string Line = std::string(Row.Text) + ',' + std::string(Row.Hash) + ",\"";
    for (char C : Row.File) {
      if (C == '"') Line += '"';
      Line += C;
    }
    Line += "\"\r\n";
    Csv.append(Line.data(), static_cast<qsizetype>(Line.size()));
  }
  return Csv;
}

// ---- construction ----

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent) {
  ShowMessage = [this](QMessageBox::Icon Icon, const QString& Text) {
    const auto Buttons = Icon == QMessageBox::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QString Shown = Text;
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox Box(Icon, QString(), Shown, Buttons, this);
    SetExactTitle(&Box, QStringLiteral("Sumbrix"));
    return static_cast<QMessageBox::StandardButton>(Box.exec());
  };
  RunDialog = [](QFileDialog& Dialog) {
    SetExactTitle(&Dialog, Dialog.windowTitle());
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return QString();
    return Dialog.selectedFiles().first();
  };
  OpenDocument = [](const QString& Path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); };

  BuildControls();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The worker reports to this window: never let it outlive it.
  if (FThread) {
    FThread->Stop();
    while (FThread) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QThread::msleep(10);
    }
  }
  // The dialogs use the icon provider, which dies with the members before the children.
  delete dlgOpen;
  delete dlgSave;
  delete dlgFolder;
}

void TfrmMain::BuildControls() {
  FThrottle = new TPaintThrottle(this, 30);
  resize(1010, 700);
  setMinimumSize(820, 560);
  setAcceptDrops(true);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  // Top panel: the options of a job.
  pnlTop = new TPanel(1010, this);
  pnlTop->setFixedHeight(180);
  rgMode = new TRadioGroup(QStringLiteral("Operation"), {QStringLiteral("Calculate"), QStringLiteral("Verify")}, 2, pnlTop);
  rgMode->setGeometry(12, 8, 200, 48);
  rgMode->SetItemIndex(0);
  rgAlgo = new TRadioGroup(QStringLiteral("Algorithm"),
                           {QStringLiteral("KELM CRC"), QStringLiteral("MD5"), QStringLiteral("SHA-512")}, 3, pnlTop);
  rgAlgo->setGeometry(224, 8, 340, 48);
  rgAlgo->SetItemIndex(0);
  btnStart = new QPushButton(QStringLiteral("Start"), pnlTop);
  btnStart->setGeometry(884, 8, 114, 46);
  btnStop = new QPushButton(QStringLiteral("Stop"), pnlTop);
  btnStop->setGeometry(884, 58, 114, 40);
  btnStop->setEnabled(false);
  lblInput = new QLabel(QStringLiteral("File, path or wildcard:"), pnlTop);
  lblInput->move(12, 70);
  edtInput = new QLineEdit(pnlTop);
  edtInput->setGeometry(150, 66, 610, 23);
  edtInput->setAcceptDrops(false);
  btnBrowseFile = new QPushButton(QStringLiteral("Browse file..."), pnlTop);
  btnBrowseFile->setGeometry(766, 65, 106, 25);
  chkRecurse = new QCheckBox(QStringLiteral("Recurse sub-directories"), pnlTop);
  chkRecurse->setGeometry(150, 98, 168, 19);
  chkFileList = new QCheckBox(QStringLiteral("Input is a list of files (-@)"), pnlTop);
  chkFileList->setGeometry(330, 98, 210, 19);
  btnBrowseFolder = new QPushButton(QStringLiteral("Browse folder..."), pnlTop);
  btnBrowseFolder->setGeometry(560, 95, 130, 25);
  chkOutput = new QCheckBox(QStringLiteral("Also write results to file:"), pnlTop);
  chkOutput->setGeometry(12, 130, 176, 19);
  edtOutput = new QLineEdit(pnlTop);
  edtOutput->setGeometry(200, 126, 560, 23);
  edtOutput->setEnabled(false);
  edtOutput->setAcceptDrops(false);
  btnBrowseOutput = new QPushButton(QStringLiteral("..."), pnlTop);
  btnBrowseOutput->setGeometry(766, 125, 106, 25);
  btnBrowseOutput->setEnabled(false);
  lblHint = new QLabel(QString::fromLatin1(HintText), pnlTop);
  lblHint->setGeometry(12, 158, 860, 15);
  FitFixedTexts();
  pnlTop->AnchorRight(btnStart);
  pnlTop->AnchorRight(btnStop);
  Layout->addWidget(pnlTop);

  // The result list above the log, with the splitter between them.
  splitLog = new QSplitter(Qt::Vertical, this);
  splitLog->setHandleWidth(5);
  splitLog->setChildrenCollapsible(false);
  Results = new TResultModel(this);
  lvResults = new QTableView(splitLog);
  lvResults->setModel(Results);
  lvResults->setShowGrid(true);
  lvResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvResults->setWordWrap(false);
  lvResults->setCornerButtonEnabled(false);
  lvResults->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  lvResults->verticalHeader()->hide();
  lvResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lvResults->verticalHeader()->setDefaultSectionSize(lvResults->fontMetrics().height() + 4);
  // The File column takes the width left, so the list needs no horizontal scroll bar at the
  // window's size (the Result column is wider than designed, for "INVALID HASH").
  lvResults->horizontalHeader()->setStretchLastSection(true);
  lvResults->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvResults->horizontalHeader()->setHighlightSections(false);
  // "INVALID HASH" must fit the Result column with the wider Linux fonts.
  lvResults->setColumnWidth(
      0, std::max(90, lvResults->fontMetrics().horizontalAdvance(QStringLiteral("INVALID HASH")) + 14));
  lvResults->setColumnWidth(1, 440);
  QPalette ListPalette = lvResults->palette();
  for (QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
    ListPalette.setColor(QPalette::Inactive, Role, ListPalette.color(QPalette::Active, Role));
  lvResults->setPalette(ListPalette);
  memoLog = new TLogView(splitLog);
  QFont LogFont = QFontDatabase::families().contains(QStringLiteral("Consolas"))
                      ? QFont(QStringLiteral("Consolas"))
                      : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  LogFont.setPixelSize(12);
  memoLog->setFont(LogFont);
  splitLog->setStretchFactor(0, 1);
  splitLog->setStretchFactor(1, 0);
  splitLog->setSizes({700 - 180 - 5 - 110 - 40 - 22, 110});
  Layout->addWidget(splitLog, 1);

  // Bottom panel: the job's progress and the actions on its results.
  pnlBottom = new TPanel(1010, this);
  pnlBottom->setFixedHeight(40);
  lblCurrent = new QLabel(pnlBottom);
  lblCurrent->move(12, 12);
  SetCurrentText(QStringLiteral("Idle."));
  pbProgress = new QProgressBar(pnlBottom);
  pbProgress->setGeometry(320, 10, 260, 18);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  btnExport = new QPushButton(QStringLiteral("Export grid..."), pnlBottom);
  btnExport->setGeometry(636, 6, 110, 28);
  btnExport->setEnabled(false);
  btnOpenOutput = new QPushButton(QStringLiteral("Open output"), pnlBottom);
  btnOpenOutput->setGeometry(752, 6, 122, 28);
  btnOpenOutput->setEnabled(false);
  btnOpenFolder = new QPushButton(QStringLiteral("Open folder"), pnlBottom);
  btnOpenFolder->setGeometry(880, 6, 118, 28);
  btnOpenFolder->setEnabled(false);
  pnlBottom->AnchorRight(btnExport);
  pnlBottom->AnchorRight(btnOpenOutput);
  pnlBottom->AnchorRight(btnOpenFolder);
  Layout->addWidget(pnlBottom);

  statusBar = new QStatusBar(this);
  SetStatusText(QStringLiteral("Ready."));
  Layout->addWidget(statusBar);

  // Dialogs.
  dlgOpen = new QFileDialog(this);
  dlgOpen->setFileMode(QFileDialog::ExistingFile);
  dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpen->setViewMode(QFileDialog::Detail);
  dlgSave = new QFileDialog(this);
  dlgSave->setFileMode(QFileDialog::AnyFile);
  dlgSave->setAcceptMode(QFileDialog::AcceptSave);
  dlgSave->setViewMode(QFileDialog::Detail);
  dlgFolder = new QFileDialog(this);
  dlgFolder->setFileMode(QFileDialog::Directory);
  dlgFolder->setOption(QFileDialog::ShowDirsOnly);
  dlgFolder->setViewMode(QFileDialog::Detail);
  FIconProvider = std::make_unique<TPlainIconProvider>();
  for (QFileDialog* Dialog : {dlgOpen, dlgSave, dlgFolder}) Dialog->setIconProvider(FIconProvider.get());

  // Keyboard focus order.
  QList<QWidget*> Order;
  for (TRadioGroup* Group : {rgMode, rgAlgo})
    for (int I = 0; I < Group->Count(); ++I) Order << Group->Button(I);
  Order << edtInput << btnBrowseFile << btnBrowseFolder << chkRecurse << chkFileList << chkOutput << edtOutput
        << btnBrowseOutput << btnStart << btnStop << lvResults << memoLog << btnExport << btnOpenOutput
        << btnOpenFolder;
  for (int I = 1; I < Order.size(); ++I) setTabOrder(Order[I - 1], Order[I]);

  connect(rgMode, &TRadioGroup::Click, this, &TfrmMain::rgModeClick);
  connect(edtInput, &QLineEdit::textChanged, this, &TfrmMain::edtInputChange);
  connect(btnBrowseFile, &QPushButton::clicked, this, &TfrmMain::btnBrowseFileClick);
  connect(btnBrowseFolder, &QPushButton::clicked, this, &TfrmMain::btnBrowseFolderClick);
  connect(chkFileList, &QCheckBox::toggled, this, &TfrmMain::chkFileListChange);
  connect(chkOutput, &QCheckBox::toggled, this, &TfrmMain::chkOutputChange);
  connect(btnBrowseOutput, &QPushButton::clicked, this, &TfrmMain::btnBrowseOutputClick);
  connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
  connect(btnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);
  connect(btnExport, &QPushButton::clicked, this, &TfrmMain::btnExportClick);
  connect(btnOpenOutput, &QPushButton::clicked, this, &TfrmMain::btnOpenOutputClick);
  connect(btnOpenFolder, &QPushButton::clicked, this, &TfrmMain::btnOpenFolderClick);

  // The list keeps its last row in view when it grows or its view shrinks (a scroll bar that
  // appears late), as long as it showed the last row before.
  QScrollBar* Vertical = lvResults->verticalScrollBar();
  connect(Vertical, &QScrollBar::valueChanged, this, [this, Vertical](int Value) {
    FFollowEnd = Value == Vertical->maximum();
  });
  connect(Vertical, &QScrollBar::rangeChanged, this, [this, Vertical](int, int Maximum) {
    if (FFollowEnd) Vertical->setValue(Maximum);
  });

  CentreFrame();
}

void TfrmMain::CentreFrame() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  const QRect Frame = frameGeometry();
  FCentredMargins = QMargins(geometry().left() - Frame.left(), geometry().top() - Frame.top(),
                             Frame.right() - geometry().right(), Frame.bottom() - geometry().bottom());
  move(Area.topLeft() + QPoint((Area.width() - Frame.width()) / 2, (Area.height() - Frame.height()) / 2));
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShownAt >= 0) return;
  FShownAt = QDateTime::currentMSecsSinceEpoch();
  CentreFrame();
  // The window system may tell the frame's size only later, with or without a move.
  for (int Delay : {0, 100, 500}) QTimer::singleShot(Delay, this, [this] { RecentreForNewFrame(); });
}

void TfrmMain::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  RecentreForNewFrame();
}

void TfrmMain::RecentreForNewFrame() {
  // Only in the first two seconds, and only when the frame's margins changed: a move by the
  // user never changes them.
  if (FShownAt < 0 || QDateTime::currentMSecsSinceEpoch() - FShownAt > 2000) return;
  const QRect Frame = frameGeometry();
  const QMargins Margins(geometry().left() - Frame.left(), geometry().top() - Frame.top(),
                         Frame.right() - geometry().right(), Frame.bottom() - geometry().bottom());
  if (Margins != FCentredMargins) CentreFrame();
}

void TfrmMain::FitFixedTexts() {
  // The places were laid out for narrower fonts than Linux desktops use. The input edit moves right
  // just enough for the longest caption of lblInput (keeping its right edge); the hint widens up
  // to the right margin and, if it still does not fit, takes a smaller size.
  int Caption = 0;
  for (const char* Text : {"File, path or wildcard:", "Checksum file to verify:", "List file (one path per line):"})
    Caption = std::max(Caption, lblInput->fontMetrics().horizontalAdvance(QString::fromLatin1(Text)));
  const int InputLeft = std::max(150, lblInput->x() + Caption + 6);
  edtInput->setGeometry(InputLeft, 66, 760 - InputLeft, 23);

  const int MaxWidth = 1010 - 12 - lblHint->x();
  QFont HintFont = lblHint->font();
  auto HintWidth = [&] { return QFontMetrics(HintFont).horizontalAdvance(lblHint->text()) + 2; };
  while (HintWidth() > MaxWidth && HintFont.pointSizeF() > 7.0) HintFont.setPointSizeF(HintFont.pointSizeF() - 0.5);
  if (HintFont != lblHint->font()) lblHint->setFont(HintFont);
  lblHint->resize(std::clamp(HintWidth(), 860, MaxWidth), std::max(15, QFontMetrics(HintFont).height()));
}

void TfrmMain::FormCreate() {
  SetExactTitle(this, QString::fromLatin1(Caption));
  FRunning = false;
  FThread = nullptr;
  memoLog->appendPlainText(QStringLiteral("KELM Checksum Calculator v3.0"));
  memoLog->appendPlainText(QStringLiteral("Ready. Pick an operation, choose input and press Start."));
  UpdateControls();
}

// ---- small helpers ----

QString TfrmMain::StatusText() const { return statusBar->currentMessage(); }

void TfrmMain::SetStatusText(const QString& Text) { statusBar->showMessage(Text); }

void TfrmMain::SetCurrentText(const QString& Text) {
  lblCurrent->setText(Text);
  lblCurrent->adjustSize();
}

bool TfrmMain::IsVerifyMode() const { return rgMode->ItemIndex() == 1; }

THashAlgo TfrmMain::SelectedAlgo() const {
  switch (rgAlgo->ItemIndex()) {
    case 1: return haMD5;
    case 2: return haSHA512;
    default: return haCRC;
  }
}

std::string TfrmMain::StartFolder() const {
  std::string Folder = FolderPart(Trim(S(edtInput->text())));
  if (Folder.empty() || !platform::DirectoryExists(Folder))
    Folder = WithSlash(S(QCoreApplication::applicationDirPath()));
  return Folder;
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
  if (V)
    lblInput->setText(QStringLiteral("Checksum file to verify:"));
  else if (L)
    lblInput->setText(QStringLiteral("List file (one path per line):"));
  else
    lblInput->setText(QStringLiteral("File, path or wildcard:"));
  lblInput->adjustSize();
}

void TfrmMain::SetRunning(bool Value) {
  FRunning = Value;
  FThrottle->SetActive(Value);
  btnStart->setEnabled(!Value);
  btnStop->setEnabled(Value);
  UpdateControls();
}

// ---- option handlers ----

void TfrmMain::rgModeClick() { UpdateControls(); }

void TfrmMain::chkFileListChange() { UpdateControls(); }

void TfrmMain::FillDefaultOutput() {
  if (chkOutput->isChecked() && Trim(S(edtOutput->text())).empty())
    edtOutput->setText(Q(WithSlash(StartFolder()) + "checksums.txt"));
}

void TfrmMain::chkOutputChange() {
  UpdateControls();
  FillDefaultOutput();
}

void TfrmMain::edtInputChange() {
  if (!Trim(S(edtInput->text())).empty()) FillDefaultOutput();
}

void TfrmMain::btnBrowseFileClick() {
  dlgOpen->setWindowTitle(QStringLiteral("Select a file"));
  dlgOpen->setNameFilters({QStringLiteral("All files (*)")});
  const std::string Folder = StartFolder();
  if (platform::DirectoryExists(Folder)) dlgOpen->setDirectory(Q(Folder));
  const QString Chosen = RunDialog(*dlgOpen);
  if (!Chosen.isEmpty()) edtInput->setText(Chosen);
}

void TfrmMain::btnBrowseFolderClick() {
  dlgFolder->setWindowTitle(QStringLiteral("Select a folder"));
  const std::string Folder = StartFolder();
  if (platform::DirectoryExists(Folder)) dlgFolder->setDirectory(Q(Folder));
  const QString Chosen = RunDialog(*dlgFolder);
  if (!Chosen.isEmpty()) edtInput->setText(Q(WithSlash(S(Chosen)) + "*"));
}

void TfrmMain::btnBrowseOutputClick() {
  dlgSave->setWindowTitle(QStringLiteral("Write results to"));
  dlgSave->setNameFilters({QStringLiteral("Text / checksum files (*.txt)"), QStringLiteral("All files (*)")});
  dlgSave->setDefaultSuffix(QStringLiteral("txt"));
  const std::string Output = Trim(S(edtOutput->text()));
  const std::string Folder = StartFolder();
  if (platform::DirectoryExists(Folder)) dlgSave->setDirectory(Q(Folder));
  dlgSave->selectFile(Output.empty() ? QStringLiteral("checksums.txt") : Q(Output));
  const QString Chosen = RunDialog(*dlgSave);
  if (!Chosen.isEmpty()) edtOutput->setText(Chosen);
}

// ---- start, stop, close ----

void TfrmMain::btnStartClick() {
  if (FRunning) return;
  const std::string Input = Trim(S(edtInput->text()));
  if (Input.empty()) {
    ShowMessage(QMessageBox::Critical, QStringLiteral("Please choose an input file or path."));
    edtInput->setFocus();
    return;
  }
  THashOptions Options;
  Options.Mode = IsVerifyMode() ? 1 : 0;
  Options.Algorithm = SelectedAlgo();
  Options.InputPath = Input;
  if (IsVerifyMode()) {
    if (!platform::FileExists(Input)) {
      ShowMessage(QMessageBox::Critical, QStringLiteral("The checksum file does not exist:\r\n") + Q(Input));
      return;
    }
  } else {
    Options.InputKind = chkFileList->isChecked() ? 1 : 0;
    Options.Recursive = chkRecurse->isChecked() && !chkFileList->isChecked();
    Options.WriteResults = chkOutput->isChecked();
    Options.OutputPath = Trim(S(edtOutput->text()));
    if (Options.InputKind == 1 && !platform::FileExists(Input)) {
      ShowMessage(QMessageBox::Critical, QStringLiteral("The list file does not exist:\r\n") + Q(Input));
      return;
    }
    if (Options.WriteResults && Options.OutputPath.empty()) {
      ShowMessage(QMessageBox::Critical,
                  QStringLiteral("Please choose an output file, or clear \"Also write results to file\"."));
      return;
    }
    if (Options.WriteResults && platform::FileExists(Options.OutputPath)) {
      const QString Question = QStringLiteral("The output file already exists:\r\n") + Q(Options.OutputPath) +
                               QStringLiteral("\r\n\r\nOverwrite it?");
      if (ShowMessage(QMessageBox::Question, Question) != QMessageBox::Yes) return;
    }
  }

  memoLog->clear();
  Results->Clear();
  pbProgress->setValue(0);
  btnExport->setEnabled(false);
  btnOpenOutput->setEnabled(false);
  btnOpenFolder->setEnabled(false);
  FOutputFile.clear();
  SetCurrentText(QStringLiteral("Working..."));

  // The destructor waits for the worker, so the window outlives every hand-over.
  FThread = new THashThread(Options, [this](const std::function<void()>& Step) {
    RunOnGuiThread(this, [this, &Step] { RunBatch(Step); });
  });
  FThread->OnLog = [this](const std::string& Text) { ThreadLog(Text); };
  FThread->OnResult = [this](int32_t Index, THashState State, const std::string& Hash, const std::string& FileName,
                             const std::string& Text) { ThreadResult(Index, State, Hash, FileName, Text); };
  FThread->OnRunProgress = [this](int32_t Done, int32_t Total, const std::string& Text) {
    ThreadRunProgress(Done, Total, Text);
  };
  FThread->OnStatus = [this](const std::string& Text) { ThreadStatus(Text); };
  FThread->OnDone = [this](const THashSummary& Summary) { ThreadDone(Summary); };
  SetRunning(true);
  try {
    FThread->Start();
  } catch (const std::exception& Failure) {
    // No thread could be made: the object is already gone and nothing will report back.
    FThread = nullptr;
    SetRunning(false);
    SetCurrentText(QStringLiteral("Idle."));
    ShowMessage(QMessageBox::Critical, QString::fromUtf8(Failure.what()));
  }
}

void TfrmMain::btnStopClick() {
  if (!FThread) return;
  FThread->Stop();
  SetCurrentText(QStringLiteral("Stopping..."));
  btnStop->setEnabled(false);
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
  if (FRunning && FThread) {
    if (ShowMessage(QMessageBox::Question, QStringLiteral("A run is still in progress. Stop it and quit?")) !=
        QMessageBox::Yes) {
      CanClose = false;
      return;
    }
    FThread->Stop();
    FClosing = true;
    while (FThread) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (FThread) QThread::msleep(10);
    }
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

// ---- receivers of the worker ----

void TfrmMain::RunBatch(const std::function<void()>& Step) {
  FInBatch = true;
  struct TEnd {
    TfrmMain* Form;
    ~TEnd() {
      Form->FInBatch = false;
      Form->ScheduleFlush();
    }
  } End{this};
  Step();
}

void TfrmMain::ScheduleFlush() {
  // The list, the label and the bar take up the batch right after it, while the worker goes on:
  // it waits only for the handlers, which just store what they got.
  if (FFlushQueued) return;
  FFlushQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FFlushQueued = false;
        FlushBatch();
      },
      Qt::QueuedConnection);
}

void TfrmMain::FlushBatch() {
  // Only the last of each value shows after the batch, as after running its events one by one.
  if (FPendingBar) {
    ShowBar(FPendingBar->first, FPendingBar->second);
    FPendingBar.reset();
  }
  if (FHasPendingProgress) {
    ShowProgressText(FPendingDone, FPendingTotal, FPendingProgressText);
    FHasPendingProgress = false;
  }
  if (FPendingStatus) {
    SetStatusText(*FPendingStatus);
    FPendingStatus.reset();
  }
  if (Results->HasStaged()) {
    Results->ShowStaged();
    FFollowEnd = true;
    lvResults->scrollToBottom();
  }
}

void TfrmMain::ThreadLog(const std::string& Text) {
  // The log lays out what it got once the window is idle again, so a batch's lines cost one layout.
  memoLog->AppendText(Text);
}

void TfrmMain::ThreadStatus(const std::string& Text) {
  if (FInBatch)
    FPendingStatus = Q(Text);
  else
    SetStatusText(Q(Text));
}

void TfrmMain::ThreadResult(int32_t, THashState State, const std::string& Hash, const std::string& FileName,
                            const std::string& Text) {
  if (FInBatch) {
    Results->Stage(State, Hash, FileName, Text);
    return;
  }
  Results->Append(State, Hash, FileName, Text);
  FFollowEnd = true;
  lvResults->scrollToBottom();
}

void TfrmMain::ShowBar(int Maximum, int Done) {
  pbProgress->setMaximum(Maximum);
  // While a job runs the bar stops a step short of full: work may follow the last item (the end
  // lists of a verify job), and the job's end fills it.
  pbProgress->setValue(FRunning && Done == Maximum ? Maximum - 1 : Done);
}

void TfrmMain::ShowProgressText(int32_t Done, int32_t Total, const std::string& Text) {
  QString Current = QString::asprintf("%d / %d", Done, Total);
  if (!Text.empty()) Current += QStringLiteral("  -  ") + Q(Text);
  SetCurrentText(Current);
}

void TfrmMain::ThreadRunProgress(int32_t Done, int32_t Total, const std::string& Text) {
  if (Total > 0) {
    if (Done > Total) Done = Total;
    if (FInBatch)
      FPendingBar = {Total, Done};
    else
      ShowBar(Total, Done);
  }
  if (FInBatch) {  // formatted once, for the batch's last report
    FHasPendingProgress = true;
    FPendingDone = Done;
    FPendingTotal = Total;
    FPendingProgressText = Text;
  } else {
    ShowProgressText(Done, Total, Text);
  }
}

void TfrmMain::ThreadDone(const THashSummary& Summary) {
  FThread = nullptr;
  FlushBatch();
  SetRunning(false);
  pbProgress->setValue(pbProgress->maximum());
  btnExport->setEnabled(Results->rowCount() > 0);
  btnOpenFolder->setEnabled(true);
  if (Summary.Mode == 0) {
    FOutputFile = Summary.OutputFile;
    btnOpenOutput->setEnabled(!FOutputFile.empty() && platform::FileExists(FOutputFile));
    QString Text;
    if (Summary.Stopped)
      Text = QString::asprintf("Stopped. %d file(s) hashed.", Summary.Processed);
    else if (Summary.Missing > 0)
      Text = QString::asprintf("Done. %d file(s) hashed, %d missing.", Summary.Processed, Summary.Missing);
    else
      Text = QString::asprintf("Done. %d file(s) hashed.", Summary.Processed);
    SetCurrentText(Text);
    SetStatusText(Text);
  } else {
    QString Text = Summary.Stopped ? QStringLiteral("Verify stopped.") : QStringLiteral("Verify complete.");
    SetStatusText(QString::asprintf("Good: %d   Bad: %d   Missing: %d   Invalid: %d", Summary.Good, Summary.Bad,
                                    Summary.Missing, Summary.Invalid));
    if (Summary.Bad > 0 || Summary.Missing > 0) Text += QStringLiteral("  ** check the failures **");
    SetCurrentText(Text);
  }
}

// ---- export and shell actions ----

void TfrmMain::btnExportClick() {
  dlgSave->setWindowTitle(QStringLiteral("Export the grid as CSV"));
  dlgSave->setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
  dlgSave->setDefaultSuffix(QStringLiteral("csv"));
  dlgSave->selectFile(DefaultExportName(QDateTime::currentDateTime()));
  const QString Path = RunDialog(*dlgSave);
  if (Path.isEmpty()) return;
  const QByteArray Csv = GridCsv(*Results);
  // Only a regular file is written, without blocking, and never one another run is writing.
  platform::TWriteFile File;
  QString Failure;
  if (!File.Create(S(Path))) {
    Failure = Path + QStringLiteral(": ") + Q(File.Error());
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

void TfrmMain::btnOpenOutputClick() {
  if (!FOutputFile.empty() && platform::FileExists(FOutputFile)) OpenDocument(Q(FOutputFile));
}

void TfrmMain::btnOpenFolderClick() {
  std::string Folder;
  if (!FOutputFile.empty() && platform::FileExists(FOutputFile))
    Folder = FolderPart(FOutputFile);
  else
    Folder = StartFolder();
  if (platform::DirectoryExists(Folder)) OpenDocument(Q(Folder));
}

// ---- drag and drop from the file manager ----

QString TfrmMain::DroppedPath(const QMimeData* Data) const {
  if (FRunning || !Data || !Data->hasUrls() || Data->urls().size() != 1) return {};
  const QUrl Url = Data->urls().first();
  return Url.isLocalFile() ? Url.toLocalFile() : QString();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DroppedPath(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* Event) {
  const QString Path = DroppedPath(Event->mimeData());
  if (Path.isEmpty()) return;
  Event->acceptProposedAction();
  const std::string Name = S(Path);
  edtInput->setText(platform::DirectoryExists(Name) ? Q(WithSlash(Name) + "*") : Path);
}
