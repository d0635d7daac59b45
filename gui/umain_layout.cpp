// The main window's controls: building them section by section, their keyboard order and
// handlers, and sizing their fixed texts to the fonts. Their names are in umain_names.cpp, the
// arrangement below the design's width and the window's place in umain_place.cpp.
#include "umain.h"
#include "umain_sizes.h"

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
