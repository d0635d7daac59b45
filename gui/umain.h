// The main window of sumbrix-gui: gathers the options of one calculate or verify job, runs it
// on a THashThread, shows its log, coloured result rows and progress, exports the rows as CSV and
// opens the checksum file or its folder.
#pragma once

#include <QDateTime>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "batchstage.h"
#include "guithreadcall.h"
#include "logview.h"
#include "resultmodel.h"
#include "uhashthread.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTableView;
class TPaintThrottle;
class TPanel;
class TPlainIconProvider;
class TRadioGroup;

// Sets Window's title and creates its native window so that the window system gets Title exactly:
// Qt's Linux backends would otherwise append the application display name to it.
void SetExactTitle(QWidget* Window, const QString& Title);

// The program's icon, from the PNGs built into it at 16 to 256 px (no image plugin needed).
QIcon ProgramIcon();

// The frame a window is placed with: Frame as the window system told it or, where it told none
// (no margin at all, as before a window manager has framed the window), an estimate at least as
// large as the common title bars and borders.
QMargins PlacingFrame(const QMargins& Frame);

// The rectangle of a window of size Wanted, without its frame, centred in Area with Frame around
// it: the frame inside Area, the window shrunk where it would not fit.
QRect CentredPlace(const QRect& Area, const QSize& Wanted, const QMargins& Frame);

// "sumbrix_yyyymmdd-hhnnss.csv" for the given local time.
QString DefaultExportName(const QDateTime& Time);

// The CSV text of result rows: "Result,Hash,File", then one line per row with the file quoted
// and its double quotes doubled; every line ends with CR LF.
QByteArray GridCsv(const TResultModel& Model);

// The window receives the worker's events (THashEvents) on its own thread.
class TfrmMain : public QWidget, public THashEvents {
  Q_OBJECT
public:
  explicit TfrmMain(QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // What the window asks of the desktop; a test replaces it so that nothing blocks.
  struct TDesktop {
    // Shows a message box titled "Sumbrix" (error: OK; question: Yes and No), returns the button.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon Icon, const QString& Text)>
        ShowMessage;
    // Runs a prepared file dialog; returns the chosen path, or "" when cancelled.
    std::function<QString(QFileDialog& Dialog)> RunDialog;
    // Hands a file or folder (an absolute path) to the desktop's default handler; false when
    // the desktop could not open it.
    std::function<bool(const QString& Path)> OpenDocument;
  };
  // Replaces the functions that Desktop sets (empty ones stay) and returns those in use before.
  TDesktop ReplaceDesktop(TDesktop Desktop);

  // Takes Path, a file or folder the desktop opened the program with, as the input: Verify when
  // it reads as a checksum file, else Calculate (a folder as all of its files). Starts nothing.
  void OpenInput(const QString& Path);

protected:
  void showEvent(QShowEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  // The one door of the tests and the window's benchmark to what the window keeps to itself
  // (each defines its own).
  friend struct TfrmMainProbe;

  // ---- controls: found from outside by their object names, the same as these ----
  // Holds everything above the status bar; scrolls only on a screen smaller than the minimum size.
  QScrollArea* scrContent;
  TPanel* pnlTop;
  TRadioGroup* rgMode;
  TRadioGroup* rgAlgo;
  QLabel* lblInput;
  QLineEdit* edtInput;
  QPushButton* btnBrowseFile;
  QPushButton* btnBrowseFolder;
  QCheckBox* chkRecurse;
  QCheckBox* chkFileList;
  QCheckBox* chkOutput;
  QLineEdit* edtOutput;
  QPushButton* btnBrowseOutput;
  QPushButton* btnStart;
  QPushButton* btnStop;
  QLabel* lblHint;
  QSplitter* splitLog;
  QTableView* lvResults;
  TResultModel* Results;
  QAction* actCopy;     // the list's Copy: Ctrl+C and its context menu
  QAction* actCompare;  // the list's Compare with clipboard: Ctrl+Shift+V and its context menu
  TLogView* memoLog;
  TPanel* pnlBottom;
  QLabel* lblCurrent;
  QProgressBar* pbProgress;
  QPushButton* btnExport;
  QPushButton* btnOpenOutput;
  QPushButton* btnOpenFolder;
  QStatusBar* statusBar;
  QFileDialog* dlgOpen;
  QFileDialog* dlgSave;
  QFileDialog* dlgFolder;

  // ---- state, for TfrmMainProbe ----
  bool Running() const { return FRunning; }
  bool HasThread() const { return FThread != nullptr; }
  const std::string& OutputFile() const { return FOutputFile; }
  // The smallest size at which no control overlaps another or is clipped.
  QSize DesignMinimum() const { return FDesignMinimum; }
  // The narrowest width at which every control keeps its designed place; narrower, the window
  // arranges its controls to keep them whole down to its minimum.
  int WideWidth() const { return FWideWidth; }

  // ---- event handlers ----
  void FormCreate();
  void FormCloseQuery(bool& CanClose);
  void rgModeClick();
  void chkFileListChange();
  void chkOutputChange();
  void edtInputChange();
  void btnBrowseFileClick();
  void btnBrowseFolderClick();
  void btnBrowseOutputClick();
  void btnStartClick();
  void btnStopClick();
  void btnExportClick();
  void btnOpenOutputClick();
  void btnOpenFolderClick();
  // Puts the selected rows on the clipboard as lines of a checksum file (ChecksumLine), in list
  // order, each ending with CR LF.
  void actCopyExecute();
  // Selects the rows whose hash is the token on the clipboard (trimmed, in any case) and scrolls
  // to the first; the status bar names it, or says that no row matches.
  void actCompareExecute();

  // ---- operations ----
  bool IsVerifyMode() const;
  THashAlgo SelectedAlgo() const;
  std::string StartFolder() const;
  // The folder Open folder opens: the checksum file's where it exists, else the input's where
  // that exists; "" when there is none.
  std::string OpenFolderTarget() const;
  // Open output and Open folder enabled exactly when what they open exists (after a job).
  void UpdateShellButtons();
  // Hands Path to the desktop, and says so in a message box when the desktop cannot open it.
  void OpenWithDesktop(const std::string& Path);
  // The folder a file dialog opens in: that of the input or of the checksum file a calculate job
  // writes (the latter's first when OutputFirst), where it exists; else the user's documents.
  std::string DialogFolder(bool OutputFirst) const;
  void UpdateControls();
  void SetRunning(bool Value);

  QMessageBox::StandardButton ShowMessage(QMessageBox::Icon Icon, const QString& Text) {
    return FDesktop.ShowMessage(Icon, Text);
  }
  QString RunDialog(QFileDialog& Dialog) { return FDesktop.RunDialog(Dialog); }
  bool OpenDocument(const QString& Path) { return FDesktop.OpenDocument(Path); }

  // ---- receivers of the worker's events (GUI thread; umain_job.cpp) ----
  void OnLog(const std::string& Text) override;
  void OnStatus(const std::string& Text) override;
  void OnResult(int32_t Index, THashState State, const std::string& Hash,
                const std::string& FileName, const std::string& Text) override;
  // A verify job's checksum file: its rows and end-list lines refer to its lines.
  void OnLines(const TSharedLines& Lines) override;
  void OnRecord(int32_t Index, THashState State, uint32_t Line, std::string_view Token,
                std::string_view Name) override;
  void OnListLine(uint32_t Line) override;
  void OnRunProgress(int32_t Done, int32_t Total, const std::string& Text, double Part) override;
  void OnDone(const THashSummary& Summary) override;
  // Runs a batch of the worker's events on the window's thread (RunOnGuiThread) while the worker
  // waits; rows and log lines it adds are shown right after it (FStage).
  void RunOnMainThread(const std::function<void()>& Batch) override;

  // ---- the steps of Start (umain_job.cpp) ----
  // The options of the job the controls describe, once the checks before a job have passed; none
  // when one failed (its message shown).
  std::optional<THashOptions> JobOptions();
  // The checks and options of a calculate job; false when a check failed.
  bool CalculateOptions(THashOptions& Options);
  // Clears what the last job showed, for a new job with Options.
  void ClearLastJob(const THashOptions& Options);
  // Starts the worker on Options, the window running.
  void StartWorker(const THashOptions& Options);
  // Asks the running worker to stop and keeps the window's events going until its OnDone has run.
  void StopAndWaitForWorker();

  // Builds the controls, section by section from the top of the window to its status bar.
  void BuildControls();
  void BuildOptionsPanel(QWidget* Parent);
  void BuildOperationGroups();
  void BuildJobButtons();
  void BuildInputGroup();
  void BuildOutputGroup();
  void BuildResultsAndLog(QWidget* Parent);
  void BuildResultList();
  void BuildCompareAction();
  void BuildLog();
  void BuildProgressPanel(QWidget* Parent);
  void BuildDialogs();
  void SetKeyboardOrder();
  void ConnectHandlers();
  // The keys of the output edit and its button, and the key handling of FilterKey.
  void ConnectKeys();
  // True when Event, a key sent to Watched, is used up here: Alt with a letter in an edit (typing
  // nothing), Enter on a radio button or check box (Start).
  bool FilterKey(QObject* Watched, QEvent* Event);
  void FitFixedTexts();
  void NameControls();
  // Gives the window and every control its object name, the control's own name ("btnStart"): the
  // name an automation tool and the accessibility bridge report and findChild finds.
  void SetObjectNames();
  // The narrowest width at which the designed places keep the right-anchored controls clear of
  // the others.
  int MinimumWidth() const;
  // The narrowest width of the narrow arrangement, from the designed places.
  int NarrowestWidth() const;
  // The height at which the list keeps five rows with the top panel of the narrow arrangement.
  int MinimumHeight() const;
  // Notes the designed places the narrow arrangement changes, and the hint wrapped at Width.
  void FitNarrowHint(int Width);
  // Places the controls of the top and the bottom panel for their width.
  void ArrangeTop();
  void ArrangeBottom();
  // The margins of the frame around the window, as the window system tells them (none yet: zero).
  QMargins FrameMargins() const;
  void SetCurrentText(const QString& Text);
  // The bar at Value of its fixed range (BarSteps).
  void ShowBar(int Value);
  void ShowProgressText(int32_t Done, int32_t Total, const std::string& Text);
  void SetStatusText(const QString& Text);
  void FillDefaultOutput();
  void DefaultOutputEdited(const QString& Text);
  // The local files and folders of a drag; empty while a job runs or when any is not local.
  QList<QUrl> DroppedFiles(const QMimeData* Data) const;
  // Takes a dropped file or folder as the input: a checksum file to verify, else what to hash.
  void TakeDroppedPath(const QString& Path);
  // Accepts a drag of local files or folders as a copy or a link, never as a move (a drop of
  // several is refused with its reason).
  bool AcceptDrag(QDropEvent* Event) const;
  void JobEndTexts(const THashSummary& Summary);
  // Shows the staged rows; a list that showed its end goes on showing it.
  void ShowStagedRows();
  // Gives the window its first size, as far as the screen's available area leaves room for it
  // with its frame, and centres the frame there; the minimum is lowered where it does not fit.
  // Again when the frame's size becomes known.
  void CentreFrame();
  void RecentreForNewFrame();

  TDesktop FDesktop;
  TPaintThrottle* FThrottle = nullptr;
  THashThread* FThread = nullptr;
  bool FRunning = false;
  bool FClosing = false;
  std::string FOutputFile;
  bool FOutputFollowsInput = true;  // the output field holds the default, not the user's choice
  QString FDefaultOutput;           // the default the window last put there
  bool FJobWritesOutput = false;  // the running or last calculate job was asked for a checksum file
  bool FJobEnded = false;         // a job has ended since the last start: the shell buttons apply
  QSize FDesignMinimum;
  // What the narrow arrangement needs of the design: the width below which it applies, the
  // designed places it changes, the hint's own font and the one that fits it on one line.
  int FWideWidth = 0;
  int FBrowseLeft = 0, FStopHeight = 0, FBarWidth = 0, FTopHeight = 0;
  int FNarrowTopHeight = 0, FNarrowHintHeight = 0;
  QFont FHintFont, FWideHintFont;
  QSize FWideHintSize;
  // Where the keyboard focus was when the job started, and where the start or Stop had to move it.
  QPointer<QWidget> FFocusBeforeJob;
  QPointer<QWidget> FFocusMovedTo;
  std::unique_ptr<TPlainIconProvider> FIconProvider;  // the file dialogs' icons, by kind only
  // What a batch of the worker's events sets is shown once the batch has run.
  TBatchStage FStage{
      this,
      {[this](int Value) { ShowBar(Value); },
       [this](int32_t Done, int32_t Total, const std::string& Text) {
         ShowProgressText(Done, Total, Text);
       },
       [this](const QString& Text) { SetStatusText(Text); }, [this] { ShowStagedRows(); }}};
  int FBarValue = 0;       // the bar's value by the last report, before the running job's cap
  bool FFollowEnd = true;  // the list shows its end and follows its newest row
  // Frame margins the window was last centred with; the window manager reports them late.
  QMargins FCentredMargins{-1, -1, -1, -1};
  qint64 FShownAt = -1;
};
