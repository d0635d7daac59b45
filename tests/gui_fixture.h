// The window test fixture shared by the Linux and the Windows window tests: a TfrmMain shown
// (offscreen, or on the real platform) with its message boxes, file dialogs and desktop handler
// replaced, so nothing blocks and every text, dialog and opened path is recorded. TDir is the
// system's temporary-folder type. The tests find the window's controls by their object names, as
// a screen reader or an automation tool does (Control), and reach what the window keeps to itself
// through TfrmMainProbe alone.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logview.h"
#include "resultmodel.h"
#include "ucontrols.h"
#include "umain.h"

using Clock = std::chrono::steady_clock;

// The control of kind T whose object name is Name among Window's descendants. One that is missing
// fails the test and stops the program with its name: no test can go on without its control.
template <class T>
T& Control(const QWidget& Window, const char* Name) {
  T* Found = Window.findChild<T*>(QString::fromLatin1(Name));
  if (!Found) {
    ADD_FAILURE() << "the window has no " << T::staticMetaObject.className() << " named " << Name;
    std::fflush(stdout);
    std::abort();
  }
  return *Found;
}

// The tests' one door to what the window keeps to itself: the model of its rows, the state of its
// job, the sizes of its design, and the steps the tests run directly (TfrmMain's friend).
struct TfrmMainProbe {
  // The window and the controls it holds in its fields, each with the object name it should carry
  // (the radio buttons by their groups' Button).
  static std::vector<std::pair<const char*, QObject*>> Fields(TfrmMain& Form) {
    return {
        {"frmMain", &Form},
        {"scrContent", Form.scrContent},
        {"pnlTop", Form.pnlTop},
        {"rgMode", Form.rgMode},
        {"rgModeCalculate", Form.rgMode->Button(0)},
        {"rgModeVerify", Form.rgMode->Button(1)},
        {"rgAlgo", Form.rgAlgo},
        {"rgAlgoCRC", Form.rgAlgo->Button(0)},
        {"rgAlgoMD5", Form.rgAlgo->Button(1)},
        {"rgAlgoSHA512", Form.rgAlgo->Button(2)},
        {"lblInput", Form.lblInput},
        {"edtInput", Form.edtInput},
        {"btnBrowseFile", Form.btnBrowseFile},
        {"btnBrowseFolder", Form.btnBrowseFolder},
        {"chkRecurse", Form.chkRecurse},
        {"chkFileList", Form.chkFileList},
        {"chkOutput", Form.chkOutput},
        {"edtOutput", Form.edtOutput},
        {"btnBrowseOutput", Form.btnBrowseOutput},
        {"btnStart", Form.btnStart},
        {"btnStop", Form.btnStop},
        {"lblHint", Form.lblHint},
        {"splitLog", Form.splitLog},
        {"lvResults", Form.lvResults},
        {"actCopy", Form.actCopy},
        {"actCompare", Form.actCompare},
        {"memoLog", Form.memoLog},
        {"pnlBottom", Form.pnlBottom},
        {"lblCurrent", Form.lblCurrent},
        {"pbProgress", Form.pbProgress},
        {"btnExport", Form.btnExport},
        {"btnOpenOutput", Form.btnOpenOutput},
        {"btnOpenFolder", Form.btnOpenFolder},
        {"statusBar", Form.statusBar},
        {"dlgOpen", Form.dlgOpen},
        {"dlgSave", Form.dlgSave},
        {"dlgFolder", Form.dlgFolder},
    };
  }
  static TResultModel& Results(const TfrmMain& Form) { return *Form.Results; }
  static bool Running(const TfrmMain& Form) { return Form.Running(); }
  static bool HasThread(const TfrmMain& Form) { return Form.HasThread(); }
  // The checksum file the last job's summary named; "" from the start of a job until then.
  static const std::string& OutputFile(const TfrmMain& Form) { return Form.OutputFile(); }
  // The smallest size at which no control overlaps another or is clipped.
  static QSize DesignMinimum(const TfrmMain& Form) { return Form.DesignMinimum(); }
  // The narrowest width at which every control keeps its designed place; narrower, the window
  // arranges its controls to keep them whole down to its minimum.
  static int WideWidth(const TfrmMain& Form) { return Form.WideWidth(); }
  static void UpdateControls(TfrmMain& Form) { Form.UpdateControls(); }
  static void SetRunning(TfrmMain& Form, bool Value) { Form.SetRunning(Value); }
  // Export grid as its button runs it, whether or not the button is enabled.
  static void btnExportClick(TfrmMain& Form) { Form.btnExportClick(); }
  static void btnOpenOutputClick(TfrmMain& Form) { Form.btnOpenOutputClick(); }
  static void btnOpenFolderClick(TfrmMain& Form) { Form.btnOpenFolderClick(); }
};

struct TMessage {
  QMessageBox::Icon Icon;
  QString Text;
};

// What a dialog looked like when the window ran it.
struct TDialogSeen {
  QString Title;
  QStringList Filters;
  QString Suffix;
  QString Folder;
  QStringList Selected;
};

// Appends one row at the end of Model and shows it.
inline void AppendRow(TResultModel& Model, THashState State, std::string_view Hash,
                      std::string_view File, std::string_view Text) {
  Model.Stage(State, Hash, File, Text);
  Model.ShowStaged();
}

// Stages the verify row of line Line of Lines as the worker gives it: the record's token and name
// as views of the line where they stand in it as they are, else as texts of their own.
inline void StageRecordLine(TResultModel& Model, const TTextLines& Lines, THashState State,
                            uint32_t Line) {
  TVerifyLine Record;
  const std::string_view Text = Lines[Line];
  ParseChecksumLine(Text, Record.Token, Record.Name);
  TRecordPlace Place;
  if (RecordPlace(Text, Record, Place))
    Model.StageRecord(State, Line, Text.substr(Place.TokenStart, Place.TokenSize),
                      Text.substr(Place.NameStart));
  else
    Model.StageRecord(State, Line, Record.Token, Record.Name);
}

template <class TDir>
class TGuiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TfrmMain>();
    TfrmMain::TDesktop Desktop;
    Desktop.ShowMessage = [this](QMessageBox::Icon Icon, const QString& Text) {
      Messages.push_back({Icon, Text});
      if (Answers.empty()) return Icon == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok;
      const auto Answer = Answers.front();
      Answers.pop_front();
      return Answer;
    };
    Desktop.RunDialog = [this](QFileDialog& Dialog) {
      Dialogs.push_back({Dialog.windowTitle(), Dialog.nameFilters(), Dialog.defaultSuffix(),
                         Dialog.directory().absolutePath(), Dialog.selectedFiles()});
      return DialogAnswer;
    };
    Desktop.OpenDocument = [this](const QString& Path) {
      Opened << Path;
      return DesktopOpens;
    };
    Form->ReplaceDesktop(std::move(Desktop));
    Form->show();
    QCoreApplication::processEvents();
  }

  void TearDown() override {
    ASSERT_TRUE(WaitIdle());
    Form.reset();
  }

  // Processes events until the job has ended; false on time-out.
  bool WaitIdle(int Seconds = 60) {
    return WaitFor([&] { return !TfrmMainProbe::HasThread(*Form); }, Seconds);
  }

  bool WaitFor(const std::function<bool()>& Done, int Seconds = 60) {
    const auto Deadline = Clock::now() + std::chrono::seconds(Seconds);
    while (!Done()) {
      if (Clock::now() > Deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  void Start(const std::string& Input) {
    Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Input));
    Control<QPushButton>(*Form, "btnStart").click();
  }

  QStringList LogLines() const {
    return Control<TLogView>(*Form, "memoLog").toPlainText().split('\n');
  }

  const TResultModel& Rows() const { return TfrmMainProbe::Results(*Form); }

  // The message the status bar shows.
  QString StatusText() const { return Control<QStatusBar>(*Form, "statusBar").currentMessage(); }

  // The window as the worker sees it: the receiver of a job's events.
  THashEvents& Receiver() { return *Form; }

  std::unique_ptr<TfrmMain> Form;
  std::vector<TMessage> Messages;
  std::deque<QMessageBox::StandardButton> Answers;
  std::vector<TDialogSeen> Dialogs;
  QString DialogAnswer;
  QStringList Opened;
  bool DesktopOpens = true;  // what the desktop answers when handed a path
  TDir Dir;
};
