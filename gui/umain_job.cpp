// The main window's jobs: starting and stopping a THashThread, and showing what its events
// report (log lines, result rows, progress, the end of the job).
#include "umain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "hashrun.h"
#include "umain_text.h"

using namespace umain_text;

namespace {

// The bar's range while a job runs: items done and the part of the current one read, whatever
// the number of items, so that one large file moves it too.
constexpr int BarSteps = 1000;

int BarValue(int32_t Done, int32_t Total, double Part) {
  const double Items = static_cast<double>(Done) + std::clamp(Part, 0.0, 1.0);
  return static_cast<int>(std::lround(std::min(Items / Total, 1.0) * BarSteps));
}

}  // namespace

// ---- start and stop ----

void TfrmMain::btnStartClick() {
  if (FRunning) return;
  const std::optional<THashOptions> Options = JobOptions();
  if (!Options) return;
  ClearLastJob(*Options);
  StartWorker(*Options);
}

std::optional<THashOptions> TfrmMain::JobOptions() {
  const std::string Input = PathText(edtInput->text());
  if (Input.empty()) {
    ShowMessage(QMessageBox::Critical, QStringLiteral("Please choose an input file or path."));
    edtInput->setFocus();
    return std::nullopt;
  }
  THashOptions Options;
  Options.Mode = IsVerifyMode() ? TJobMode::Verify : TJobMode::Calculate;
  Options.Algorithm = SelectedAlgo();
  Options.InputPath = Input;
  if (!IsVerifyMode()) {
    if (!CalculateOptions(Options)) return std::nullopt;
  } else if (!platform::FileExists(Input)) {
    ShowMessage(QMessageBox::Critical,
                QStringLiteral("The checksum file does not exist:\r\n") + QtText(Input));
    return std::nullopt;
  }
  return Options;
}

bool TfrmMain::CalculateOptions(THashOptions& Options) {
  Options.InputKind = chkFileList->isChecked() ? TInputKind::ListFile : TInputKind::FileSpec;
  Options.Recursive = chkRecurse->isChecked() && !chkFileList->isChecked();
  Options.WriteResults = chkOutput->isChecked();
  Options.OutputPath = PathText(edtOutput->text());
  if (Options.InputKind == TInputKind::ListFile && !platform::FileExists(Options.InputPath)) {
    ShowMessage(QMessageBox::Critical,
                QStringLiteral("The list file does not exist:\r\n") + QtText(Options.InputPath));
    return false;
  }
  if (Options.WriteResults && Options.OutputPath.empty()) {
    ShowMessage(
        QMessageBox::Critical,
        QStringLiteral("Please choose an output file, or clear \"Also write results to file\"."));
    return false;
  }
  // A checksum file that cannot be created is told before the job, not after all its hashing.
  const std::string OutputFolder = ExtractFilePath(Options.OutputPath);
  if (Options.WriteResults && !OutputFolder.empty() && !platform::DirectoryExists(OutputFolder)) {
    ShowMessage(
        QMessageBox::Critical,
        QStringLiteral("The folder of the output file does not exist:\r\n") + QtText(OutputFolder));
    return false;
  }
  // The list is read as the job runs: writing the results over it would lose it.
  if (Options.WriteResults && Options.InputKind == TInputKind::ListFile &&
      platform::SameFile(Options.OutputPath, Options.InputPath)) {
    ShowMessage(QMessageBox::Critical,
                QStringLiteral("The output file is the list file the job reads:\r\n") +
                    QtText(Options.OutputPath));
    return false;
  }
  if (Options.WriteResults && platform::FileExists(Options.OutputPath)) {
    const QString Question = QStringLiteral("The output file already exists:\r\n") +
                             QtText(Options.OutputPath) + QStringLiteral("\r\n\r\nOverwrite it?");
    if (ShowMessage(QMessageBox::Question, Question) != QMessageBox::Yes) return false;
  }
  return true;
}

void TfrmMain::ClearLastJob(const THashOptions& Options) {
  memoLog->clear();
  Results->Clear();
  pbProgress->setValue(0);
  FBarValue = 0;
  btnExport->setEnabled(false);
  btnOpenOutput->setEnabled(false);
  btnOpenFolder->setEnabled(false);
  FJobEnded = false;
  FOutputFile.clear();
  FJobWritesOutput = Options.Mode == TJobMode::Calculate && Options.WriteResults;
  SetCurrentText(QStringLiteral("Working..."));
}

void TfrmMain::StartWorker(const THashOptions& Options) {
  // The worker reports to this window, whose destructor waits for it (StopAndWaitForWorker).
  FThread = new THashThread(Options, *this);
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

void TfrmMain::StopAndWaitForWorker() {
  if (!FThread) return;
  FThread->Stop();
  // The worker's last events, OnDone among them, run on this thread: keep it serving them.
  while (FThread) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (FThread) QThread::msleep(10);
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

// ---- receivers of the worker ----

void TfrmMain::RunOnMainThread(const std::function<void()>& Batch) {
  RunOnGuiThread(this, [this, &Batch] { FStage.Run(Batch); });
}

void TfrmMain::OnLog(const std::string& Text) {
  // The log lays out what it got once the window is idle again, so a batch's lines cost one layout.
  memoLog->AppendText(Text);
}

void TfrmMain::OnStatus(const std::string& Text) { FStage.Status(QtText(Text)); }

void TfrmMain::OnResult(int32_t, THashState State, const std::string& Hash,
                        const std::string& FileName, const std::string& Text) {
  Results->Stage(State, Hash, FileName, Text);
  FStage.Rows();
}

void TfrmMain::OnLines(const TSharedLines& Lines) {
  Results->SetLines(Lines);
  memoLog->SetLineResolver([Lines](uint64_t Line, std::string& Text) {
    Text = EndListLine((*Lines)[static_cast<size_t>(Line)]);
  });
}

void TfrmMain::OnRecord(int32_t, THashState State, uint32_t Line, std::string_view Token,
                        std::string_view Name) {
  Results->StageRecord(State, Line, Token, Name);
  FStage.Rows();
}

void TfrmMain::OnListLine(uint32_t Line) { memoLog->AppendReference(Line); }

void TfrmMain::ShowStagedRows() {
  if (!Results->HasStaged()) return;
  Results->ShowStaged();
  if (FFollowEnd) lvResults->scrollToBottom();
}

void TfrmMain::ShowBar(int Value) {
  FBarValue = Value;
  pbProgress->setMaximum(BarSteps);
  // While a job runs the bar stops a step short of full: work may follow the last item (the end
  // lists of a verify job), and the job's end fills it.
  pbProgress->setValue(FRunning && Value == BarSteps ? BarSteps - 1 : Value);
}

void TfrmMain::ShowProgressText(int32_t Done, int32_t Total, const std::string& Text) {
  QString Current = QString::asprintf("%d / %d", Done, Total);
  if (!Text.empty()) Current += QStringLiteral("  -  ") + QtText(Text);
  SetCurrentText(Current);
}

void TfrmMain::OnRunProgress(int32_t Done, int32_t Total, const std::string& Text, double Part) {
  if (Total > 0) {
    if (Done >= Total) {
      Done = Total;
      Part = 0;
    }
    FStage.Bar(BarValue(Done, Total, Part));
  }
  FStage.Progress(Done, Total, Text);
}

void TfrmMain::OnDone(const THashSummary& Summary) {
  FThread = nullptr;
  FStage.Flush();
  SetRunning(false);
  // A stopped job shows how far it got; any other, that it has ended.
  pbProgress->setValue(Summary.Stopped && !Summary.EndedOnError ? FBarValue
                                                                : pbProgress->maximum());
  btnExport->setEnabled(Results->rowCount() > 0);
  // Held as a full path: what it names stays the same whatever the working folder becomes.
  if (Summary.Mode == TJobMode::Calculate && !Summary.OutputFile.empty())
    FOutputFile = ShownPath(QtText(Summary.OutputFile));
  FJobEnded = true;
  UpdateShellButtons();
  JobEndTexts(Summary);
}

void TfrmMain::JobEndTexts(const THashSummary& Summary) {
  // A job that a failure ended must not look complete: the label says so with the failure note,
  // and the status bar counts what was checked before it.
  const QString FailureNote = QStringLiteral("  ** check the failures **");
  if (Summary.Mode == TJobMode::Calculate) {
    QString Counts;
    if (Summary.Missing > 0)
      Counts =
          QString::asprintf("%d file(s) hashed, %d missing.", Summary.Processed, Summary.Missing);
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
  } else if (Summary.NoRecords && !Summary.EndedOnError) {
    // Nothing was checked: the reason, not a note about failures there were none of.
    SetStatusText(QStringLiteral("No checksum records were found."));
    SetCurrentText(QStringLiteral("Verify complete: no checksum records were found."));
  } else {
    QString Text = Summary.EndedOnError ? QStringLiteral("Verify stopped by an error.")
                   : Summary.Stopped    ? QStringLiteral("Verify stopped.")
                                        : QStringLiteral("Verify complete.");
    SetStatusText(QString::asprintf("Good: %d   Bad: %d   Missing: %d   Invalid: %d", Summary.Good,
                                    Summary.Bad, Summary.Missing, Summary.Invalid));
    // A failed job (a checksum file that could not be read) shows the note too.
    if (Summary.Failed || Summary.EndedOnError || Summary.Bad > 0 || Summary.Missing > 0)
      Text += FailureNote;
    SetCurrentText(Text);
  }
}
