// The main window of sumbrix-gui.
#include "umain.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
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
#include <QScrollArea>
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
#include <tuple>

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

// Everything up to and including the last path delimiter ('/'; on Windows '\\' too), or "".
std::string FolderPart(const std::string& Path) {
  size_t End = Path.size();
  while (End > 0 && !platform::IsPathDelimiter(Path[End - 1])) --End;
  return Path.substr(0, End);
}

std::string WithSlash(const std::string& Folder) {
  return !Folder.empty() && platform::IsPathDelimiter(Folder.back()) ? Folder : Folder + platform::PathDelimiter();
}

// A path the system handed to the window (a dialog's choice, a dropped file, the program's
// folder) in the form the program shows every path: the full path with the system's delimiter
// (on Windows '\\' and an upper-case drive letter, where Qt gives '/').
std::string ShownPath(const QString& Path) {
  const std::string Full = platform::ExpandFileName(S(Path));
  return Full.empty() ? S(Path) : Full;
}

}  // namespace

QIcon ProgramIcon() {
  Q_INIT_RESOURCE(icons);  // the resource lives in this static library; keep it linked in
  QIcon Icon;
  for (const int Size : {16, 24, 32, 48, 64, 128, 256})
    Icon.addFile(QStringLiteral(":/icons/sumbrix-gui-%1.png").arg(Size), QSize(Size, Size));
  return Icon;
}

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
  QByteArray Csv(CsvHeader.data(), static_cast<qsizetype>(CsvHeader.size()));
  for (int Index = 0; Index < Model.rowCount(); ++Index) {
    const TResultRow Row = Model.Row(Index);
    const std::string Line = CsvRow(Row.Text, Row.Hash, Row.File);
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
    // Enter on a question must not overwrite or stop anything by itself.
    if (Icon == QMessageBox::Question) Box.setDefaultButton(QMessageBox::No);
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
  setAcceptDrops(true);

  auto* WindowLayout = new QVBoxLayout(this);
  WindowLayout->setContentsMargins(0, 0, 0, 0);
  WindowLayout->setSpacing(0);
  // The panels, the list and the log sit in a scroll area that fills the window: on a screen
  // smaller than the window's minimum the window still fits, and scrolls instead of letting
  // controls overlap.
  scrContent = new QScrollArea(this);
  scrContent->setFrameShape(QFrame::NoFrame);
  scrContent->setFocusPolicy(Qt::NoFocus);
  scrContent->setWidgetResizable(true);
  auto* Content = new QWidget(scrContent);
  auto* Layout = new QVBoxLayout(Content);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  // Top panel: the options of a job.
  pnlTop = new TPanel(1010, Content);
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
  splitLog = new QSplitter(Qt::Vertical, Content);
  splitLog->setHandleWidth(5);
  splitLog->setChildrenCollapsible(false);
  Results = new TResultModel(this);
  lvResults = new QTableView(splitLog);
  lvResults->setTabKeyNavigation(false);  // Tab leaves the list; the arrow keys move inside it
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
  pnlBottom = new TPanel(1010, Content);
  pnlBottom->setFixedHeight(40);
  // The room left of the progress bar: a long text takes a second line instead of running under it.
  lblCurrent = new QLabel(pnlBottom);
  lblCurrent->setGeometry(12, 0, 320 - 8 - 12, 40);
  lblCurrent->setWordWrap(true);
  lblCurrent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  scrContent->setWidget(Content);
  WindowLayout->addWidget(scrContent, 1);

  statusBar = new QStatusBar(this);
  SetStatusText(QStringLiteral("Ready."));
  WindowLayout->addWidget(statusBar);

  // Every control keeps its place and size down to the minimum width; the minimum height leaves
  // the list its room between the panels and the log.
  FDesignMinimum = QSize(MinimumWidth(), 560);
  Content->setMinimumSize(FDesignMinimum.width(), FDesignMinimum.height() - statusBar->sizeHint().height());
  setMinimumSize(FDesignMinimum);

  // Dialogs.
  dlgOpen = new QFileDialog(this);
  dlgOpen->setFileMode(QFileDialog::ExistingFile);
  dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpen->setViewMode(QFileDialog::Detail);
  dlgSave = new QFileDialog(this);
  dlgSave->setFileMode(QFileDialog::AnyFile);
  dlgSave->setAcceptMode(QFileDialog::AcceptSave);
  dlgSave->setViewMode(QFileDialog::Detail);
  // The window asks its own one question before an existing file is replaced.
  dlgSave->setOption(QFileDialog::DontConfirmOverwrite);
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
  // Enter on a focused button presses it; Enter in either edit presses Start, the default button.
  for (QPushButton* Button : {btnBrowseFile, btnBrowseFolder, btnBrowseOutput, btnStart, btnStop, btnExport,
                              btnOpenOutput, btnOpenFolder})
    Button->setAutoDefault(true);
  btnStart->setDefault(true);
  for (QLineEdit* Edit : {edtInput, edtOutput})
    connect(Edit, &QLineEdit::returnPressed, this, [this] {
      if (btnStart->isEnabled()) btnStart->click();
    });
  connect(edtOutput, &QLineEdit::textChanged, this, &TfrmMain::DefaultOutputEdited);
  NameControls();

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

int TfrmMain::MinimumWidth() const {
  // Each control anchored to the right keeps at least the design's smallest gap (6) to every
  // fixed control beside it, and no fixed control is clipped.
  constexpr int Gap = 6;
  int Width = 0;
  for (const TPanel* Panel : {pnlTop, pnlBottom}) {
    const std::vector<QWidget*> Anchored = Panel->Anchored();
    for (QWidget* Fixed : Panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (std::find(Anchored.begin(), Anchored.end(), Fixed) != Anchored.end()) continue;
      const QRect Place = Fixed->geometry();
      Width = std::max(Width, Place.right() + 1);
      for (QWidget* Right : Anchored) {
        const QRect Other = Right->geometry();
        if (Other.top() > Place.bottom() || Other.bottom() < Place.top()) continue;
        // Right's left edge is at Width - (1010 - Other.left()) once the panel is Width wide.
        Width = std::max(Width, Place.right() + 1 + Gap + (1010 - Other.left()));
      }
    }
  }
  return Width;
}

void TfrmMain::FitToScreen(const QMargins& Frame) {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QSize Room = Screen->availableGeometry().size() -
                     QSize(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  setMinimumSize(FDesignMinimum.boundedTo(Room));
  if (width() > Room.width() || height() > Room.height()) resize(size().boundedTo(Room));
}

void TfrmMain::CentreFrame() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  FCentredMargins = QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
  FitToScreen(FCentredMargins);
  const QRect Frame = frameGeometry();
  move(Area.topLeft() + QPoint(std::max(0, (Area.width() - Frame.width()) / 2),
                               std::max(0, (Area.height() - Frame.height()) / 2)));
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

void TfrmMain::NameControls() {
  // What a screen reader speaks for each control: its caption (or what a caption-less control is
  // for) and a sentence on what it does.
  const std::vector<std::tuple<QWidget*, const char*, const char*>> Names = {
      {rgMode, "Operation", "Calculate the checksums of files, or verify a checksum file"},
      {rgMode->Button(0), "Calculate", "Hash the files that match the input"},
      {rgMode->Button(1), "Verify", "Check every record of the checksum file named by the input"},
      {rgAlgo, "Algorithm", "The hash that Calculate writes"},
      {rgAlgo->Button(0), "KELM CRC", "A 16-bit CRC"},
      {rgAlgo->Button(1), "MD5", "An MD5 digest"},
      {rgAlgo->Button(2), "SHA-512", "A SHA-512 digest"},
      {btnBrowseFile, "Browse file...", "Choose the input file"},
      {btnBrowseFolder, "Browse folder...", "Choose a folder: every file in it is hashed"},
      {chkRecurse, "Recurse sub-directories", "Also hash the matching files of every sub-folder"},
      {chkFileList, "Input is a list of files (-@)", "The input is a text file that names one file per line"},
      {chkOutput, "Also write results to file", "Write the checksums to a checksum file as well"},
      {edtOutput, "Output file", "The checksum file to write; Enter starts the job"},
      {btnBrowseOutput, "Browse output file", "Choose the checksum file to write"},
      {btnStart, "Start", "Start the job"},
      {btnStop, "Stop", "Stop the running job"},
      {lvResults, "Results", "One row per file: result, hash and file name"},
      {memoLog, "Log", "The messages of the job"},
      {pbProgress, "Progress", "How many items of the job are done"},
      {btnExport, "Export grid...", "Save the result list as a CSV file"},
      {btnOpenOutput, "Open output", "Open the checksum file that the job wrote"},
      {btnOpenFolder, "Open folder", "Open the folder of the checksum file or of the input"},
  };
  for (const auto& [Control, Name, Description] : Names) {
    Control->setAccessibleName(QString::fromLatin1(Name));
    Control->setAccessibleDescription(QString::fromLatin1(Description));
  }
  statusBar->setAccessibleName(QStringLiteral("Status"));
  lblInput->setBuddy(edtInput);
  edtInput->setAccessibleDescription(lblHint->text() + QStringLiteral(" Enter starts the job."));
  lblHint->setAccessibleName(lblHint->text());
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

void TfrmMain::SetStatusText(const QString& Text) {
  statusBar->showMessage(Text);
  statusBar->setAccessibleDescription(Text);  // the bar paints its text: a screen reader reads it here
}

void TfrmMain::SetCurrentText(const QString& Text) {
  lblCurrent->setText(Text);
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
    Folder = WithSlash(ShownPath(QCoreApplication::applicationDirPath()));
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
  QString InputName = lblInput->text();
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
      QWidget* Back = FFocusBeforeJob && FFocusBeforeJob->isEnabled() ? FFocusBeforeJob.data() : btnStart;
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
  if (!chkOutput->isChecked() || !(FOutputFollowsInput || Trim(S(edtOutput->text())).empty())) return;
  // The input's folder, or the current folder when the input names none that exists.
  std::string Folder = FolderPart(Trim(S(edtInput->text())));
  if (Folder.empty() || !platform::DirectoryExists(Folder)) Folder = S(QDir::toNativeSeparators(QDir::currentPath()));
  FDefaultOutput = Q(WithSlash(Folder) + "checksums.txt");
  edtOutput->setText(FDefaultOutput);
}

void TfrmMain::DefaultOutputEdited(const QString& Text) {
  // A name other than the default (typed, pasted or browsed for) stays; emptying the field hands
  // it back to the default.
  FOutputFollowsInput = Text == FDefaultOutput || Trim(S(Text)).empty();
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
  if (!Chosen.isEmpty()) edtInput->setText(Q(ShownPath(Chosen)));
}

void TfrmMain::btnBrowseFolderClick() {
  dlgFolder->setWindowTitle(QStringLiteral("Select a folder"));
  const std::string Folder = StartFolder();
  if (platform::DirectoryExists(Folder)) dlgFolder->setDirectory(Q(Folder));
  const QString Chosen = RunDialog(*dlgFolder);
  if (!Chosen.isEmpty()) edtInput->setText(Q(WithSlash(ShownPath(Chosen)) + "*"));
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
  if (!Chosen.isEmpty()) edtOutput->setText(Q(ShownPath(Chosen)));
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
  FJobWritesOutput = Options.Mode == 0 && Options.WriteResults;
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
  const bool HadFocus = focusWidget() == btnStop;
  btnStop->setEnabled(false);
  if (HadFocus) FFocusMovedTo = focusWidget();  // where Qt put it; given back at the end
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
  }
  JobEndTexts(Summary);
}

void TfrmMain::JobEndTexts(const THashSummary& Summary) {
  // A job that a failure ended must not look complete: the label says so with the failure note,
  // and the status bar counts what was checked before it.
  const QString FailureNote = QStringLiteral("  ** check the failures **");
  if (Summary.Mode == 0) {
    QString Counts;
    if (Summary.Missing > 0)
      Counts = QString::asprintf("%d file(s) hashed, %d missing.", Summary.Processed, Summary.Missing);
    else
      Counts = QString::asprintf("%d file(s) hashed.", Summary.Processed);
    QString Text;
    if (Summary.EndedOnError)
      Text = QStringLiteral("Calculate stopped by an error.");
    else if (Summary.Stopped)
      Text = QString::asprintf("Stopped. %d file(s) hashed.", Summary.Processed);
    else
      Text = QStringLiteral("Done. ") + Counts;
    // A checksum file that was asked for and could not be created is not passed over in silence.
    const QString NotWritten = FJobWritesOutput && Summary.OutputFile.empty()
                                   ? QStringLiteral(" The checksum file was not written.")
                                   : QString();
    if (Summary.EndedOnError) {
      SetCurrentText(Text + NotWritten + FailureNote);
      SetStatusText(QStringLiteral("Stopped by an error. ") + Counts + NotWritten);
    } else {
      SetCurrentText(Text + NotWritten);
      SetStatusText(Text + NotWritten);
    }
  } else {
    QString Text = Summary.EndedOnError ? QStringLiteral("Verify stopped by an error.")
                   : Summary.Stopped    ? QStringLiteral("Verify stopped.")
                                        : QStringLiteral("Verify complete.");
    SetStatusText(QString::asprintf("Good: %d   Bad: %d   Missing: %d   Invalid: %d", Summary.Good, Summary.Bad,
                                    Summary.Missing, Summary.Invalid));
    // A failed job (no checksum records found, among others) shows the note too.
    if (Summary.Failed || Summary.EndedOnError || Summary.Bad > 0 || Summary.Missing > 0) Text += FailureNote;
    SetCurrentText(Text);
  }
}

// ---- export and shell actions ----

void TfrmMain::btnExportClick() {
  dlgSave->setWindowTitle(QStringLiteral("Export the grid as CSV"));
  dlgSave->setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
  dlgSave->setDefaultSuffix(QStringLiteral("csv"));
  dlgSave->selectFile(DefaultExportName(QDateTime::currentDateTime()));
  const QString Chosen = RunDialog(*dlgSave);
  if (Chosen.isEmpty()) return;
  const QString Path = Q(ShownPath(Chosen));
  if (platform::FileExists(S(Path))) {
    const QString Question = QStringLiteral("The file already exists:\r\n") + Path + QStringLiteral("\r\n\r\nOverwrite it?");
    if (ShowMessage(QMessageBox::Question, Question) != QMessageBox::Yes) return;
  }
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

bool TfrmMain::AcceptDrag(QDropEvent* Event) const {
  // A source that honours Move deletes its original: only a copy or a link is ever taken.
  if (DroppedPath(Event->mimeData()).isEmpty()) return false;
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
  const QString Path = DroppedPath(Event->mimeData());
  const std::string Name = ShownPath(Path);
  edtInput->setText(Q(platform::DirectoryExists(Name) ? WithSlash(Name) + "*" : Name));
}
