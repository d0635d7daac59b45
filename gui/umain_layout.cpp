// The main window's controls: building them section by section, naming them for screen
// readers, sizing them to the fonts, arranging them for widths below the design's and placing
// the window on its screen.
#include "umain.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "handleaccessible.h"
#include "pathdelegate.h"
#include "ucontrols.h"

namespace {

// The window's first size: the designed one.
constexpr QSize FirstSize(1010, 700);
constexpr int DesignWidth = 1010;
constexpr int LogHeight = 110;  // the log's height, kept as the window's height changes
// The narrow arrangement keeps the design's smallest gap between controls, edits wide enough for
// a path and a progress bar wide enough to see it move.
constexpr int Gap = 6;
constexpr int MinEditWidth = 200;
constexpr int MinBarWidth = 60;

const char* const HintText =
    "Calculate: hash the files that match a path / wildcard (optionally recursing) or that are "
    "listed in a file. Verify: check a \"hash *filename\" file; the algorithm is auto-detected per "
    "line.";

}  // namespace

void TfrmMain::BuildControls() {
  FThrottle = new TPaintThrottle(this, 30);
  resize(FirstSize);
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

  BuildOptionsPanel(Content);
  Layout->addWidget(pnlTop);
  BuildResultsAndLog(Content);
  Layout->addWidget(splitLog, 1);
  BuildProgressPanel(Content);
  Layout->addWidget(pnlBottom);
  scrContent->setWidget(Content);
  WindowLayout->addWidget(scrContent, 1);

  statusBar = new QStatusBar(this);
  SetStatusText(QStringLiteral("Ready."));
  WindowLayout->addWidget(statusBar);

  // From FWideWidth up every control keeps its designed place; narrower, down to the minimum, the
  // narrow arrangement keeps every control whole and in view. The minimum height leaves the list
  // five rows between the panels and the log.
  FitNarrowHint(NarrowestWidth());
  FDesignMinimum = QSize(NarrowestWidth(), MinimumHeight());
  FWideWidth = MinimumWidth();
  Content->setMinimumSize(FDesignMinimum.width(),
                          FDesignMinimum.height() - statusBar->sizeHint().height());
  setMinimumSize(FDesignMinimum);
  pnlTop->OnResize = [this] { ArrangeTop(); };
  pnlBottom->OnResize = [this] { ArrangeBottom(); };

  BuildDialogs();
  SetKeyboardOrder();
  SetObjectNames();
  NameControls();
  ConnectHandlers();
  ConnectKeys();
}

// ---- the top panel: the options of a job ----

void TfrmMain::BuildOptionsPanel(QWidget* Parent) {
  pnlTop = new TPanel(1010, Parent);
  pnlTop->setFixedHeight(180);
  BuildOperationGroups();
  BuildJobButtons();
  BuildInputGroup();
  BuildOutputGroup();
  lblHint = new QLabel(QString::fromLatin1(HintText), pnlTop);
  lblHint->setGeometry(12, 158, 860, 15);
  FitFixedTexts();
  pnlTop->AnchorRight(btnStart);
  pnlTop->AnchorRight(btnStop);
}

void TfrmMain::BuildOperationGroups() {
  rgMode = new TRadioGroup(QStringLiteral("Operation"),
                           {QStringLiteral("&Calculate"), QStringLiteral("&Verify")}, 2, pnlTop);
  rgMode->setGeometry(12, 8, 200, 48);
  rgMode->SetItemIndex(0);
  rgAlgo = new TRadioGroup(
      QStringLiteral("Algorithm"),
      {QStringLiteral("&KELM CRC"), QStringLiteral("&MD5"), QStringLiteral("S&HA-512")}, 3, pnlTop);
  rgAlgo->setGeometry(224, 8, 340, 48);
  rgAlgo->SetItemIndex(0);
}

void TfrmMain::BuildJobButtons() {
  btnStart = new QPushButton(QStringLiteral("&Start"), pnlTop);
  btnStart->setGeometry(884, 8, 114, 46);
  btnStop = new QPushButton(QStringLiteral("S&top"), pnlTop);
  btnStop->setGeometry(884, 58, 114, 40);
  btnStop->setEnabled(false);
}

void TfrmMain::BuildInputGroup() {
  lblInput = new QLabel(QStringLiteral("Fi&le, path or wildcard:"), pnlTop);
  lblInput->move(12, 70);
  edtInput = new QLineEdit(pnlTop);
  edtInput->setGeometry(150, 66, 610, 23);
  edtInput->setAcceptDrops(false);
  btnBrowseFile = new QPushButton(QStringLiteral("&Browse file..."), pnlTop);
  btnBrowseFile->setGeometry(766, 65, 106, 25);
  chkRecurse = new QCheckBox(QStringLiteral("&Recurse sub-directories"), pnlTop);
  chkRecurse->setGeometry(150, 98, 168, 19);
  chkFileList = new QCheckBox(QStringLiteral("&Input is a list of files (-@)"), pnlTop);
  chkFileList->setGeometry(330, 98, 210, 19);
  btnBrowseFolder = new QPushButton(QStringLiteral("Browse fol&der..."), pnlTop);
  btnBrowseFolder->setGeometry(560, 95, 130, 25);
}

void TfrmMain::BuildOutputGroup() {
  chkOutput = new QCheckBox(QStringLiteral("&Also write results to file:"), pnlTop);
  chkOutput->setGeometry(12, 130, 176, 19);
  edtOutput = new QLineEdit(pnlTop);
  edtOutput->setGeometry(200, 126, 560, 23);
  edtOutput->setEnabled(false);
  edtOutput->setAcceptDrops(false);
  btnBrowseOutput = new QPushButton(QStringLiteral("..."), pnlTop);
  btnBrowseOutput->setGeometry(766, 125, 106, 25);
  btnBrowseOutput->setEnabled(false);
}

// ---- the middle: the result list above the log, with the splitter between them ----

void TfrmMain::BuildResultsAndLog(QWidget* Parent) {
  static const bool Installed = (QAccessible::installFactory(SplitterHandleAccessible), true);
  (void)Installed;
  splitLog = new QSplitter(Qt::Vertical, Parent);
  splitLog->setHandleWidth(5);
  splitLog->setChildrenCollapsible(false);
  BuildResultList();
  BuildLog();
  splitLog->setStretchFactor(0, 1);
  splitLog->setStretchFactor(1, 0);
  splitLog->setSizes({FirstSize.height() - 180 - 5 - LogHeight - 40 - 22, LogHeight});
}

void TfrmMain::BuildResultList() {
  Results = new TResultModel(this);
  lvResults = new QTableView(splitLog);
  lvResults->setTabKeyNavigation(false);  // Tab leaves the list; the arrow keys move inside it
  lvResults->setModel(Results);
  lvResults->setShowGrid(true);
  lvResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvResults->setWordWrap(false);
  // A long hash keeps its first and last digits in view; a long path keeps its file's name.
  lvResults->setTextElideMode(Qt::ElideMiddle);
  lvResults->setItemDelegateForColumn(2, new TPathDelegate(lvResults));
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
      0, std::max(90,
                  lvResults->fontMetrics().horizontalAdvance(QStringLiteral("INVALID HASH")) + 14));
  lvResults->setColumnWidth(1, 440);
  // Copy, by Ctrl+C in the list or from its context menu, takes the selected rows as records.
  actCopy = new QAction(QStringLiteral("&Copy"), lvResults);
  actCopy->setShortcut(QKeySequence::Copy);
  actCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actCopy->setEnabled(false);
  lvResults->addAction(actCopy);
  BuildCompareAction();
  lvResults->setContextMenuPolicy(Qt::ActionsContextMenu);
  lvResults->installEventFilter(this);
  QPalette ListPalette = lvResults->palette();
  for (QPalette::ColorRole Role : {QPalette::Highlight, QPalette::HighlightedText})
    ListPalette.setColor(QPalette::Inactive, Role, ListPalette.color(QPalette::Active, Role));
  lvResults->setPalette(ListPalette);
}

void TfrmMain::BuildLog() {
  memoLog = new TLogView(splitLog);
  QFont LogFont = QFontDatabase::families().contains(QStringLiteral("Consolas"))
                      ? QFont(QStringLiteral("Consolas"))
                      : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  LogFont.setPixelSize(12);
  memoLog->setFont(LogFont);
}

// ---- the bottom panel: the job's progress and the actions on its results ----

void TfrmMain::BuildProgressPanel(QWidget* Parent) {
  pnlBottom = new TPanel(1010, Parent);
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
  btnExport = new QPushButton(QStringLiteral("&Export grid..."), pnlBottom);
  btnExport->setGeometry(636, 6, 110, 28);
  btnExport->setEnabled(false);
  btnOpenOutput = new QPushButton(QStringLiteral("&Open output"), pnlBottom);
  btnOpenOutput->setGeometry(752, 6, 122, 28);
  btnOpenOutput->setEnabled(false);
  btnOpenFolder = new QPushButton(QStringLiteral("Open &folder"), pnlBottom);
  btnOpenFolder->setGeometry(880, 6, 118, 28);
  btnOpenFolder->setEnabled(false);
  pnlBottom->AnchorRight(btnExport);
  pnlBottom->AnchorRight(btnOpenOutput);
  pnlBottom->AnchorRight(btnOpenFolder);
}

// ---- dialogs, keyboard and handlers ----

void TfrmMain::BuildDialogs() {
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
  for (QFileDialog* Dialog : {dlgOpen, dlgSave, dlgFolder})
    Dialog->setIconProvider(FIconProvider.get());
}

void TfrmMain::SetKeyboardOrder() {
  QList<QWidget*> Order;
  for (TRadioGroup* Group : {rgMode, rgAlgo})
    for (int I = 0; I < Group->Count(); ++I) Order << Group->Button(I);
  Order << edtInput << btnBrowseFile << btnBrowseFolder << chkRecurse << chkFileList << chkOutput
        << edtOutput << btnBrowseOutput << btnStart << btnStop << lvResults << memoLog << btnExport
        << btnOpenOutput << btnOpenFolder;
  for (int I = 1; I < Order.size(); ++I) setTabOrder(Order[I - 1], Order[I]);
  // Enter on a focused button presses it; Enter in either edit presses Start, the default button.
  for (QPushButton* Button : {btnBrowseFile, btnBrowseFolder, btnBrowseOutput, btnStart, btnStop,
                              btnExport, btnOpenOutput, btnOpenFolder})
    Button->setAutoDefault(true);
  btnStart->setDefault(true);
  for (QLineEdit* Edit : {edtInput, edtOutput})
    connect(Edit, &QLineEdit::returnPressed, this, [this] {
      if (btnStart->isEnabled()) btnStart->click();
    });
}

void TfrmMain::ConnectHandlers() {
  connect(edtOutput, &QLineEdit::textChanged, this, &TfrmMain::DefaultOutputEdited);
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
  connect(actCopy, &QAction::triggered, this, &TfrmMain::actCopyExecute);
  auto CopyWhenSelected = [this] {
    actCopy->setEnabled(lvResults->selectionModel()->hasSelection());
  };
  connect(lvResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          CopyWhenSelected);
  connect(Results, &QAbstractItemModel::modelReset, this, CopyWhenSelected);

  // The list follows its newest row while it shows its end, as a live log does: when rows come or
  // its view shrinks (a scroll bar that appears late). Scrolled away from the end by the user, it
  // stays where it is until the user scrolls back to the end, or the end comes back into view.
  QScrollBar* Vertical = lvResults->verticalScrollBar();
  connect(Vertical, &QScrollBar::valueChanged, this,
          [this, Vertical](int Value) { FFollowEnd = Value >= Vertical->maximum(); });
  connect(Vertical, &QScrollBar::rangeChanged, this, [this, Vertical](int, int Maximum) {
    if (Vertical->value() >= Maximum) FFollowEnd = true;
    if (FFollowEnd) Vertical->setValue(Maximum);
  });
}

// ---- narrower than the design ----

int TfrmMain::NarrowestWidth() const {
  // From the designed places: the groups left of the column of Start and Stop, the edits at least
  // MinEditWidth wide between their captions and their Browse buttons, which keep the smallest gap
  // to that column, Browse folder... (under Stop) inside the right margin, and the progress bar at
  // least MinBarWidth wide left of the bottom buttons.
  const int Column = DesignWidth - btnStart->x();
  const int Margin = DesignWidth - btnStart->geometry().right() - 1;
  const int BrowseAndColumn = btnBrowseFile->width() + Gap + Column;
  int Width = rgAlgo->geometry().right() + 1 + Gap + Column;
  Width = std::max(Width, btnBrowseFolder->geometry().right() + 1 + Margin);
  Width = std::max(Width, edtInput->x() + MinEditWidth + Gap + BrowseAndColumn);
  Width = std::max(Width, edtOutput->x() + MinEditWidth + Gap + BrowseAndColumn);
  Width = std::max(Width, pbProgress->x() + MinBarWidth + Gap + DesignWidth - btnExport->x());
  return Width;
}

int TfrmMain::MinimumHeight() const {
  const int ListRows = lvResults->horizontalHeader()->sizeHint().height() +
                       5 * lvResults->verticalHeader()->defaultSectionSize() +
                       2 * lvResults->frameWidth();
  return FNarrowTopHeight + ListRows + splitLog->handleWidth() + LogHeight + pnlBottom->height() +
         statusBar->sizeHint().height();
}

void TfrmMain::FitNarrowHint(int Width) {
  // The hint wraps in its own font at narrow widths: as many lines as it takes at the narrowest.
  const QRect Lines = QFontMetrics(FHintFont).boundingRect(
      QRect(0, 0, Width - 2 * lblHint->x(), 10000), Qt::TextWordWrap, lblHint->text());
  FNarrowHintHeight = Lines.height();
  FNarrowTopHeight = pnlTop->height() - FWideHintSize.height() + FNarrowHintHeight;
  FTopHeight = pnlTop->height();
  FStopHeight = btnStop->height();
  FBrowseLeft = btnBrowseFile->x();
  FBarWidth = pbProgress->width();
}

void TfrmMain::ArrangeTop() {
  // At FWideWidth and wider: the designed places, Start and Stop at their distance to the right
  // edge. Narrower: Browse file... and "..." keep the smallest gap to the column of Start and Stop
  // and the edits give up their width; Stop gets shorter where Browse folder... comes under it,
  // and the hint wraps in its own font.
  if (FWideWidth == 0) return;  // still being built
  const int Width = pnlTop->width();
  const bool Narrow = Width < FWideWidth;
  const int Column = btnStart->x();
  const int BrowseLeft = Narrow ? Column - Gap - btnBrowseFile->width() : FBrowseLeft;
  btnBrowseFile->move(BrowseLeft, btnBrowseFile->y());
  btnBrowseOutput->move(BrowseLeft, btnBrowseOutput->y());
  for (QLineEdit* Edit : {edtInput, edtOutput})
    Edit->resize(std::max(MinEditWidth, BrowseLeft - Gap - Edit->x()), Edit->height());
  const bool FolderUnderStop = Column < btnBrowseFolder->geometry().right() + 1 + Gap;
  btnStop->resize(btnStop->width(), Narrow && FolderUnderStop
                                        ? btnBrowseFolder->y() - Gap - btnStop->y()
                                        : FStopHeight);
  lblHint->setWordWrap(Narrow);
  lblHint->setAlignment(Narrow ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  lblHint->setFont(Narrow ? FHintFont : FWideHintFont);
  lblHint->resize(Narrow ? QSize(Width - 2 * lblHint->x(), FNarrowHintHeight) : FWideHintSize);
  pnlTop->setFixedHeight(Narrow ? FNarrowTopHeight : FTopHeight);
}

void TfrmMain::ArrangeBottom() {
  // The progress bar gives up its width to the buttons anchored to the right edge.
  if (FWideWidth == 0) return;
  pbProgress->resize(std::clamp(btnExport->x() - Gap - pbProgress->x(), MinBarWidth, FBarWidth),
                     pbProgress->height());
}

// ---- size and place ----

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

QMargins PlacingFrame(const QMargins& Frame) {
  // A title bar of 40 and borders of 8 exceed those of the common window managers (Windows: 31
  // and 8; GNOME, KDE, Openbox: 20 to 37 and 0 to 5).
  return Frame.isNull() ? QMargins(8, 40, 8, 8) : Frame;
}

QRect CentredPlace(const QRect& Area, const QSize& Wanted, const QMargins& Frame) {
  const QSize Size = Wanted.boundedTo(Area.marginsRemoved(Frame).size()).expandedTo(QSize(1, 1));
  const QSize Framed = Size.grownBy(Frame);
  const QPoint FrameAt =
      Area.topLeft() + QPoint(std::max(0, (Area.width() - Framed.width()) / 2),
                              std::max(0, (Area.height() - Framed.height()) / 2));
  return QRect(FrameAt + QPoint(Frame.left(), Frame.top()), Size);
}

QMargins TfrmMain::FrameMargins() const {
  const QRect Frame = frameGeometry(), Inner = geometry();
  return QMargins(Inner.left() - Frame.left(), Inner.top() - Frame.top(),
                  Frame.right() - Inner.right(), Frame.bottom() - Inner.bottom());
}

void TfrmMain::CentreFrame() {
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen) return;
  // The frame as the window system tells it; before it does (an X window manager frames the window
  // only once it is shown), an estimate, so that the first place already keeps the title bar and
  // the borders on the screen.
  FCentredMargins = FrameMargins();
  const QMargins Frame = PlacingFrame(FCentredMargins);
  const QRect Area = Screen->availableGeometry();
  setMinimumSize(FDesignMinimum.boundedTo(Area.marginsRemoved(Frame).size()));
  setGeometry(CentredPlace(Area, FirstSize, Frame));
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShownAt >= 0) return;
  FShownAt = QDateTime::currentMSecsSinceEpoch();
  CentreFrame();
  // The window system may tell the frame's size only later, with or without a move; a busy window
  // manager frames the window late.
  for (int Delay : {0, 100, 500, 1000, 1900})
    QTimer::singleShot(Delay, this, [this] { RecentreForNewFrame(); });
}

void TfrmMain::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  RecentreForNewFrame();
}

void TfrmMain::RecentreForNewFrame() {
  // Only in the first two seconds, and only when the frame's margins changed: a move by the
  // user never changes them.
  if (FShownAt < 0 || QDateTime::currentMSecsSinceEpoch() - FShownAt > 2000) return;
  if (FrameMargins() != FCentredMargins) CentreFrame();
}

void TfrmMain::SetObjectNames() {
  const std::vector<std::pair<QObject*, const char*>> Names = {
      {this, "frmMain"},
      {scrContent, "scrContent"},
      {pnlTop, "pnlTop"},
      {rgMode, "rgMode"},
      {rgMode->Button(0), "rgModeCalculate"},
      {rgMode->Button(1), "rgModeVerify"},
      {rgAlgo, "rgAlgo"},
      {rgAlgo->Button(0), "rgAlgoCRC"},
      {rgAlgo->Button(1), "rgAlgoMD5"},
      {rgAlgo->Button(2), "rgAlgoSHA512"},
      {lblInput, "lblInput"},
      {edtInput, "edtInput"},
      {btnBrowseFile, "btnBrowseFile"},
      {btnBrowseFolder, "btnBrowseFolder"},
      {chkRecurse, "chkRecurse"},
      {chkFileList, "chkFileList"},
      {chkOutput, "chkOutput"},
      {edtOutput, "edtOutput"},
      {btnBrowseOutput, "btnBrowseOutput"},
      {btnStart, "btnStart"},
      {btnStop, "btnStop"},
      {lblHint, "lblHint"},
      {splitLog, "splitLog"},
      {lvResults, "lvResults"},
      {actCopy, "actCopy"},
      {actCompare, "actCompare"},
      {memoLog, "memoLog"},
      {pnlBottom, "pnlBottom"},
      {lblCurrent, "lblCurrent"},
      {pbProgress, "pbProgress"},
      {btnExport, "btnExport"},
      {btnOpenOutput, "btnOpenOutput"},
      {btnOpenFolder, "btnOpenFolder"},
      {statusBar, "statusBar"},
      {dlgOpen, "dlgOpen"},
      {dlgSave, "dlgSave"},
      {dlgFolder, "dlgFolder"},
  };
  for (const auto& [Object, Name] : Names) Object->setObjectName(QString::fromLatin1(Name));
}

void TfrmMain::NameControls() {
  // What a screen reader speaks for each control: its caption without the access key's marker (or
  // what a caption-less control is for) and a sentence on what it does. The reader gets the access
  // key itself from the caption.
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
      {chkFileList, "Input is a list of files (-@)",
       "The input is a text file that names one file per line"},
      {chkOutput, "Also write results to file", "Write the checksums to a checksum file as well"},
      {edtOutput, "Output file", "The checksum file to write; Enter starts the job"},
      {btnBrowseOutput, "Browse output file", "Choose the checksum file to write"},
      {btnStart, "Start", "Start the job"},
      {btnStop, "Stop", "Stop the running job"},
      {lvResults, "Results", "One row per file: result, hash and file name"},
      {memoLog, "Log", "The messages of the job"},
      {splitLog, "Result list and log", "The result list above the log, a divider between them"},
      {splitLog->handle(1), "Divider",
       "Drag it up or down to share the height between the result list and the log"},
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
  for (const char* Text :
       {"File, path or wildcard:", "Checksum file to verify:", "List file (one path per line):"})
    Caption =
        std::max(Caption, lblInput->fontMetrics().horizontalAdvance(QString::fromLatin1(Text)));
  const int InputLeft = std::max(150, lblInput->x() + Caption + 6);
  edtInput->setGeometry(InputLeft, 66, 760 - InputLeft, 23);

  const int MaxWidth = 1010 - 12 - lblHint->x();
  FHintFont = lblHint->font();
  QFont HintFont = FHintFont;
  auto HintWidth = [&] { return QFontMetrics(HintFont).horizontalAdvance(lblHint->text()) + 2; };
  while (HintWidth() > MaxWidth && HintFont.pointSizeF() > 7.0)
    HintFont.setPointSizeF(HintFont.pointSizeF() - 0.5);
  if (HintFont != lblHint->font()) lblHint->setFont(HintFont);
  lblHint->resize(std::clamp(HintWidth(), 860, MaxWidth),
                  std::max(15, QFontMetrics(HintFont).height()));
  FWideHintFont = HintFont;
  FWideHintSize = lblHint->size();
}
