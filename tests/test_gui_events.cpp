// Tests of the main window, driven offscreen (gui_test.h): the window as the worker's receiver: run
// progress, the end texts, the failure note, rows coloured by state, and the hand-over of a batch
// to the window's thread, and the staging of what a batch sets.
#include "gui_test.h"

namespace {

using namespace guitest;

// The bar shows the items done and the part of the current one read, in thousandths of the job:
// one large file moves it from empty to full.
TEST_F(GuiTest, RunProgressLimitsDoneAndFormatsTheLabel) {
  struct TCase {
    int Done, Total;
    std::string Text;
    double Part;
    QString Label;
    int Position;
  };
  const TCase Cases[] = {
      {4, 10, "setup.exe", 0, "4 / 10  -  setup.exe", 400},
      {4, 10, "setup.exe  50%", 0.5, "4 / 10  -  setup.exe  50%", 450},
      {5, 10, "", 0, "5 / 10", 500},
      {12, 10, "", 0.5, "10 / 10", 1000},
      {0, 0, "", 0, "0 / 0", 1000},
      {3, 0, "big.iso  42%", 0.42, "3 / 0  -  big.iso  42%", 1000},
      {0, 1, "big.iso", 0, "0 / 1  -  big.iso", 0},
      {0, 1, "big.iso  5%", 0.05, "0 / 1  -  big.iso  5%", 50},
      {0, 1, "big.iso  99%", 0.994, "0 / 1  -  big.iso  99%", 994},
      {2, 1000000, "f.txt  50%", 0.5, "2 / 1000000  -  f.txt  50%", 0},
  };
  for (const TCase& C : Cases) {
    Receiver().OnRunProgress(C.Done, C.Total, C.Text, C.Part);
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), C.Label);
    EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").value(), C.Position) << C.Text;
    EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").maximum(), 1000);
  }
}

TEST_F(GuiTest, DoneShowsTheEndTexts) {
  struct TCase {
    int Mode, Processed, Good, Bad, Missing, Invalid;
    bool Stopped, Error;
    QString Label, Status;
  };
  const TCase Cases[] = {
      {0, 10, 0, 0, 2, 0, false, false, "Done. 10 file(s) hashed, 2 missing.",
       "Done. 10 file(s) hashed, 2 missing."},
      {0, 7, 0, 0, 0, 0, false, false, "Done. 7 file(s) hashed.", "Done. 7 file(s) hashed."},
      {0, 3, 0, 0, 1, 0, true, false, "Stopped. 3 file(s) hashed.", "Stopped. 3 file(s) hashed."},
      {0, 4, 0, 0, 1, 0, false, true, "Calculate stopped by an error.  ** check the failures **",
       "Stopped by an error. 4 file(s) hashed, 1 missing."},
      {1, 3, 0, 0, 0, 3, false, false, "Verify complete.",
       "Good: 0   Bad: 0   Missing: 0   Invalid: 3"},
      {1, 4, 2, 1, 0, 1, false, false, "Verify complete.  ** check the failures **",
       "Good: 2   Bad: 1   Missing: 0   Invalid: 1"},
      {1, 1, 0, 0, 1, 0, true, false, "Verify stopped.  ** check the failures **",
       "Good: 0   Bad: 0   Missing: 1   Invalid: 0"},
      {1, 2, 2, 0, 0, 0, false, true, "Verify stopped by an error.  ** check the failures **",
       "Good: 2   Bad: 0   Missing: 0   Invalid: 0"},
  };
  for (const TCase& C : Cases) {
    THashSummary Summary;
    Summary.Mode = C.Mode == 0 ? TJobMode::Calculate : TJobMode::Verify;
    Summary.Processed = C.Processed;
    Summary.Good = C.Good;
    Summary.Bad = C.Bad;
    Summary.Missing = C.Missing;
    Summary.Invalid = C.Invalid;
    Summary.Stopped = C.Stopped;
    Summary.EndedOnError = C.Error;
    Summary.OutputFile = "/no/such/file.txt";
    Receiver().OnDone(Summary);
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), C.Label);
    EXPECT_EQ(StatusText(), C.Status);
    // A stopped job's bar shows how far it got (here: no report at all); any other is full.
    EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").value(),
              C.Stopped && !C.Error ? 0 : Control<QProgressBar>(*Form, "pbProgress").maximum());
    EXPECT_FALSE(Control<QPushButton>(*Form, "btnExport").isEnabled());  // no rows
    EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
    // Nothing to open: the input is empty and the output file does not exist.
    EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
    if (C.Mode == 0) {
      EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), "/no/such/file.txt");
    }
  }
}

// A verify job that failed ends with the failure note; one whose checksum file held no record
// says that instead.
TEST_F(GuiTest, FailedVerifyShowsWhy) {
  struct TCase {
    bool NoRecords;
    QString Label, Status;
  };
  const TCase Cases[] = {
      {false, "Verify complete.  ** check the failures **",
       "Good: 0   Bad: 0   Missing: 0   Invalid: 0"},
      {true, "Verify complete: no checksum records were found.", "No checksum records were found."},
  };
  for (const TCase& C : Cases) {
    THashSummary Summary;
    Summary.Mode = TJobMode::Verify;
    Summary.Failed = true;
    Summary.NoRecords = C.NoRecords;
    Receiver().OnDone(Summary);
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), C.Label);
    EXPECT_EQ(StatusText(), C.Status);
  }
}

TEST_F(GuiTest, RowsAreColouredByState) {
  struct TCase {
    THashState State;
    QColor Background, Text;
  };
  const TCase Cases[] = {
      {hsOK, QColor(), QColor()},
      {hsGood, QColor(230, 255, 230), Qt::black},
      {hsBad, QColor(255, 208, 208), QColor(128, 0, 0)},
      {hsMissing, QColor(255, 242, 204), Qt::black},
      {hsInvalid, QColor(224, 224, 224), Qt::black},
      {hsError, QColor(255, 176, 176), QColor(128, 0, 0)},
  };
  TResultModel Model;
  for (const TCase& C : Cases) AppendRow(Model, C.State, "H", "F", "T");
  for (int Row = 0; Row < Model.rowCount(); ++Row)
    for (int Column = 0; Column < 3; ++Column) {
      const QModelIndex Index = Model.index(Row, Column);
      EXPECT_EQ(Model.data(Index, Qt::BackgroundRole).value<QColor>(), Cases[Row].Background)
          << Row;
      EXPECT_EQ(Model.data(Index, Qt::ForegroundRole).value<QColor>(), Cases[Row].Text) << Row;
      EXPECT_EQ(Model.data(Index, TResultModel::StateRole).toInt(), Cases[Row].State);
    }
  EXPECT_EQ(Model.headerData(2, Qt::Horizontal).toString(), "File");
}

// Writes over the stack below the caller's frame, where a call it made has just returned.
[[gnu::noinline]] void OverwriteStackBelow(int Seed) {
  volatile char Scratch[16384];
  for (size_t J = 0; J < sizeof Scratch; ++J) Scratch[J] = static_cast<char>(J + Seed);
}

// A hand-over from another thread runs on the window's thread, in order, before the caller goes on,
// and a failure there is raised again in the caller. Between hand-overs the caller writes over
// its stack, so ThreadSanitizer sees any read of the caller's stack that the wait does not order.
TEST(GuiThreadCall, RunsOnTheWindowThreadInOrderAndCarriesFailures) {
  QObject Target;
  constexpr int Count = 200;
  std::vector<int> Seen;
  bool AllOnWindowThread = true;
  std::string Failure;
  std::atomic<bool> Finished{false};
  std::thread Caller([&] {
    for (int I = 0; I < Count; ++I) {
      RunOnGuiThread(&Target, [&, I] {
        AllOnWindowThread = AllOnWindowThread && QThread::currentThread() == Target.thread();
        Seen.push_back(I);
      });
      OverwriteStackBelow(I);
    }
    try {
      RunOnGuiThread(&Target, [] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& E) {
      Failure = E.what();
    }
    Finished.store(true);
  });
  const Clock::time_point Deadline = Clock::now() + std::chrono::seconds(60);
  while (!Finished.load() && Clock::now() < Deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Caller.join();
  ASSERT_EQ(Seen.size(), static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) EXPECT_EQ(Seen[I], I);
  EXPECT_TRUE(AllOnWindowThread);
  EXPECT_EQ(Failure, "handler failed");
}

// Outside a batch each value shows at once. What batches set waits for the one flush queued after
// them, which shows only the last of each value, then the rows; a batch that throws is flushed
// all the same, and a flush shows nothing twice.
TEST(BatchStage, ShowsTheLastOfEachValueOnceTheBatchesHaveRun) {
  QObject Owner;
  std::vector<std::string> Shown;
  TBatchStage Stage(&Owner,
                    {[&](int Value) { Shown.push_back("bar " + std::to_string(Value)); },
                     [&](int32_t Done, int32_t Total, const std::string& Text) {
                       Shown.push_back("progress " + std::to_string(Done) + "/" +
                                       std::to_string(Total) + " " + Text);
                     },
                     [&](const QString& Text) { Shown.push_back("status " + Text.toStdString()); },
                     [&] { Shown.push_back("rows"); }});
  using TShown = std::vector<std::string>;
  Stage.Bar(1);
  Stage.Progress(0, 4, "a");
  Stage.Status(QStringLiteral("s0"));
  Stage.Rows();
  EXPECT_EQ(Shown, (TShown{"bar 1", "progress 0/4 a", "status s0", "rows"}));
  Shown.clear();
  Stage.Run([&] {
    Stage.Status(QStringLiteral("s1"));
    Stage.Progress(1, 4, "b");
    Stage.Bar(2);
    Stage.Rows();
    Stage.Bar(3);
    Stage.Progress(2, 4, "c");
  });
  Stage.Run([&] { Stage.Status(QStringLiteral("s2")); });
  EXPECT_TRUE(Shown.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, (TShown{"bar 3", "progress 2/4 c", "status s2", "rows"}));
  Shown.clear();
  EXPECT_THROW(Stage.Run([&] {
    Stage.Bar(4);
    throw std::runtime_error("handler failed");
  }),
               std::runtime_error);
  Stage.Status(QStringLiteral("s3"));  // out of the batch again: at once
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown, (TShown{"status s3", "bar 4", "rows"}));
  Shown.clear();
  Stage.Flush();
  EXPECT_EQ(Shown, (TShown{"rows"}));
}

}  // namespace
