// The window test fixture shared by the Linux and the Windows window tests: a TfrmMain shown
// (offscreen, or on the real platform) with its message boxes, file dialogs and desktop handler
// replaced, so nothing blocks and every text, dialog and opened path is recorded. TDir is the
// system's temporary-folder type.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resultmodel.h"
#include "umain.h"

using Clock = std::chrono::steady_clock;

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
    Desktop.OpenDocument = [this](const QString& Path) { Opened << Path; };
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
    return WaitFor([&] { return !Form->HasThread(); }, Seconds);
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
    Form->edtInput->setText(QString::fromStdString(Input));
    Form->btnStart->click();
  }

  QStringList LogLines() const { return Form->memoLog->toPlainText().split('\n'); }

  const TResultModel& Rows() const { return *Form->Results; }

  // The window as the worker sees it: the receiver of a job's events.
  THashEvents& Receiver() { return *Form; }

  std::unique_ptr<TfrmMain> Form;
  std::vector<TMessage> Messages;
  std::deque<QMessageBox::StandardButton> Answers;
  std::vector<TDialogSeen> Dialogs;
  QString DialogAnswer;
  QStringList Opened;
  TDir Dir;
};
