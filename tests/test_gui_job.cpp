// Tests of the main window, driven offscreen (gui_test.h): real calculate and verify jobs: rows,
// labels and buttons, the verdicts and the exported grid, the list following its newest row, jobs
// that end on a failure.
#include "gui_test.h"

#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace guitest;

TEST_F(GuiTest, CalculateJobFillsRowsLabelsAndButtons) {
  WriteFile(Dir / "a.txt", "alpha");
  WriteFile(Dir / "b.txt", "beta");
  WriteFile(Dir / "list.txt",
            (Dir / "a.txt") + "\r\n" + (Dir / "gone.txt") + "\r\n\r\n" + (Dir / "b.txt") + "\r\n");
  Control<QCheckBox>(*Form, "chkFileList").setChecked(true);
  Control<QCheckBox>(*Form, "chkRecurse").setChecked(true);
  Control<TRadioGroup>(*Form, "rgAlgo").SetItemIndex(1);
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(Dir / "sums.txt"));
  Control<QLineEdit>(*Form, "edtInput").setText(" " + QString::fromStdString(Dir / "list.txt"));
  Control<QPushButton>(*Form, "btnStart").click();
  EXPECT_TRUE(TfrmMainProbe::Running(*Form));
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnStart").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStop").isEnabled());
  EXPECT_FALSE(Control<QLineEdit>(*Form, "edtInput").isEnabled());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Working...");
  ASSERT_TRUE(WaitIdle());

  ASSERT_EQ(Rows().rowCount(), 3);
  const std::vector<std::tuple<THashState, std::string, std::string>> Expected = {
      {hsOK, HashText(haMD5, Dir / "a.txt"), Dir / "a.txt"},
      {hsMissing, "NOT FOUND", Dir / "gone.txt"},
      {hsOK, HashText(haMD5, Dir / "b.txt"), Dir / "b.txt"},
  };
  for (int I = 0; I < 3; ++I) {
    const TResultRow Row = Rows().Row(I);
    EXPECT_EQ(Row.Text, "MD5");
    EXPECT_EQ(Row.State, std::get<0>(Expected[I]));
    EXPECT_EQ(Row.Hash, std::get<1>(Expected[I]));
    EXPECT_EQ(Row.File, std::get<2>(Expected[I]));
  }
  EXPECT_EQ(Rows().data(Rows().index(1, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(255, 242, 204));
  EXPECT_FALSE(Rows().data(Rows().index(0, 0), Qt::BackgroundRole).isValid());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Done. 3 file(s) hashed, 1 missing.");
  EXPECT_EQ(StatusText(), "Done. 3 file(s) hashed, 1 missing.");
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").maximum(), 1000);
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").value(), 1000);
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnExport").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnStart").isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnStop").isEnabled());
  EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), Dir / "sums.txt");
  EXPECT_TRUE(
      LogLines().contains("Results written to " + QString::fromStdString(Dir / "sums.txt")));
  const std::string Sums = ReadFile(Dir / "sums.txt");
  EXPECT_NE(Sums.find(HashText(haMD5, Dir / "b.txt") + " *" + (Dir / "b.txt") + "\r\n"),
            std::string::npos);

  // The shell actions open the checksum file and its folder; once it is gone, the input's folder,
  // and nothing where that is gone too.
  Control<QPushButton>(*Form, "btnOpenOutput").click();
  Control<QPushButton>(*Form, "btnOpenFolder").click();
  std::filesystem::remove(Dir / "sums.txt");
  Control<QPushButton>(*Form, "btnOpenOutput").click();
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "sub/list.txt"));
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  TfrmMainProbe::btnOpenFolderClick(*Form);
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "list.txt"));
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  Control<QPushButton>(*Form, "btnOpenFolder").click();
  EXPECT_EQ(Opened, QStringList({QString::fromStdString(Dir / "sums.txt"),
                                 QString::fromStdString(Dir.Path() + "/"),
                                 QString::fromStdString(Dir.Path() + "/")}));
  EXPECT_TRUE(Messages.empty());
}

// Takes one checksum file through a verify job, then exports the resulting grid, reads it back and
// tries targets that refuse the export. The later parts rely on the four rows the job leaves
// behind.
TEST_F(GuiTest, VerifyJobShowsVerdictsAndExportsTheGrid) {
  WriteFile(Dir / "good.txt", "good");
  // The quote and the comma in this name are there for the export: each has a meaning in CSV and
  // must survive the round trip.
  WriteFile(Dir / "q\"a,b.txt", "changed");
  const std::string Bad = Dir / "q\"a,b.txt";
  // One record for each verdict, plus a comment line that must give no row. The runs of 32 F and
  // 32 E have the length of an MD5 in hex, so they pass as hashes and lead to BAD and MISSING;
  // NOTAHASH is not hex and is judged invalid although its file exists.
  const std::string Sums = HashText(haMD5, Dir / "good.txt") + " *" + (Dir / "good.txt") + "\r\n" +
                           "; a comment\r\n" + std::string(32, 'F') + " *" + Bad + "\r\n" +
                           std::string(32, 'E') + " *" + (Dir / "missing.txt") + "\r\n" +
                           "NOTAHASH *" + (Dir / "good.txt") + "\r\n";
  WriteFile(Dir / "sums.md5", Sums);
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Start(Dir / "sums.md5");
  ASSERT_TRUE(WaitIdle());

  // The hash column shows the token from the checksum file, not the one computed: the BAD row
  // holds the 32 F, which is not the hash of "changed".
  const std::vector<std::tuple<std::string, THashState, std::string, std::string>> Expected = {
      {"GOOD", hsGood, HashText(haMD5, Dir / "good.txt"), Dir / "good.txt"},
      {"BAD", hsBad, std::string(32, 'F'), Bad},
      {"MISSING", hsMissing, std::string(32, 'E'), Dir / "missing.txt"},
      {"INVALID HASH", hsInvalid, "NOTAHASH", Dir / "good.txt"},
  };
  ASSERT_EQ(Rows().rowCount(), 4);
  for (int I = 0; I < 4; ++I) {
    const TResultRow Row = Rows().Row(I);
    EXPECT_EQ(Row.Text, std::get<0>(Expected[I]));
    EXPECT_EQ(Row.State, std::get<1>(Expected[I]));
    EXPECT_EQ(Row.Hash, std::get<2>(Expected[I]));
    EXPECT_EQ(Row.File, std::get<3>(Expected[I]));
    EXPECT_EQ(Rows().data(Rows().index(I, 2), Qt::BackgroundRole).value<QColor>(),
              StateBackground(Row.State));
  }
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(),
            "Verify complete.  ** check the failures **");
  EXPECT_EQ(StatusText(), "Good: 1   Bad: 1   Missing: 1   Invalid: 1");
  const QStringList Log = LogLines();
  const qsizetype Failed = Log.indexOf("Failed:");
  ASSERT_GE(Failed, 0) << Log.join('\n').toStdString();
  // The log lists the bad and the missing files under their own headings, one indented path a
  // line. Four lines are compared from "Failed:" on, so an extra name under that heading would
  // shift the rest and fail.
  EXPECT_EQ(Log.mid(Failed, 4),
            QStringList({"Failed:", "   " + QString::fromStdString(Bad),
                         "Missing:", "   " + QString::fromStdString(Dir / "missing.txt")}));
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnExport").isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  // A verify job writes no checksum file, so there is no output path and nothing for btnOpenOutput
  // to open; the folder button stays usable.
  EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), "");
  EXPECT_EQ(Control<QProgressBar>(*Form, "pbProgress").value(),
            Control<QProgressBar>(*Form, "pbProgress").maximum());

  // Export: a cancelled dialog changes nothing.
  const QString StatusBefore = StatusText();
  // An empty answer stands for a cancelled dialog.
  DialogAnswer = "";
  TfrmMainProbe::btnExportClick(*Form);
  EXPECT_EQ(StatusText(), StatusBefore);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Title, "Export the grid as CSV");
  EXPECT_EQ(Dialogs[0].Filters, QStringList({"CSV files (*.csv)", "All files (*)"}));
  EXPECT_EQ(Dialogs[0].Suffix, "csv");
  ASSERT_EQ(Dialogs[0].Selected.size(), 1);
  // The proposed name holds the current date and time, so only its shape is checked: eight digits,
  // a hyphen, six digits.
  EXPECT_TRUE(QFileInfo(Dialogs[0].Selected[0])
                  .fileName()
                  .contains(QRegularExpression("^sumbrix_\\d{8}-\\d{6}\\.csv$")));

  // Exported bytes, and the engine's reader gets every token and name back.
  const std::string Csv = Dir / "grid.csv";
  DialogAnswer = QString::fromStdString(Csv);
  Control<QPushButton>(*Form, "btnExport").click();
  EXPECT_EQ(StatusText(), "Grid exported to " + DialogAnswer);
  // Inside a quoted CSV field a quote is doubled, so q"a,b.txt is written as q""a,b.txt. The comma
  // needs no change there, as the field's quotes already cover it.
  const std::string Quoted = Dir / "q\"\"a,b.txt";
  // clang-format off
  EXPECT_EQ(ReadFile(Csv), "Result,Hash,File\r\n"
                           "GOOD," + HashText(haMD5, Dir / "good.txt") + ",\"" + (Dir / "good.txt") + "\"\r\n"
                           "BAD," + std::string(32, 'F') + ",\"" + Quoted + "\"\r\n"
                           "MISSING," + std::string(32, 'E') + ",\"" + (Dir / "missing.txt") + "\"\r\n"
                           "INVALID HASH,NOTAHASH,\"" + (Dir / "good.txt") + "\"\r\n");
  // clang-format on
  const std::vector<std::string> Lines = LoadTextLines(Csv);
  // The header and four rows; the loop below reads line I + 1 for row I.
  ASSERT_EQ(Lines.size(), 5u);
  std::string Token, Name;
  // The header must not pass for a record, or reading an exported grid would add a file called
  // "File".
  EXPECT_FALSE(ParseChecksumLine(Lines[0], Token, Name));
  for (int I = 0; I < 4; ++I) {
    // The parser only splits the line and does not judge the hash, which is why NOTAHASH comes
    // back unchanged as well.
    ASSERT_TRUE(ParseChecksumLine(Lines[I + 1], Token, Name)) << Lines[I + 1];
    EXPECT_EQ(Token, std::get<2>(Expected[I]));
    EXPECT_EQ(Name, std::get<3>(Expected[I]));
  }

  // A file that cannot be written shows the system's message; the status bar keeps its text.
  // Only a regular file is written (a FIFO or a device is refused without blocking), never one
  // that another run holds, and a full disk is reported.
  const QString Status = StatusText();
  ::mkfifo((Dir / "fifo.csv").c_str(), 0644);
  // Held stays open until the test ends, so the file is in use when the export reaches it. The
  // flush puts "kept" on disk first, which lets the last check show that the refused export
  // neither emptied nor overwrote it.
  platform::TWriteFile Held;
  ASSERT_TRUE(Held.Create(Dir / "held.csv"));
  Held.Write("kept", 4);
  Held.Flush();
  std::filesystem::create_directory(Dir / "folder.csv");
  struct Case {
    QString Path;
    QString Reason;
    bool DiskFull;
  };
  for (const auto& C : std::vector<Case>{
           {QString::fromStdString(Dir / "no-folder/grid.csv"), "No such file or directory", false},
           {"/dev/full", "not a regular file", false},
           {QString::fromStdString(Dir / "fifo.csv"), "not a regular file", false},
           {QString::fromStdString(Dir / "folder.csv"), "not a regular file", false},
           {QString::fromStdString(Dir / "held.csv"), "Device or resource busy", false},
           {QString::fromStdString(Dir / "full.csv"), "File too large", true}}) {
    Messages.clear();
    DialogAnswer = C.Path;
    // Asked before the click with the window's own kind of test: a name already present brings the
    // overwrite question and then the error, two messages; a new name brings the error alone.
    const bool Exists = platform::FileExists(C.Path.toStdString());
    if (Exists) Answers = {QMessageBox::Yes};  // the overwrite question comes first
    {
      // The limit on file growth lives only for the click. It is lifted at the end of this block,
      // before the checks and the next case, and is set up only for full.csv.
      std::optional<TNoFileGrowth> Full;
      if (C.DiskFull) Full.emplace();
      Control<QPushButton>(*Form, "btnExport").click();
    }
    ASSERT_EQ(Messages.size(), Exists ? 2u : 1u) << C.Path.toStdString();
    EXPECT_EQ(Messages.back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Messages.back().Text, C.Path + ": " + C.Reason);
    // The text is still the one from the successful export above, since a failed one leaves the
    // status bar alone.
    EXPECT_EQ(StatusText(), Status);
  }
  EXPECT_EQ(ReadFile(Dir / "held.csv"), "kept");
}

// A checksum file without a single record ends with that reason, not the failure note.
TEST_F(GuiTest, VerifyOfAFileWithoutRecordsSaysSo) {
  WriteFile(Dir / "notes.txt", "root:x:0:0:root:/root:/bin/bash\n\nnothing to check here\n");
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Start(Dir / "notes.txt");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(),
            "Verify complete: no checksum records were found.");
  EXPECT_EQ(StatusText(), "No checksum records were found.");
  EXPECT_TRUE(LogLines().contains("WARNING: no checksum records found in " +
                                  QString::fromStdString(Dir / "notes.txt") +
                                  " (forms read: " + QString::fromUtf8(RecordFormsText) + ")"));
}

// The list at the window's size needs no horizontal scroll bar, and after a job of more rows
// than it can show its last row is entirely visible, also when a horizontal scroll bar shows.
TEST_F(GuiTest, ListShowsItsLastRowWithoutAHorizontalScrollBar) {
  QTableView* List = &Control<QTableView>(*Form, "lvResults");
  QCoreApplication::processEvents();
  EXPECT_FALSE(List->horizontalScrollBar()->isVisible());
  const int Columns = List->columnWidth(0) + List->columnWidth(1) + List->columnWidth(2);
  EXPECT_LE(Columns, List->viewport()->width());
  EXPECT_GE(List->columnWidth(2), 440);

  for (int I = 0; I < 300; ++I)
    WriteFile(Dir / ("f" + std::to_string(I) + ".txt"), std::to_string(I));
  // The rectangle is in viewport coordinates and its bottom is the last pixel inside it, hence the
  // strict comparison. In a viewport 200 high, a row 20 high at 180 ends at 199 and passes; at 181
  // it ends at 200 and is cut off.
  auto LastRowVisible = [&] {
    const QRect Last = List->visualRect(Rows().index(Rows().rowCount() - 1, 0));
    return Last.top() >= 0 && Last.bottom() < List->viewport()->height();
  };
  // The wide case must come second: it turns off the stretched last column and does not restore
  // it.
  for (const bool WideHash : {false, true}) {
    SCOPED_TRACE(WideHash ? "with a horizontal scroll bar" : "at the window's size");
    if (WideHash) {
      // Columns that fit the empty list but not beside a vertical scroll bar: the horizontal one
      // appears only once the rows need the vertical one.
      TfrmMainProbe::Results(*Form).Clear();
      // Clearing the rows removes the need for the vertical bar, but the layout follows only as
      // events are processed. The width read below must be that of the viewport without the bar.
      for (int I = 0; I < 10; ++I) QCoreApplication::processEvents();
      // A stretched last column would be fitted to the viewport again and undo the width set next.
      List->horizontalHeader()->setStretchLastSection(false);
      // The three columns together end 4 pixels short of the viewport, so they fit now and stop
      // fitting once a vertical bar takes more than that.
      List->setColumnWidth(
          2, List->viewport()->width() - List->columnWidth(0) - List->columnWidth(1) - 4);
      for (int I = 0; I < 10; ++I) QCoreApplication::processEvents();
      ASSERT_FALSE(List->horizontalScrollBar()->isVisible());
    }
    Start(Dir / "*.txt");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Rows().rowCount(), 300);
    // The last layout pass after the job may still be queued on a slow (sanitized) run; a
    // hidden last row stays hidden however long the window gets.
    WaitFor(
        [&] { return LastRowVisible() && List->horizontalScrollBar()->isVisible() == WideHash; },
        3);
    EXPECT_EQ(List->horizontalScrollBar()->isVisible(), WideHash);
    EXPECT_TRUE(List->verticalScrollBar()->isVisible());
    EXPECT_TRUE(LastRowVisible()) << List->visualRect(Rows().index(299, 0)).bottom() << " in "
                                  << List->viewport()->height();
  }
}

// While rows come in, the list follows its newest row only as long as it shows its end: scrolled
// away from it by the user (wheel, keys, scroll bar), it keeps the rows in view where they are;
// scrolled back to the end, it follows again.
TEST_F(GuiTest, ListFollowsItsNewestRowOnlyWhileItShowsItsEnd) {
  QTableView* List = &Control<QTableView>(*Form, "lvResults");
  QScrollBar* Vertical = List->verticalScrollBar();
  int Added = 0;
  // Feeds rows straight to the receiver, with no worker or files, then lets the view lay them out
  // and scroll. Added keeps counting over all calls, also after the list is cleared: the last
  // batch starts at 300 + 3 * 80 = 540.
  auto AddRows = [&](int Count) {
    for (int I = 0; I < Count; ++I, ++Added)
      Receiver().OnResult(Added, hsOK, "CBC30402712345", "/d/f" + std::to_string(Added), "CRC");
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  };
  auto Wheel = [&](int Notches) {  // positive: up, towards the first row; one event a notch
    const QPoint At = List->viewport()->rect().center();
    for (int I = 0; I < std::abs(Notches); ++I) {
      // An angle of 120 is one notch of a common wheel.
      QWheelEvent Event(At, List->viewport()->mapToGlobal(At), QPoint(),
                        QPoint(0, Notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(List->viewport(), &Event);
    }
  };
  // Checks only the lower edge, as the list is longer than the viewport and its last row can only
  // be out of view below. With no rows the rectangle is invalid and the answer is false.
  auto LastRowShown = [&] {
    const QRect Last = List->visualRect(Rows().index(Rows().rowCount() - 1, 0));
    return Last.isValid() && Last.bottom() < List->viewport()->height();
  };
  struct TCase {
    const char* Away;
    std::function<void()> ScrollAway;
    const char* Back;
    std::function<void()> ScrollBack;
  };
  // Each case leaves the end in view, where the next one starts. The wheel goes back by far more
  // notches than it went up; those past the end have no effect.
  const TCase Cases[] = {
      {"the wheel up", [&] { Wheel(3); }, "the wheel down past the end", [&] { Wheel(-100); }},
      {"Page Up in the list", [&] { QTest::keyClick(List, Qt::Key_PageUp); }, "Ctrl+End",
       [&] { QTest::keyClick(List, Qt::Key_End, Qt::ControlModifier); }},
      {"the scroll bar to the top",
       [&] { Vertical->triggerAction(QAbstractSlider::SliderToMinimum); },
       "the scroll bar to the bottom",
       [&] { Vertical->triggerAction(QAbstractSlider::SliderToMaximum); }},
  };
  AddRows(300);
  ASSERT_GT(Vertical->maximum(), 0);
  EXPECT_EQ(Vertical->value(), Vertical->maximum());
  // Gives the keys a current cell to move from. The wheel case does not move it, so Page Up starts
  // at row 299 although the list has 380 rows by then.
  List->setCurrentIndex(Rows().index(Rows().rowCount() - 1, 0));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Away);
    C.ScrollAway();
    QCoreApplication::processEvents();
    const int Kept = Vertical->value();
    // Had the list not left its end, the checks below would test nothing, so the case stops here.
    ASSERT_LT(Kept, Vertical->maximum());
    const int TopRow = List->rowAt(0);
    // Rows added below raise the maximum but must leave both the bar's value and the top row as
    // they were.
    AddRows(40);
    EXPECT_EQ(Vertical->value(), Kept);
    EXPECT_EQ(List->rowAt(0), TopRow);
    EXPECT_FALSE(LastRowShown());

    C.ScrollBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(Vertical->value(), Vertical->maximum()) << C.Back;
    // The check before this shows that the user's scroll reached the end; only these further rows
    // show that following has resumed.
    AddRows(40);
    EXPECT_EQ(Vertical->value(), Vertical->maximum()) << C.Back;
    EXPECT_TRUE(LastRowShown()) << C.Back;
  }

  // A new job's rows are followed, wherever the user left the list before.
  Vertical->triggerAction(QAbstractSlider::SliderToMinimum);
  TfrmMainProbe::Results(*Form).Clear();
  QCoreApplication::processEvents();
  AddRows(300);
  EXPECT_EQ(Vertical->value(), Vertical->maximum());
  EXPECT_TRUE(LastRowShown());
}

// Puts a file that opens but fails to read between two good ones, for both operations. The job
// ends at the failure, and neither the label nor the counts may suggest that every file was
// handled.
TEST_F(GuiTest, AJobEndedByAnErrorDoesNotLookComplete) {
  if (!std::filesystem::exists("/proc/self/mem"))
    GTEST_SKIP() << "no /proc/self/mem to fail a read";
  WriteFile(Dir / "a.txt", "a");
  WriteFile(Dir / "b.txt", "b");
  WriteFile(Dir / "list.txt", (Dir / "a.txt") + "\n/proc/self/mem\n" + (Dir / "b.txt") + "\n");
  // The middle record borrows the hash of a.txt merely to be well formed; the read fails before
  // there is anything to compare.
  WriteFile(Dir / "sums.txt", HashText(haCRC, Dir / "a.txt") + " *" + (Dir / "a.txt") + "\r\n" +
                                  HashText(haCRC, Dir / "a.txt") + " */proc/self/mem\r\n" +
                                  HashText(haCRC, Dir / "b.txt") + " *" + (Dir / "b.txt") + "\r\n");
  struct TCase {
    int Mode;
    std::string Input;
    QString Label, Status;
  };
  // Only a.txt is counted in both modes. The unreadable file is not reported as bad or missing,
  // but by the label and the log.
  const TCase Cases[] = {
      {0, Dir / "list.txt", "Calculate stopped by an error.  ** check the failures **",
       "Stopped by an error. 1 file(s) hashed."},
      {1, Dir / "sums.txt", "Verify stopped by an error.  ** check the failures **",
       "Good: 1   Bad: 0   Missing: 0   Invalid: 0"},
  };
  for (const TCase& C : Cases) {
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    Control<QCheckBox>(*Form, "chkFileList").setChecked(C.Mode == 0);
    TfrmMainProbe::UpdateControls(*Form);
    Start(C.Input);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), C.Label);
    EXPECT_EQ(StatusText(), C.Status);
    EXPECT_TRUE(LogLines().contains("ERROR: /proc/self/mem: Input/output error"));
    // One row for three names: the failing file gets none, and b.txt after it is never reached.
    EXPECT_EQ(Rows().rowCount(), 1);
  }
}

TEST_F(GuiTest, AChecksumFileThatCannotBeCreatedIsNamedWithTheReason) {
  WriteFile(Dir / "a.txt", "a");
  std::filesystem::create_directory(Dir / "folder.txt");
  struct TCase {
    std::string Output;
    std::string Reason;
  };
  const TCase Cases[] = {
      {Dir / "folder.txt", "not a regular file"},
      // A folder Start finds there, where no file can be made.
      {"/proc/sums.txt", "No such file or directory"},
  };
  for (const TCase& C : Cases) {
    Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
    Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(C.Output));
    Start(Dir / "a.txt");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(LogLines().contains(QString::fromStdString(
        "WARNING: could not open output file: " + C.Output + ": " + C.Reason)));
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(),
              "Done. 1 file(s) hashed. The checksum file was not written.");
    EXPECT_EQ(StatusText(), Control<QLabel>(*Form, "lblCurrent").text());
    EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  }
  // Without an output file asked for, nothing is said about one.
  Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
  Start(Dir / "a.txt");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Done. 1 file(s) hashed.");
}

}  // namespace

// The window program ignores the file-size limit's signal from its start, also when the shell
// that starts it left the signal at its default action: a write past the limit then fails the
// job with "File too large" (WorkerFailure.FileSizeLimitFailsTheJobAndKeepsWholeRecords) instead
// of ending the program with its checksum file cut inside a record.
TEST(GuiProgram, IgnoresTheFileSizeLimitSignalFromItsStart) {
  int Exec[2];  // closed by the exec: the image is the program's from then on
  ASSERT_EQ(::pipe2(Exec, O_CLOEXEC), 0);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(SUMBRIX_GUI_EXE, SUMBRIX_GUI_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(Pid, 0);
  ::close(Exec[1]);
  char Byte;
  while (::read(Exec[0], &Byte, 1) > 0) {
  }
  ::close(Exec[0]);
  // SigIgn in the process's status is the mask of ignored signals, in hexadecimal.
  const auto Ignored = [&] {
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(Status, Line);)
      if (Line.rfind("SigIgn:", 0) == 0)
        return (std::stoull(Line.substr(7), nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
    return false;
  };
  bool Seen = false;
  for (int Wait = 0; Wait < 1000 && !(Seen = Ignored()); ++Wait) ::usleep(10 * 1000);
  ::kill(Pid, SIGKILL);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  EXPECT_TRUE(Seen);
}
