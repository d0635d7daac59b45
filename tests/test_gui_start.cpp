// Tests of the main window, driven offscreen (gui_test.h): the enable rules and the checks of
// Start: what the controls allow by mode, list and running, the options Start refuses with their
// texts, the one question about an existing output.
#include "gui_test.h"

namespace {

using namespace guitest;

TEST_F(GuiTest, UpdateControlsEnablesByModeListAndRunning) {
  struct TCase {
    int Mode;
    bool List, Output, Running;
    // rgAlgo chkFileList chkRecurse chkOutput edtOutput btnBrowseOutput btnBrowseFolder edtInput
    // btnBrowseFile rgMode
    const char* Enabled;
    const char* Caption;
  };
  const TCase Cases[] = {
      {0, false, false, false, "1111001111", "Fi&le, path or wildcard:"},
      {0, false, true, false, "1111111111", "Fi&le, path or wildcard:"},
      {0, true, true, false, "1101110111", "&List file (one path per line):"},
      {1, true, true, false, "0000000111", "Checksum fi&le to verify:"},
      {1, false, false, false, "0000000111", "Checksum fi&le to verify:"},
      {0, true, true, true, "0000000000", "&List file (one path per line):"},
      {1, false, true, true, "0000000000", "Checksum fi&le to verify:"},
  };
  Control<QCheckBox>(*Form, "chkRecurse").setChecked(true);
  Control<TRadioGroup>(*Form, "rgAlgo").SetItemIndex(2);
  for (const TCase& C : Cases) {
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    Control<QCheckBox>(*Form, "chkFileList").setChecked(C.List);
    Control<QCheckBox>(*Form, "chkOutput").setChecked(C.Output);
    TfrmMainProbe::SetRunning(*Form, C.Running);
    const QWidget* Controls[] = {&Control<TRadioGroup>(*Form, "rgAlgo"),
                                 &Control<QCheckBox>(*Form, "chkFileList"),
                                 &Control<QCheckBox>(*Form, "chkRecurse"),
                                 &Control<QCheckBox>(*Form, "chkOutput"),
                                 &Control<QLineEdit>(*Form, "edtOutput"),
                                 &Control<QPushButton>(*Form, "btnBrowseOutput"),
                                 &Control<QPushButton>(*Form, "btnBrowseFolder"),
                                 &Control<QLineEdit>(*Form, "edtInput"),
                                 &Control<QPushButton>(*Form, "btnBrowseFile"),
                                 &Control<TRadioGroup>(*Form, "rgMode")};
    std::string Got;
    for (const QWidget* Control : Controls) Got += Control->isEnabled() ? '1' : '0';
    EXPECT_EQ(Got, C.Enabled) << "mode " << C.Mode << " list " << C.List << " output " << C.Output
                              << " running " << C.Running;
    EXPECT_EQ(Control<QLabel>(*Form, "lblInput").text(), C.Caption);
    EXPECT_EQ(Control<QPushButton>(*Form, "btnStart").isEnabled(), !C.Running);
    EXPECT_EQ(Control<QPushButton>(*Form, "btnStop").isEnabled(), C.Running);
  }
  // Disabled controls keep their values.
  EXPECT_TRUE(Control<QCheckBox>(*Form, "chkRecurse").isChecked());
  EXPECT_EQ(Control<TRadioGroup>(*Form, "rgAlgo").ItemIndex(), 2);
  TfrmMainProbe::SetRunning(*Form, false);
}

TEST_F(GuiTest, ClickingVerifyRunsUpdateControls) {
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  EXPECT_EQ(Control<QLabel>(*Form, "lblInput").text(), "Checksum fi&le to verify:");
  EXPECT_FALSE(Control<TRadioGroup>(*Form, "rgAlgo").isEnabled());
  Control<TRadioGroup>(*Form, "rgMode").Button(0)->click();
  EXPECT_TRUE(Control<TRadioGroup>(*Form, "rgAlgo").isEnabled());
  // A screen reader's toggle action selects without a click, and counts the same.
  QAccessibleInterface* Verify =
      QAccessible::queryAccessibleInterface(Control<TRadioGroup>(*Form, "rgMode").Button(1));
  ASSERT_TRUE(Verify && Verify->actionInterface());
  Verify->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(Control<QLabel>(*Form, "lblInput").text(), "Checksum fi&le to verify:");
  EXPECT_FALSE(Control<TRadioGroup>(*Form, "rgAlgo").isEnabled());
  // The program's own selection runs nothing.
  Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(0);
  EXPECT_FALSE(Control<TRadioGroup>(*Form, "rgAlgo").isEnabled());
  TfrmMainProbe::UpdateControls(*Form);
}

TEST_F(GuiTest, StartRefusesBadOptionsWithItsTexts) {
  WriteFile(Dir / "exists.txt", "x");
  const std::string Folder = Dir.Path();
  struct TCase {
    int Mode;
    std::string Input;
    bool List, Output;
    std::string OutputText;
    QMessageBox::Icon Icon;
    QString Text;
  };
  const QString Exists = QString::fromStdString(Dir / "exists.txt");
  const std::vector<TCase> Cases = {
      {0, " \t ", false, false, "", QMessageBox::Critical, "Please choose an input file or path."},
      {1, "  " + Folder + " ", false, false, "", QMessageBox::Critical,
       "The checksum file does not exist:\r\n" + QString::fromStdString(Folder)},
      {1, Dir / "none.txt", true, true, "", QMessageBox::Critical,
       "The checksum file does not exist:\r\n" + QString::fromStdString(Dir / "none.txt")},
      {0, Folder, true, true, "", QMessageBox::Critical,
       "The list file does not exist:\r\n" + QString::fromStdString(Folder)},
      {0, Dir / "*", false, true, "   ", QMessageBox::Critical,
       "Please choose an output file, or clear \"Also write results to file\"."},
      {0, Dir / "*", false, true, "/nonexistent/dir/x.txt", QMessageBox::Critical,
       "The folder of the output file does not exist:\r\n/nonexistent/dir/"},
      {0, Dir / "*", false, true, (Dir / "exists.txt") + "/x.txt", QMessageBox::Critical,
       "The folder of the output file does not exist:\r\n" + Exists + "/"},
      {0, Dir / "*", false, true, " " + (Dir / "exists.txt"), QMessageBox::Question,
       "The output file already exists:\r\n" + Exists + "\r\n\r\nOverwrite it?"},
      // Written over, the list the job reads would be lost.
      {0, Dir / "exists.txt", true, true, Dir / "./exists.txt", QMessageBox::Critical,
       "The output file is the list file the job reads:\r\n" +
           QString::fromStdString(Dir / "./exists.txt")},
  };
  Control<TLogView>(*Form, "memoLog").appendPlainText("previous job");
  const QStringList Before = LogLines();
  for (const TCase& C : Cases) {
    Messages.clear();
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    Control<QCheckBox>(*Form, "chkFileList").setChecked(C.List);
    Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
    Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(C.Input));
    Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(C.OutputText));
    Control<QCheckBox>(*Form, "chkOutput").setChecked(C.Output);
    Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(C.OutputText));
    Control<QPushButton>(*Form, "btnStart").setFocus();
    Control<QPushButton>(*Form, "btnStart").click();
    ASSERT_EQ(Messages.size(), 1u) << C.Input;
    EXPECT_EQ(Messages[0].Icon, C.Icon);
    EXPECT_EQ(Messages[0].Text, C.Text);
    EXPECT_FALSE(TfrmMainProbe::Running(*Form));
    EXPECT_EQ(LogLines(), Before);
    EXPECT_EQ(Control<QLabel>(*Form, "lblCurrent").text(), "Idle.");
  }
  // Only the empty input moves the focus to the input edit.
  Control<QPushButton>(*Form, "btnStart").setFocus();
  Start("");
  EXPECT_TRUE(Control<QLineEdit>(*Form, "edtInput").hasFocus());
}

TEST_F(GuiTest, AnExistingOutputIsAskedAboutOnceByTheWindow) {
  EXPECT_TRUE(Control<QFileDialog>(*Form, "dlgSave").testOption(QFileDialog::DontConfirmOverwrite));
  WriteFile(Dir / "a.txt", "a");
  Start(Dir / "a.txt");
  ASSERT_TRUE(WaitIdle());
  WriteFile(Dir / "grid.csv", "old");
  const QString Grid = QString::fromStdString(Dir / "grid.csv");
  const QString Question = "The file already exists:\r\n" + Grid + "\r\n\r\nOverwrite it?";
  DialogAnswer = Grid;
  for (const auto Answer : {QMessageBox::No, QMessageBox::Yes}) {
    Messages.clear();
    Answers = {Answer};
    Control<QPushButton>(*Form, "btnExport").click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Question);
    EXPECT_EQ(Messages[0].Text, Question);
    EXPECT_EQ(ReadFile(Dir / "grid.csv") == "old", Answer == QMessageBox::No);
  }
}

}  // namespace

// A path in one pair of double quotes (as "copy as path" gives it), with blanks around, is the
// path inside them, for the input and the output, in both operations; the default output follows
// the path inside. A quote at one end only, or more quotes, are the path's own.
TEST_F(GuiTest, PathsInDoubleQuotesAreThePathsInsideThem) {
  WriteFile(Dir / "a b.txt", "abc");
  const std::string Sums = Dir / "sums.txt";
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").clear();
  Control<QLineEdit>(*Form, "edtInput")
      .setText(QString::fromStdString(" \"" + (Dir / "a b.txt") + "\" "));
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text().toStdString(), Dir / "checksums.txt");
  struct TCase {
    int Mode;
    std::string Input, Output;
    QString Message;  // the error box, or none when the job runs
    THashState State;
    std::string Written;  // the checksum file a calculate job wrote
  };
  const TCase Cases[] = {
      {0, "\"" + (Dir / "a b.txt") + "\"", "  \"" + Sums + "\"\t", "", hsOK, Sums},
      {1, " \"" + Sums + "\" ", "", "", hsGood, ""},
      {0, "\"" + (Dir / "a *.txt") + "\"", "\"" + (Dir / "all.txt") + "\"", "", hsOK,
       Dir / "all.txt"},
      {1, "\"" + Sums, "", QString::fromStdString("The checksum file does not exist:\r\n\"" + Sums),
       hsOK, ""},
      {1, "\"\"" + Sums + "\"\"", "",
       QString::fromStdString("The checksum file does not exist:\r\n\"\"" + Sums + "\"\""), hsOK,
       ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Input);
    Messages.clear();
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(C.Mode);
    TfrmMainProbe::UpdateControls(*Form);
    Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(C.Output));
    Start(C.Input);
    if (!C.Message.isEmpty()) {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Messages[0].Text, C.Message);
      continue;
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Messages.empty()) << Messages[0].Text.toStdString();
    ASSERT_EQ(Rows().rowCount(), 1);
    EXPECT_EQ(Rows().Row(0).State, C.State);
    EXPECT_EQ(Rows().Row(0).File, Dir / "a b.txt");
    if (!C.Written.empty()) {
      EXPECT_EQ(TfrmMainProbe::OutputFile(*Form), C.Written);
      EXPECT_NE(ReadFile(C.Written).find(Rows().ChecksumLine(0) + "\r\n"), std::string::npos);
    }
  }
}
