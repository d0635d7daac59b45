// Tests of the main window, driven offscreen (gui_test.h): stopping and closing during a job: Stop
// in the end lists of a verify job and inside a large file, the question on closing and the wait
// for the end.
#include "gui_test.h"

namespace {

using namespace guitest;

// A verify job of many missing records: the "Missing:" list comes in batches while the bar stays
// short of full, and Stop ends the list and the job.
TEST_F(GuiTest, StopEndsTheEndListsOfAVerifyJob) {
  constexpr int Count = 20000;
  std::string Text;
  for (int I = 0; I < Count; ++I)
    Text += "CBC30402712345 *" + (Dir / ("gone/" + std::to_string(I))) + "\r\n";
  WriteFile(Dir / "sums.txt", Text);
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Start(Dir / "sums.txt");
  // Log: heading (4 lines), an empty line, the totals, then "Missing:" and its names. Events are
  // taken one pass at a time, so Stop comes right after the hand-over that began the list.
  QTimer Tick;
  Tick.start(10);
  const auto Deadline = Clock::now() + std::chrono::seconds(60);
  while (Control<TLogView>(*Form, "memoLog").LineCount() <= 7 && TfrmMainProbe::HasThread(*Form) &&
         Clock::now() < Deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(TfrmMainProbe::HasThread(*Form)) << "the job ended before its list could be stopped";
  ASSERT_GT(Control<TLogView>(*Form, "memoLog").LineCount(), 7);
  EXPECT_EQ(Control<TLogView>(*Form, "memoLog").Line(6), "Missing:");
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStop").isEnabled());
  EXPECT_LT(Control<QProgressBar>(*Form, "pbProgress").value(),
            Control<QProgressBar>(*Form, "pbProgress").maximum());
  Control<QPushButton>(*Form, "btnStop").click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows().rowCount(), Count);
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").maximum(), 1000);

  const QStringList Log = LogLines();
  ASSERT_GE(Log.size(), 9);
  EXPECT_LT(Log.size(), 7 + Count) << "the list went on after the stop";
  EXPECT_EQ(Log[Log.size() - 2], "Stopped by user.");
  EXPECT_TRUE(Log.back().startsWith("Running time: "));
  for (int I = 7; I < Log.size() - 2; ++I)
    ASSERT_EQ(Log[I], "   " + QString::fromStdString(Dir / ("gone/" + std::to_string(I - 7))));
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(),
            "Verify stopped.  ** check the failures **");
  EXPECT_EQ(StatusText(), "Good: 0   Bad: 0   Missing: 20000   Invalid: 0");
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").value(), 1000);  // every line was checked
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStart").isEnabled());
}

// A single large file moves the bar while it is read, and after Stop the bar stays where it got.
TEST_F(GuiLongJobTest, StopEndsTheJobWithoutARow) {
  StartLongJob();
  QProgressBar& Bar = Control<QProgressBar>(*Form, "pbProgress");
  ASSERT_TRUE(WaitFor([&] { return Bar.value() > 0; })) << "the bar stayed empty inside the file";
  EXPECT_LT(Bar.value(), Bar.maximum());
  Control<QPushButton>(*Form, "btnStop").click();
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopping...");
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnStop").isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnStart").isEnabled());
  EXPECT_TRUE(TfrmMainProbe::Running(*Form));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopped. 0 file(s) hashed.");
  EXPECT_GT(Bar.value(), 0);
  EXPECT_LT(Bar.value(), Bar.maximum());
  EXPECT_EQ(Rows().rowCount(), 0);
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnExport").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStart").isEnabled());
  EXPECT_TRUE(LogLines().contains("Stopped by user."));
}

TEST_F(GuiLongJobTest, CloseAsksAndWaitsForTheEndOnlyOnYes) {
  StartLongJob();
  const QString Question = "A run is still in progress. Stop it and quit?";
  Answers = {QMessageBox::No};
  EXPECT_FALSE(Form->close());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Icon, QMessageBox::Question);
  EXPECT_EQ(Messages[0].Text, Question);
  EXPECT_TRUE(TfrmMainProbe::HasThread(*Form));
  EXPECT_TRUE(Form->isVisible());

  Answers = {QMessageBox::Yes};
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(Messages.size(), 2u);
  EXPECT_FALSE(TfrmMainProbe::HasThread(*Form));
  EXPECT_FALSE(TfrmMainProbe::Running(*Form));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Stopped. 0 file(s) hashed.");
}

TEST_F(GuiTest, ClosingWhenIdleAsksNothing) {
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
