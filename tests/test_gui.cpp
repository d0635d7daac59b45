// Tests of the desktop program's main window, driven offscreen: layout, enable rules, the checks
// of Start, default names, real calculate and verify jobs, stop and close during a job, CSV export,
// rows copied as checksum lines and the shell actions, keyboard use, what a screen reader gets, and
// the window's fit on small screens. Message boxes, file dialogs and the desktop handler go through the window's seams, so
// nothing blocks and every text is checked exactly.
//
// The offscreen screen is SUMBRIX_TEST_SCREEN ("WIDTHxHEIGHT", 1920x1200 when unset); ctest also
// runs the geometry cases on small screens.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine_support.h"
#include "gui_fixture.h"
#include "hashrun.h"
#include "logview.h"
#include "resultmodel.h"
#include "test_support.h"
#include "ucontrols.h"
#include "umain.h"

// Readable failure messages for texts.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

using testsupport::HashText;
using testsupport::ReadFile;
using testsupport::TNoFileGrowth;
using testsupport::TTempDir;
using testsupport::WriteFile;

using GuiTest = TGuiFixture<TTempDir>;

// ---- the window at rest ----

TEST_F(GuiTest, WindowHasItsCaptionSizesAndPlaces) {
  EXPECT_EQ(Form->windowTitle(), "Sumbrix GUI v3.0 - KELM Checksum Calculator");
  EXPECT_EQ(Form->size(), QSize(1010, 700));
  EXPECT_EQ(Form->minimumSize(), Form->DesignMinimum());

  const std::vector<std::pair<QWidget*, QRect>> Places = {
      {Form->rgMode, {12, 8, 200, 48}},
      {Form->rgAlgo, {224, 8, 340, 48}},
      {Form->btnStart, {884, 8, 114, 46}},
      {Form->btnStop, {884, 58, 114, 40}},
      {Form->btnBrowseFile, {766, 65, 106, 25}},
      {Form->chkRecurse, {150, 98, 168, 19}},
      {Form->chkFileList, {330, 98, 210, 19}},
      {Form->btnBrowseFolder, {560, 95, 130, 25}},
      {Form->chkOutput, {12, 130, 176, 19}},
      {Form->edtOutput, {200, 126, 560, 23}},
      {Form->btnBrowseOutput, {766, 125, 106, 25}},
      {Form->pbProgress, {320, 10, 260, 18}},
      {Form->btnExport, {636, 6, 110, 28}},
      {Form->btnOpenOutput, {752, 6, 122, 28}},
      {Form->btnOpenFolder, {880, 6, 118, 28}},
  };
  for (const auto& [Control, Place] : Places)
    EXPECT_EQ(Control->geometry(), Place) << Control->metaObject()->className();
  EXPECT_EQ(Form->lblInput->pos(), QPoint(12, 70));
  EXPECT_EQ(Form->lblCurrent->geometry(), QRect(12, 0, 300, 40));  // left of the bar, text centred
  EXPECT_EQ(Form->lblHint->pos(), QPoint(12, 158));
  EXPECT_EQ(Form->edtInput->geometry().right(), 759);  // its left edge may move for a wide caption
  EXPECT_EQ(Form->pnlTop->geometry(), QRect(0, 0, 1010, 180));
  EXPECT_EQ(Form->pnlBottom->height(), 40);
  EXPECT_EQ(Form->memoLog->height(), 110);
  EXPECT_EQ(Form->splitLog->handleWidth(), 5);
  EXPECT_EQ(Form->statusBar->geometry().bottom(), 699);
  EXPECT_EQ(Form->pnlBottom->geometry().bottom() + 1, Form->statusBar->y());
  EXPECT_GE(Form->lvResults->columnWidth(0), 90);  // widened just enough for "INVALID HASH"
  EXPECT_EQ(Form->lvResults->columnWidth(1), 440);
  // The File column (designed 470) takes the rest, so the columns fit without a scroll bar.
  EXPECT_EQ(Form->lvResults->columnWidth(0) + 440 + Form->lvResults->columnWidth(2),
            Form->lvResults->viewport()->width());

  // Right-anchored buttons keep their distance to the right edge; the log keeps its height.
  Form->resize(1200, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->btnStart->geometry(), QRect(1200 - 126, 8, 114, 46));
  EXPECT_EQ(Form->btnStop->geometry(), QRect(1200 - 126, 58, 114, 40));
  EXPECT_EQ(Form->btnExport->x(), 1200 - 264 - 110);
  EXPECT_EQ(Form->btnOpenOutput->x(), 1200 - 136 - 122);
  EXPECT_EQ(Form->btnOpenFolder->x(), 1200 - 12 - 118);
  EXPECT_EQ(Form->btnBrowseFile->x(), 766);
  EXPECT_EQ(Form->memoLog->height(), 110);
}

TEST(GuiIcon, ComesFromTheBuiltInPngsAtEverySize) {
  const QIcon Icon = ProgramIcon();
  for (const int Size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(Icon.availableSizes().contains(QSize(Size, Size))) << Size;
    const QImage Image = Icon.pixmap(QSize(Size, Size)).toImage();
    ASSERT_EQ(Image.size(), QSize(Size, Size)) << Size;
    EXPECT_EQ(qAlpha(Image.pixel(0, 0)), 0) << Size;                // a transparent corner
    EXPECT_GT(qAlpha(Image.pixel(Size / 2, Size / 2)), 0) << Size;  // a drawn middle
  }
}

TEST_F(GuiTest, TextsFitTheirControls) {
  for (QWidget* Control : std::initializer_list<QWidget*>{
           Form->chkRecurse, Form->chkFileList, Form->chkOutput, Form->btnBrowseFile,
           Form->btnBrowseFolder, Form->btnExport, Form->btnOpenOutput, Form->btnOpenFolder})
    EXPECT_LE(Control->sizeHint().width(), Control->width())
        << static_cast<QAbstractButton*>(Control)->text().toStdString();
  for (int Mode : {0, 1})
    for (bool List : {false, true}) {
      Form->rgMode->SetItemIndex(Mode);
      Form->chkFileList->setChecked(List);
      Form->UpdateControls();
      EXPECT_LT(Form->lblInput->geometry().right(), Form->edtInput->x())
          << Form->lblInput->text().toStdString();
    }
  EXPECT_LE(Form->lblHint->fontMetrics().horizontalAdvance(Form->lblHint->text()),
            Form->lblHint->width());
  EXPECT_LE(Form->lblHint->geometry().right(), 1010 - 12);
  // At the minimum width the hint wraps, and its lines fit the label.
  Form->resize(Form->DesignMinimum());
  QCoreApplication::processEvents();
  ASSERT_TRUE(Form->lblHint->wordWrap());
  EXPECT_LE(Form->lblHint->heightForWidth(Form->lblHint->width()), Form->lblHint->height());
  EXPECT_LE(Form->lblHint->geometry().right(), Form->pnlTop->width() - 12);
  EXPECT_LE(Form->lvResults->fontMetrics().horizontalAdvance("INVALID HASH") + 8,
            Form->lvResults->columnWidth(0));
}

TEST_F(GuiTest, StartsIdleWithItsTextsAndFocusOrder) {
  EXPECT_EQ(LogLines(), QStringList({"KELM Checksum Calculator v3.0",
                                     "Ready. Pick an operation, choose input and press Start."}));
  EXPECT_EQ(Form->lblCurrent->text(), "Idle.");
  EXPECT_EQ(Form->StatusText(), "Ready.");
  EXPECT_EQ(Form->rgMode->ItemIndex(), 0);
  EXPECT_EQ(Form->rgAlgo->ItemIndex(), 0);
  EXPECT_EQ(Form->pbProgress->maximum(), 100);
  EXPECT_TRUE(Form->btnStart->isEnabled());
  for (QWidget* Off :
       std::initializer_list<QWidget*>{Form->btnStop, Form->btnExport, Form->btnOpenOutput,
                                       Form->btnOpenFolder, Form->edtOutput, Form->btnBrowseOutput})
    EXPECT_FALSE(Off->isEnabled());

  const std::vector<QWidget*> Order = {
      Form->rgMode->Button(0), Form->rgMode->Button(1), Form->rgAlgo->Button(0),
      Form->rgAlgo->Button(1), Form->rgAlgo->Button(2), Form->edtInput,
      Form->btnBrowseFile,     Form->btnBrowseFolder,   Form->chkRecurse,
      Form->chkFileList,       Form->chkOutput,         Form->edtOutput,
      Form->btnBrowseOutput,   Form->btnStart,          Form->btnStop,
      Form->lvResults,         Form->memoLog,           Form->btnExport,
      Form->btnOpenOutput,     Form->btnOpenFolder};
  QWidget* W = Order.front();
  for (size_t I = 1; I < Order.size(); ++I) {
    do W = W->nextInFocusChain();
    while (std::find(Order.begin(), Order.end(), W) == Order.end());
    EXPECT_EQ(W, Order[I]) << "after position " << I - 1;
  }
}

// ---- enable rules ----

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
      {0, false, false, false, "1111001111", "File, path or wildcard:"},
      {0, false, true, false, "1111111111", "File, path or wildcard:"},
      {0, true, true, false, "1101110111", "List file (one path per line):"},
      {1, true, true, false, "0000000111", "Checksum file to verify:"},
      {1, false, false, false, "0000000111", "Checksum file to verify:"},
      {0, true, true, true, "0000000000", "List file (one path per line):"},
      {1, false, true, true, "0000000000", "Checksum file to verify:"},
  };
  Form->chkRecurse->setChecked(true);
  Form->rgAlgo->SetItemIndex(2);
  for (const TCase& C : Cases) {
    Form->rgMode->SetItemIndex(C.Mode);
    Form->chkFileList->setChecked(C.List);
    Form->chkOutput->setChecked(C.Output);
    Form->SetRunning(C.Running);
    const QWidget* Controls[] = {Form->rgAlgo,          Form->chkFileList, Form->chkRecurse,
                                 Form->chkOutput,       Form->edtOutput,   Form->btnBrowseOutput,
                                 Form->btnBrowseFolder, Form->edtInput,    Form->btnBrowseFile,
                                 Form->rgMode};
    std::string Got;
    for (const QWidget* Control : Controls) Got += Control->isEnabled() ? '1' : '0';
    EXPECT_EQ(Got, C.Enabled) << "mode " << C.Mode << " list " << C.List << " output " << C.Output
                              << " running " << C.Running;
    EXPECT_EQ(Form->lblInput->text(), C.Caption);
    EXPECT_EQ(Form->btnStart->isEnabled(), !C.Running);
    EXPECT_EQ(Form->btnStop->isEnabled(), C.Running);
  }
  // Disabled controls keep their values.
  EXPECT_TRUE(Form->chkRecurse->isChecked());
  EXPECT_EQ(Form->rgAlgo->ItemIndex(), 2);
  Form->SetRunning(false);
}

TEST_F(GuiTest, ClickingVerifyRunsUpdateControls) {
  Form->rgMode->Button(1)->click();
  EXPECT_EQ(Form->lblInput->text(), "Checksum file to verify:");
  EXPECT_FALSE(Form->rgAlgo->isEnabled());
  Form->rgMode->Button(0)->click();
  EXPECT_TRUE(Form->rgAlgo->isEnabled());
  // A screen reader's toggle action selects without a click, and counts the same.
  QAccessibleInterface* Verify = QAccessible::queryAccessibleInterface(Form->rgMode->Button(1));
  ASSERT_TRUE(Verify && Verify->actionInterface());
  Verify->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(Form->lblInput->text(), "Checksum file to verify:");
  EXPECT_FALSE(Form->rgAlgo->isEnabled());
  Form->rgMode->SetItemIndex(0);  // the program's own selection runs nothing
  EXPECT_FALSE(Form->rgAlgo->isEnabled());
  Form->UpdateControls();
}

// ---- the checks of Start ----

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
      {0, Dir / "*", false, true, " " + (Dir / "exists.txt"), QMessageBox::Question,
       "The output file already exists:\r\n" + Exists + "\r\n\r\nOverwrite it?"},
  };
  Form->memoLog->appendPlainText("previous job");
  const QStringList Before = LogLines();
  for (const TCase& C : Cases) {
    Messages.clear();
    Form->rgMode->SetItemIndex(C.Mode);
    Form->chkFileList->setChecked(C.List);
    Form->chkOutput->setChecked(false);
    Form->edtInput->setText(QString::fromStdString(C.Input));
    Form->edtOutput->setText(QString::fromStdString(C.OutputText));
    Form->chkOutput->setChecked(C.Output);
    Form->edtOutput->setText(QString::fromStdString(C.OutputText));
    Form->btnStart->setFocus();
    Form->btnStart->click();
    ASSERT_EQ(Messages.size(), 1u) << C.Input;
    EXPECT_EQ(Messages[0].Icon, C.Icon);
    EXPECT_EQ(Messages[0].Text, C.Text);
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(LogLines(), Before);
    EXPECT_EQ(Form->lblCurrent->text(), "Idle.");
  }
  // Only the empty input moves the focus to the input edit.
  Form->btnStart->setFocus();
  Start("");
  EXPECT_TRUE(Form->edtInput->hasFocus());
}

// ---- names the window fills in ----

TEST_F(GuiTest, DefaultOutputNameFollowsTheInputUntilTheUserEditsIt) {
  const QString Current = QDir::currentPath() + "/checksums.txt";
  const QString InDir = QString::fromStdString(Dir / "checksums.txt");
  std::filesystem::create_directory(Dir / "sub");
  // Each step: what happens, then the output field.
  struct TStep {
    const char* What;
    std::function<void()> Do;
    QString Output;
  };
  const std::vector<TStep> Steps = {
      {"box ticked before any input", [&] { Form->chkOutput->setChecked(true); }, Current},
      {"an input in a folder",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "disk.iso")); }, InDir},
      {"an input in another folder",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "sub/*")); },
       QString::fromStdString(Dir / "sub/checksums.txt")},
      {"an input without a folder", [&] { Form->edtInput->setText("disk.iso"); }, Current},
      {"a folder that does not exist",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "no-such-folder/disk.iso")); },
       Current},
      {"a dropped or browsed input",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "*")); }, InDir},
      {"the user types a name", [&] { QTest::keyClicks(Form->edtOutput, "X"); }, InDir + "X"},
      {"the input changes", [&] { Form->edtInput->setText(QString::fromStdString(Dir / "sub/a")); },
       InDir + "X"},
      {"the box is cleared and ticked again",
       [&] {
         Form->chkOutput->setChecked(false);
         Form->chkOutput->setChecked(true);
       },
       InDir + "X"},
      {"the user empties the field",
       [&] {
         Form->edtOutput->selectAll();
         QTest::keyClick(Form->edtOutput, Qt::Key_Delete);
       },
       ""},
      {"the input changes again",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "a")); }, InDir},
      {"a name chosen with the browse button",
       [&] {
         DialogAnswer = QString::fromStdString(Dir / "sub/mine.txt");
         Form->btnBrowseOutput->click();
       },
       QString::fromStdString(Dir / "sub/mine.txt")},
      {"the input changes once more",
       [&] { Form->edtInput->setText(QString::fromStdString(Dir / "sub/b")); },
       QString::fromStdString(Dir / "sub/mine.txt")},
  };
  for (const TStep& Step : Steps) {
    Step.Do();
    EXPECT_EQ(Form->edtOutput->text(), Step.Output) << Step.What;
  }

  EXPECT_EQ(DefaultExportName(QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9))),
            "sumbrix_20260203-140509.csv");
}

TEST_F(GuiTest, BrowseButtonsPrepareTheirDialogsAndFillTheEdits) {
  Form->edtInput->setText(QString::fromStdString(Dir / "a.bin"));
  Form->chkOutput->setChecked(true);
  Form->edtOutput->clear();

  DialogAnswer = QString::fromStdString(Dir.Path());
  Form->btnBrowseFolder->click();
  EXPECT_EQ(Form->edtInput->text(), QString::fromStdString(Dir / "*"));
  EXPECT_EQ(Form->edtOutput->text(), QString::fromStdString(Dir / "checksums.txt"));
  DialogAnswer = "/";
  Form->btnBrowseFolder->click();
  EXPECT_EQ(Form->edtInput->text(), "/*");

  DialogAnswer = QString::fromStdString(Dir / "list.txt");
  Form->edtInput->setText(QString::fromStdString(Dir / "x"));
  Form->btnBrowseFile->click();
  EXPECT_EQ(Form->edtInput->text(), DialogAnswer);

  Form->edtOutput->clear();
  DialogAnswer = "";
  Form->btnBrowseOutput->click();
  EXPECT_EQ(Form->edtOutput->text(), "");

  ASSERT_EQ(Dialogs.size(), 4u);
  EXPECT_EQ(Dialogs[2].Title, "Select a file");
  EXPECT_EQ(Dialogs[2].Folder, QString::fromStdString(Dir.Path()));
  EXPECT_EQ(Dialogs[3].Title, "Write results to");
  EXPECT_EQ(Dialogs[3].Filters, QStringList({"Text / checksum files (*.txt)", "All files (*)"}));
  EXPECT_EQ(Dialogs[3].Suffix, "txt");
  ASSERT_EQ(Dialogs[3].Selected.size(), 1);
  EXPECT_TRUE(Dialogs[3].Selected[0].endsWith("/checksums.txt"));
}

// Sets an environment variable for the life of the object, then restores its old value.
class TEnvironmentSetting {
public:
  TEnvironmentSetting(const char* Name, const std::string& Value)
      : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
    qputenv(Name, QByteArray::fromStdString(Value));
  }
  ~TEnvironmentSetting() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

// The file dialogs and Export open in the folder of the input or of the checksum file a calculate
// job writes, where it exists; else in the user's documents (the home folder when there is no such
// folder), never in the working folder or whichever folder a dialog showed last.
TEST_F(GuiTest, FileDialogsStartInTheInputsOrOutputsFolderElseTheDocuments) {
  for (const char* Folder : {"home/Documents", "config", "in", "out"})
    std::filesystem::create_directories(Dir / Folder);
  const TEnvironmentSetting Home("HOME", Dir / "home");
  const TEnvironmentSetting Config("XDG_CONFIG_HOME", Dir / "config");
  const auto FolderOf = [&](const std::function<void()>& Open) {
    Dialogs.clear();
    Open();
    return Dialogs.size() == 1 ? Dialogs[0].Folder.toStdString() : std::string("no dialog");
  };
  const std::function<void()> BrowseFile = [&] { Form->btnBrowseFile->click(); };
  const std::function<void()> BrowseFolder = [&] { Form->btnBrowseFolder->click(); };
  const std::function<void()> BrowseOutput = [&] { Form->btnBrowseOutput->click(); };
  const std::function<void()> Export = [&] { Form->btnExportClick(); };
  DialogAnswer = "";

  // Nothing typed: the documents folder.
  Form->edtInput->clear();
  Form->chkOutput->setChecked(false);
  for (const auto& Open : {BrowseFile, BrowseFolder, Export})
    EXPECT_EQ(FolderOf(Open), Dir / "home/Documents");

  // The input's folder for the input's dialogs, the checksum file's for the output and Export.
  Form->edtInput->setText(QString::fromStdString(Dir / "in/a.bin"));
  Form->chkOutput->setChecked(true);
  Form->edtOutput->setText(QString::fromStdString(Dir / "out/sums.txt"));
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "in");
  EXPECT_EQ(FolderOf(BrowseFolder), Dir / "in");
  EXPECT_EQ(FolderOf(BrowseOutput), Dir / "out");
  EXPECT_EQ(FolderOf(Export), Dir / "out");

  // An input whose folder is gone gives way to the output's; a verify job writes no output.
  Form->edtInput->setText(QString::fromStdString(Dir / "gone/a.bin"));
  Form->edtOutput->setText(QString::fromStdString(Dir / "out/sums.txt"));
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "out");
  Form->rgMode->Button(1)->click();
  Form->edtInput->setText(QString::fromStdString(Dir / "in/sums.txt"));
  EXPECT_EQ(FolderOf(Export), Dir / "in");
  Form->edtInput->setText("sums.txt");
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "home/Documents");

  // No documents folder: the home folder.
  std::filesystem::remove(Dir / "home/Documents");
  EXPECT_EQ(FolderOf(Export), Dir / "home");
}

TEST_F(GuiTest, DroppedFileOrFolderFillsTheInputOnly) {
  WriteFile(Dir / "f.txt", "x");
  Form->chkOutput->setChecked(true);
  Form->edtOutput->clear();
  for (const auto& [Dropped, Expected] : std::vector<std::pair<std::string, std::string>>{
           {Dir.Path(), Dir / "*"}, {Dir / "f.txt", Dir / "f.txt"}}) {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dropped))});
    QDragEnterEvent Enter(QPoint(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Drop);
    EXPECT_EQ(Form->edtInput->text().toStdString(), Expected);
  }
  EXPECT_EQ(Form->edtOutput->text().toStdString(), Dir / "checksums.txt");
  EXPECT_FALSE(Form->Running());
}

// ---- receivers ----

TEST_F(GuiTest, RunProgressLimitsDoneAndFormatsTheLabel) {
  struct TCase {
    int Done, Total;
    std::string Text;
    QString Label;
    int Position, Maximum;
  };
  const TCase Cases[] = {
      {4, 10, "setup.exe", "4 / 10  -  setup.exe", 4, 10},
      {5, 10, "", "5 / 10", 5, 10},
      {12, 10, "", "10 / 10", 10, 10},
      {0, 0, "", "0 / 0", 10, 10},
      {3, 0, "big.iso  42%", "3 / 0  -  big.iso  42%", 10, 10},
  };
  for (const TCase& C : Cases) {
    Receiver().OnRunProgress(C.Done, C.Total, C.Text);
    EXPECT_EQ(Form->lblCurrent->text(), C.Label);
    EXPECT_EQ(Form->pbProgress->value(), C.Position);
    EXPECT_EQ(Form->pbProgress->maximum(), C.Maximum);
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
    EXPECT_EQ(Form->lblCurrent->text(), C.Label);
    EXPECT_EQ(Form->StatusText(), C.Status);
    EXPECT_EQ(Form->pbProgress->value(), Form->pbProgress->maximum());
    EXPECT_FALSE(Form->btnExport->isEnabled());  // no rows
    EXPECT_FALSE(Form->btnOpenOutput->isEnabled());
    EXPECT_TRUE(Form->btnOpenFolder->isEnabled());
    if (C.Mode == 0) {
      EXPECT_EQ(Form->OutputFile(), "/no/such/file.txt");
    }
  }
}

// A verify job that failed (its checksum file held no record) ends with the failure note.
TEST_F(GuiTest, FailedVerifyShowsTheFailureNote) {
  THashSummary Summary;
  Summary.Mode = TJobMode::Verify;
  Summary.Failed = true;
  Receiver().OnDone(Summary);
  EXPECT_EQ(Form->lblCurrent->text(), "Verify complete.  ** check the failures **");
  EXPECT_EQ(Form->StatusText(), "Good: 0   Bad: 0   Missing: 0   Invalid: 0");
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

// The row store gives back every row it was given, through Row and through the model's roles:
// texts of any length (a file name longer than a block of the store), names outside ASCII, empty
// cells, and more distinct result texts than it keeps in its table. Staged rows stay out of the
// list until they are shown, all in one insertion.
TEST(ResultModel, KeepsEveryRowThroughItsRoles) {
  struct TCase {
    THashState State;
    std::string Hash, File, Text;
  };
  std::vector<TCase> Cases = {
      {hsOK, "CBC30402712739", "/data/a.txt", "CRC"},
      {hsMissing, "NOT FOUND", "/data/Grüße \"q\",x.txt", "CRC"},
      {hsError, "ERROR", "", "CRC"},
      {hsOK, "", "/data/stopped.iso", "SHA-512"},
      {hsGood, std::string(128, 'a'), "/d/" + std::string(3 << 20, 'n'), "GOOD"},
      {hsBad, std::string(32, 'F'), "/d/b", "BAD"},
      {hsInvalid, "12345", "/d/i", "INVALID HASH"},
  };
  for (int I = 0; I < 300; ++I)
    Cases.push_back({static_cast<THashState>(I % 6), "H" + std::to_string(I),
                     "/f/" + std::to_string(I), "T" + std::to_string(I)});

  TResultModel Model;
  std::vector<std::pair<int, int>> Inserted;
  QObject::connect(&Model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int First, int Last) {
                     Inserted.push_back({First, Last});
                   });
  AppendRow(Model, Cases[0].State, Cases[0].Hash, Cases[0].File, Cases[0].Text);
  for (size_t I = 1; I < Cases.size(); ++I)
    Model.Stage(Cases[I].State, Cases[I].Hash, Cases[I].File, Cases[I].Text);
  EXPECT_EQ(Model.rowCount(), 1);
  EXPECT_TRUE(Model.HasStaged());
  EXPECT_FALSE(Model.data(Model.index(1, 0)).isValid());
  Model.ShowStaged();
  EXPECT_FALSE(Model.HasStaged());
  const int Count = static_cast<int>(Cases.size());
  EXPECT_EQ(Inserted, (std::vector<std::pair<int, int>>{{0, 0}, {1, Count - 1}}));
  ASSERT_EQ(Model.rowCount(), Count);
  EXPECT_EQ(Model.columnCount(), 3);

  auto Q = [](const std::string& Text) { return QString::fromStdString(Text); };
  for (int Row = 0; Row < Count; ++Row) {
    const TCase& C = Cases[static_cast<size_t>(Row)];
    SCOPED_TRACE(Row);
    const TResultRow Stored = Model.Row(Row);
    EXPECT_EQ(Stored.State, C.State);
    EXPECT_EQ(Stored.Hash, C.Hash);
    EXPECT_EQ(Stored.File, C.File);
    EXPECT_EQ(Stored.Text, C.Text);
    const std::string* Cells[] = {&C.Text, &C.Hash, &C.File};
    for (int Column = 0; Column < 3; ++Column) {
      const QModelIndex Index = Model.index(Row, Column);
      EXPECT_EQ(Model.data(Index, Qt::DisplayRole).toString(), Q(*Cells[Column]));
      EXPECT_EQ(Model.data(Index, Qt::ToolTipRole),
                Column == 0 ? QVariant() : QVariant(Q(*Cells[Column])));
      EXPECT_EQ(Model.data(Index, Qt::BackgroundRole).value<QColor>(), StateBackground(C.State));
      EXPECT_EQ(Model.data(Index, Qt::ForegroundRole).value<QColor>(), StateTextColor(C.State));
      EXPECT_EQ(Model.data(Index, TResultModel::StateRole).toInt(), C.State);
    }
  }
  Model.Clear();
  EXPECT_EQ(Model.rowCount(), 0);
  AppendRow(Model, hsGood, "h", "f", "GOOD");
  EXPECT_EQ(Model.Row(0).Text, "GOOD");
  EXPECT_EQ(Model.Row(0).File, "f");
}

// Verify rows refer to their lines of the checksum file: each shows its record's token and name
// and its verdict's word, beside rows given as texts, in every form of line (one that does not
// fit the compact row is kept as texts); Clear lets go of the lines.
TEST(ResultModel, RecordRowsReadTheirLinesOfTheChecksumFile) {
  auto Lines = std::make_shared<const TTextLines>(
      "; a comment\r\n"
      "CBC30402712345 */d/Gr\xC3\xBC\xC3\x9F"
      "e.txt\r\n"
      "GOOD," +
      std::string(32, 'F') +
      ",\"/d/q\"\"a,b.txt\"\r\n"
      "  NOTAHASH  *  /d/i  \r\n" +
      std::string(16, ' ') + "ABC *" + std::string(16, ' ') + "/d/far\r\n" + std::string(300, 'a') +
      " */d/long\r\n");
  TResultModel Model;
  Model.SetLines(Lines);
  AppendRow(Model, hsOK, "H", "/f", "CRC");
  Model.StageRecord(hsMissing, 1);
  Model.StageRecord(hsBad, 2);
  Model.StageRecord(hsInvalid, 3);
  Model.StageRecord(hsInvalid, 4);
  Model.StageRecord(hsBad, 5);
  Model.ShowStaged();
  ASSERT_EQ(Model.rowCount(), 6);
  const std::vector<std::tuple<THashState, std::string, std::string, std::string>> Expected = {
      {hsOK, "CRC", "H", "/f"},
      {hsMissing, "MISSING", "CBC30402712345",
       "/d/Gr\xC3\xBC\xC3\x9F"
       "e.txt"},
      {hsBad, "BAD", std::string(32, 'F'), "/d/q\"a,b.txt"},
      {hsInvalid, "INVALID HASH", "NOTAHASH", "/d/i"},
      {hsInvalid, "INVALID HASH", "ABC", "/d/far"},
      {hsBad, "BAD", std::string(300, 'a'), "/d/long"},
  };
  for (int Row = 0; Row < 6; ++Row) {
    const auto& [State, Text, Hash, File] = Expected[static_cast<size_t>(Row)];
    const TResultRow Stored = Model.Row(Row);
    EXPECT_EQ(Stored.State, State);
    EXPECT_EQ(Stored.Text, Text);
    EXPECT_EQ(Stored.Hash, Hash);
    EXPECT_EQ(Stored.File, File);
    EXPECT_EQ(Model.data(Model.index(Row, 2)).toString(), QString::fromStdString(File));
    EXPECT_EQ(Model.data(Model.index(Row, 0), Qt::BackgroundRole).value<QColor>(),
              StateBackground(State));
  }
  EXPECT_EQ(GridCsv(Model).toStdString(),
            "Result,Hash,File\r\nCRC,H,\"/f\"\r\n"
            "MISSING,CBC30402712345,\"/d/Gr\xC3\xBC\xC3\x9F"
            "e.txt\"\r\n"
            "BAD," +
                std::string(32, 'F') +
                ",\"/d/q\"\"a,b.txt\"\r\n"
                "INVALID HASH,NOTAHASH,\"/d/i\"\r\n"
                "INVALID HASH,ABC,\"/d/far\"\r\n"
                "BAD," +
                std::string(300, 'a') + ",\"/d/long\"\r\n");
  EXPECT_EQ(Lines.use_count(), 2);
  Model.Clear();
  EXPECT_EQ(Lines.use_count(), 1);
  EXPECT_EQ(Model.rowCount(), 0);
}

// Copy (Ctrl+C in the list, or its context menu) puts the selected rows on the clipboard as lines
// of a checksum file, in list order, each with CR LF: a calculate row as the console writes its
// record (NOT FOUND and ERROR in the token's place), a verify row as its record was, whatever the
// form of its line. The engine's reader gets every token and name back.
TEST_F(GuiTest, CopyPutsSelectedRowsOnTheClipboardAsChecksumLines) {
  const std::string Md5 = std::string(32, 'E');
  const std::string Sha = std::string(128, 'a');
  Form->Results->SetLines(std::make_shared<const TTextLines>(
      Md5 + " */d/Gr\xC3\xBC\xC3\x9F" + "e.txt\r\n" + "  NOTAHASH  *  /d/i  \r\n" + "BAD," + Sha +
      ",\"/d/q\"\"a,b.txt\"\r\n"));
  AppendRow(*Form->Results, hsOK, "CBC30402712739", "/d/a b.txt", "CRC");
  AppendRow(*Form->Results, hsMissing, "NOT FOUND", "/d/gone.txt", "CRC");
  AppendRow(*Form->Results, hsError, "ERROR", "/proc/self/mem", "MD5");
  Form->Results->StageRecord(hsGood, 0);
  Form->Results->StageRecord(hsInvalid, 1);
  Form->Results->StageRecord(hsBad, 2);
  Form->Results->ShowStaged();
  const std::vector<std::string> Lines = {"CBC30402712739 */d/a b.txt",
                                          "NOT FOUND */d/gone.txt",
                                          "ERROR */proc/self/mem",
                                          Md5 + " */d/Gr\xC3\xBC\xC3\x9F" + "e.txt",
                                          "NOTAHASH */d/i",
                                          Sha + " */d/q\"a,b.txt"};

  QTableView* List = Form->lvResults;
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  List->setFocus(Qt::TabFocusReason);
  auto Select = [&](const std::vector<int>& Picked) {
    List->clearSelection();
    for (int Row : Picked)
      List->selectionModel()->select(Rows().index(Row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  struct TCase {
    const char* What;
    std::function<void()> Pick;
    std::vector<int> Copied;
  };
  const TCase Cases[] = {
      {"one calculate row", [&] { Select({0}); }, {0}},
      {"rows picked out of order",
       [&] {
         Select({4, 1, 2});
       },
       {1, 2, 4}},
      {"overlapping picks",
       [&] {
         Select({3, 3, 2});
       },
       {2, 3}},
      {"Ctrl+A",
       [&] { QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier); },
       {0, 1, 2, 3, 4, 5}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Pick();
    std::string Expected;
    for (int Row : C.Copied) Expected += Lines[static_cast<size_t>(Row)] + "\r\n";
    const QString Text = QString::fromStdString(Expected);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text) << "Ctrl+C";
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(Form->actCopy->isEnabled());
    Form->actCopy->trigger();  // the context menu's item
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text) << "the context menu";
    const TTextLines Copied = DecodeTextLines(Expected);
    ASSERT_EQ(Copied.size(), C.Copied.size());
    for (const std::string_view Line : Copied) {
      std::string Token, Name;
      ASSERT_TRUE(ParseChecksumLine(Line, Token, Name)) << Line;
      EXPECT_EQ(RecordLine(Token, Name), Line);
    }
  }
  // The context menu holds Copy; with nothing selected it is disabled and Ctrl+C copies nothing.
  EXPECT_EQ(List->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(List->actions().contains(Form->actCopy));
  EXPECT_EQ(Form->actCopy->text(), "&Copy");
  List->clearSelection();
  EXPECT_FALSE(Form->actCopy->isEnabled());
  QGuiApplication::clipboard()->setText("kept");
  QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  Select({0});
  Form->Results->Clear();
  EXPECT_FALSE(Form->actCopy->isEnabled());
}

// Lines held elsewhere read through the log's resolver like the lines it holds: shown, copied and
// counted alike. One whose text holds a line break is split as appended text is; clear lets go of
// the resolver.
TEST(LogView, ReferencedLinesReadLikeItsOwn) {
  TLogView Log;
  Log.resize(400, 120);
  Log.show();
  auto Names = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"   /d/a",
                               "   /d/Gr\xC3\xBC\xC3\x9F"
                               "e \xF0\x9F\x98\x80",
                               "   /d/x\xE2\x80\xA9y"});
  Log.SetLineResolver(
      [Names](uint64_t Reference, std::string& Text) { Text = (*Names)[Reference]; });
  Log.AppendText("Missing:");
  for (uint64_t Reference : {0, 1, 2, 0}) Log.AppendReference(Reference);
  Log.AppendText("end");
  const QString All =
      QString::fromUtf8("Missing:\n   /d/a\n   /d/Grüße \U0001F600\n   /d/x\ny\n   /d/a\nend");
  EXPECT_EQ(Log.LineCount(), 7);
  EXPECT_EQ(Log.toPlainText(), All);
  EXPECT_EQ(Log.Line(2), QString::fromUtf8("   /d/Grüße \U0001F600"));
  QAccessibleTextInterface* Text = QAccessible::queryAccessibleInterface(&Log)->textInterface();
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->characterCount(), All.size());
  EXPECT_EQ(Text->text(10, 30), All.mid(10, 20));
  Log.SelectAll();
  Log.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), All);

  EXPECT_EQ(Names.use_count(), 2);
  Log.clear();
  EXPECT_EQ(Names.use_count(), 1);
  EXPECT_EQ(Log.LineCount(), 0);
}

// The log keeps every line it was given, split at each line break; the view follows the last line
// only while it shows it; a selection made with the mouse or Select All is what Copy puts on the
// clipboard.
TEST(LogView, KeepsEveryLineAndCopiesASelection) {
  TLogView Log;
  Log.resize(400, 120);
  Log.show();
  Log.appendPlainText("first");
  Log.AppendText(
      "second\r\nthird\rfourth\nfifth \xE2\x80\xA9sixth Gr\xC3\xBC\xC3\x9F"
      "e");
  Log.AppendText("");
  Log.AppendText("seventh \xF0\x9F\x98\x80!");
  const QString All =
      QString::fromUtf8("first\nsecond\nthird\nfourth\nfifth \nsixth Grüße\n\nseventh \U0001F600!");
  EXPECT_EQ(Log.toPlainText(), All);
  EXPECT_EQ(Log.LineCount(), 8);
  EXPECT_EQ(Log.Line(5), QString::fromUtf8("sixth Grüße"));

  // What an accessibility client reads: the same text, by offsets, and the selection.
  QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(&Log);
  ASSERT_NE(Access, nullptr);
  EXPECT_EQ(Access->role(), QAccessible::EditableText);
  EXPECT_TRUE(Access->state().readOnly);
  EXPECT_EQ(Access->text(QAccessible::Value), All);
  QAccessibleTextInterface* Text = Access->textInterface();
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->characterCount(), All.size());
  for (const auto& [From, To] : std::vector<std::pair<int, int>>{
           {0, static_cast<int>(All.size())}, {3, 15}, {40, 48}, {50, 99}})
    EXPECT_EQ(Text->text(From, To), All.mid(From, To - From)) << From << ".." << To;
  Text->setSelection(0, 8, 22);
  EXPECT_EQ(Log.SelectedText(), All.mid(8, 14));
  int Start = 0, End = 0;
  Text->selection(0, &Start, &End);
  EXPECT_EQ(std::make_pair(Start, End), std::make_pair(8, 22));
  Text->setCursorPosition(5);
  EXPECT_EQ(Text->selectionCount(), 0);
  EXPECT_EQ(Text->cursorPosition(), 5);

  // Many lines: the view stays at the end; once scrolled up it stays where the user put it.
  for (int I = 0; I < 2000; ++I) Log.AppendText("line " + std::to_string(I));
  QCoreApplication::processEvents();
  QScrollBar* Vertical = Log.verticalScrollBar();
  EXPECT_GT(Vertical->maximum(), 1900);
  EXPECT_EQ(Vertical->value(), Vertical->maximum());
  Vertical->setValue(10);
  Log.AppendText("more");
  QCoreApplication::processEvents();
  EXPECT_EQ(Vertical->value(), 10);
  EXPECT_EQ(Log.LineCount(), 2009);

  // A drag from the third character of the top line in view to the second line's end.
  const int Height = Log.fontMetrics().lineSpacing();
  QWidget* Viewport = Log.viewport();
  auto Mouse = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, At, Viewport->mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Event);
  };
  const QPoint From(4 + Log.fontMetrics().horizontalAdvance("li") + 1, 4 + Height / 2);
  const QPoint To(350, 4 + Height + Height / 2);
  Mouse(QEvent::MouseButtonPress, From, Qt::LeftButton);
  Mouse(QEvent::MouseMove, To, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, To, Qt::NoButton);
  EXPECT_EQ(Log.SelectedText().toStdString(), "ne 2\nline 3");  // lines 10 and 11 of the log
  auto Key = [&](Qt::Key Code) {
    QKeyEvent Event(QEvent::KeyPress, Code, Qt::ControlModifier);
    QApplication::sendEvent(&Log, &Event);
  };
  Key(Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ne 2\nline 3");
  Key(Qt::Key_A);
  EXPECT_EQ(Log.SelectedText(), Log.toPlainText());

  Log.clear();
  EXPECT_EQ(Log.LineCount(), 0);
  EXPECT_EQ(Log.toPlainText(), "");
  EXPECT_EQ(Log.SelectedText(), "");
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(Watched, Event);
  }
};

TEST(PaintThrottle, HoldsRepaintsWithinTheIntervalAndReleasesThemWhenTurnedOff) {
  QWidget Window;
  Window.resize(200, 100);
  TPaintThrottle Throttle(&Window, 60 * 60 * 1000);
  TPaintCounter Counter;
  Window.installEventFilter(&Counter);
  Window.show();
  Throttle.SetActive(true);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  Window.update();  // by now one repaint has passed the throttle, whichever way the first one came
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  const int First = Counter.Paints;
  EXPECT_GE(First, 1);

  Window.update();
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First);

  Throttle.SetActive(false);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First + 1);
  Window.update();
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First + 2);
}

// Writes over the stack below the caller's frame, where a call it made has just returned.
[[gnu::noinline]] void OverwriteStackBelow(int Seed) {
  volatile char Scratch[16384];
  for (size_t J = 0; J < sizeof Scratch; ++J) Scratch[J] = static_cast<char>(J + Seed);
}

// A hand-over from another thread runs on the window's thread, in order, before the caller goes on,
// and a failure there is raised again in the caller. Between hand-overs the caller writes over
// its stack, so ThreadSanitizer sees any read of the caller's stack that the wait does not order.
TEST(GuiHandOver, RunsOnTheWindowThreadInOrderAndCarriesFailures) {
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

// ---- real jobs ----

TEST_F(GuiTest, CalculateJobFillsRowsLabelsAndButtons) {
  WriteFile(Dir / "a.txt", "alpha");
  WriteFile(Dir / "b.txt", "beta");
  WriteFile(Dir / "list.txt",
            (Dir / "a.txt") + "\r\n" + (Dir / "gone.txt") + "\r\n\r\n" + (Dir / "b.txt") + "\r\n");
  Form->chkFileList->setChecked(true);
  Form->chkRecurse->setChecked(true);
  Form->rgAlgo->SetItemIndex(1);
  Form->chkOutput->setChecked(true);
  Form->edtOutput->setText(QString::fromStdString(Dir / "sums.txt"));
  Form->edtInput->setText(" " + QString::fromStdString(Dir / "list.txt"));
  Form->btnStart->click();
  EXPECT_TRUE(Form->Running());
  EXPECT_FALSE(Form->btnStart->isEnabled());
  EXPECT_TRUE(Form->btnStop->isEnabled());
  EXPECT_FALSE(Form->edtInput->isEnabled());
  EXPECT_EQ(Form->lblCurrent->text(), "Working...");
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
  EXPECT_EQ(Form->lblCurrent->text(), "Done. 3 file(s) hashed, 1 missing.");
  EXPECT_EQ(Form->StatusText(), "Done. 3 file(s) hashed, 1 missing.");
  EXPECT_EQ(Form->pbProgress->maximum(), 3);
  EXPECT_EQ(Form->pbProgress->value(), 3);
  EXPECT_TRUE(Form->btnExport->isEnabled());
  EXPECT_TRUE(Form->btnOpenOutput->isEnabled());
  EXPECT_TRUE(Form->btnOpenFolder->isEnabled());
  EXPECT_TRUE(Form->btnStart->isEnabled());
  EXPECT_FALSE(Form->btnStop->isEnabled());
  EXPECT_EQ(Form->OutputFile(), Dir / "sums.txt");
  EXPECT_TRUE(
      LogLines().contains("Results written to " + QString::fromStdString(Dir / "sums.txt")));
  const std::string Sums = ReadFile(Dir / "sums.txt");
  EXPECT_NE(Sums.find(HashText(haMD5, Dir / "b.txt") + " *" + (Dir / "b.txt") + "\r\n"),
            std::string::npos);

  // The shell actions open the checksum file and its folder; once it is gone, the input's folder.
  Form->btnOpenOutput->click();
  Form->btnOpenFolder->click();
  std::filesystem::remove(Dir / "sums.txt");
  Form->btnOpenOutput->click();
  Form->edtInput->setText(QString::fromStdString(Dir / "sub/list.txt"));
  Form->btnOpenFolder->click();
  Form->edtInput->setText(QString::fromStdString(Dir / "list.txt"));
  Form->btnOpenFolder->click();
  EXPECT_EQ(Opened, QStringList({QString::fromStdString(Dir / "sums.txt"),
                                 QString::fromStdString(Dir.Path() + "/"),
                                 QCoreApplication::applicationDirPath() + "/",
                                 QString::fromStdString(Dir.Path() + "/")}));
}

TEST_F(GuiTest, VerifyJobShowsVerdictsAndExportsTheGrid) {
  WriteFile(Dir / "good.txt", "good");
  WriteFile(Dir / "q\"a,b.txt", "changed");
  const std::string Bad = Dir / "q\"a,b.txt";
  const std::string Sums = HashText(haMD5, Dir / "good.txt") + " *" + (Dir / "good.txt") + "\r\n" +
                           "; a comment\r\n" + std::string(32, 'F') + " *" + Bad + "\r\n" +
                           std::string(32, 'E') + " *" + (Dir / "missing.txt") + "\r\n" +
                           "NOTAHASH *" + (Dir / "good.txt") + "\r\n";
  WriteFile(Dir / "sums.md5", Sums);
  Form->rgMode->Button(1)->click();
  Start(Dir / "sums.md5");
  ASSERT_TRUE(WaitIdle());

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
  EXPECT_EQ(Form->lblCurrent->text(), "Verify complete.  ** check the failures **");
  EXPECT_EQ(Form->StatusText(), "Good: 1   Bad: 1   Missing: 1   Invalid: 1");
  const QStringList Log = LogLines();
  const qsizetype Failed = Log.indexOf("Failed:");
  ASSERT_GE(Failed, 0) << Log.join('\n').toStdString();
  EXPECT_EQ(Log.mid(Failed, 4),
            QStringList({"Failed:", "   " + QString::fromStdString(Bad),
                         "Missing:", "   " + QString::fromStdString(Dir / "missing.txt")}));
  EXPECT_TRUE(Form->btnExport->isEnabled());
  EXPECT_FALSE(Form->btnOpenOutput->isEnabled());
  EXPECT_TRUE(Form->btnOpenFolder->isEnabled());
  EXPECT_EQ(Form->OutputFile(), "");
  EXPECT_EQ(Form->pbProgress->value(), Form->pbProgress->maximum());

  // Export: a cancelled dialog changes nothing.
  const QString StatusBefore = Form->StatusText();
  DialogAnswer = "";
  Form->btnExportClick();
  EXPECT_EQ(Form->StatusText(), StatusBefore);
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Title, "Export the grid as CSV");
  EXPECT_EQ(Dialogs[0].Filters, QStringList({"CSV files (*.csv)", "All files (*)"}));
  EXPECT_EQ(Dialogs[0].Suffix, "csv");
  ASSERT_EQ(Dialogs[0].Selected.size(), 1);
  EXPECT_TRUE(QFileInfo(Dialogs[0].Selected[0])
                  .fileName()
                  .contains(QRegularExpression("^sumbrix_\\d{8}-\\d{6}\\.csv$")));

  // Exported bytes, and the engine's reader gets every token and name back.
  const std::string Csv = Dir / "grid.csv";
  DialogAnswer = QString::fromStdString(Csv);
  Form->btnExport->click();
  EXPECT_EQ(Form->StatusText(), "Grid exported to " + DialogAnswer);
  const std::string Quoted = Dir / "q\"\"a,b.txt";
  // clang-format off
  EXPECT_EQ(ReadFile(Csv), "Result,Hash,File\r\n"
                           "GOOD," + HashText(haMD5, Dir / "good.txt") + ",\"" + (Dir / "good.txt") + "\"\r\n"
                           "BAD," + std::string(32, 'F') + ",\"" + Quoted + "\"\r\n"
                           "MISSING," + std::string(32, 'E') + ",\"" + (Dir / "missing.txt") + "\"\r\n"
                           "INVALID HASH,NOTAHASH,\"" + (Dir / "good.txt") + "\"\r\n");
  // clang-format on
  const std::vector<std::string> Lines = LoadTextLines(Csv);
  ASSERT_EQ(Lines.size(), 5u);
  std::string Token, Name;
  EXPECT_FALSE(ParseChecksumLine(Lines[0], Token, Name));
  for (int I = 0; I < 4; ++I) {
    ASSERT_TRUE(ParseChecksumLine(Lines[I + 1], Token, Name)) << Lines[I + 1];
    EXPECT_EQ(Token, std::get<2>(Expected[I]));
    EXPECT_EQ(Name, std::get<3>(Expected[I]));
  }

  // A file that cannot be written shows the system's message; the status bar keeps its text.
  // Only a regular file is written (a FIFO or a device is refused without blocking), never one
  // that another run holds, and a full disk is reported.
  const QString Status = Form->StatusText();
  ::mkfifo((Dir / "fifo.csv").c_str(), 0644);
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
    const bool Exists = platform::FileExists(C.Path.toStdString());
    if (Exists) Answers = {QMessageBox::Yes};  // the overwrite question comes first
    {
      std::optional<TNoFileGrowth> Full;
      if (C.DiskFull) Full.emplace();
      Form->btnExport->click();
    }
    ASSERT_EQ(Messages.size(), Exists ? 2u : 1u) << C.Path.toStdString();
    EXPECT_EQ(Messages.back().Icon, QMessageBox::Critical);
    EXPECT_EQ(Messages.back().Text, C.Path + ": " + C.Reason);
    EXPECT_EQ(Form->StatusText(), Status);
  }
  EXPECT_EQ(ReadFile(Dir / "held.csv"), "kept");
}

// The list at the window's size needs no horizontal scroll bar, and after a job of more rows
// than it can show its last row is entirely visible, also when a horizontal scroll bar shows.
TEST_F(GuiTest, ListShowsItsLastRowWithoutAHorizontalScrollBar) {
  QTableView* List = Form->lvResults;
  QCoreApplication::processEvents();
  EXPECT_FALSE(List->horizontalScrollBar()->isVisible());
  const int Columns = List->columnWidth(0) + List->columnWidth(1) + List->columnWidth(2);
  EXPECT_LE(Columns, List->viewport()->width());
  EXPECT_GE(List->columnWidth(2), 440);

  for (int I = 0; I < 300; ++I)
    WriteFile(Dir / ("f" + std::to_string(I) + ".txt"), std::to_string(I));
  auto LastRowVisible = [&] {
    const QRect Last = List->visualRect(Rows().index(Rows().rowCount() - 1, 0));
    return Last.top() >= 0 && Last.bottom() < List->viewport()->height();
  };
  for (const bool WideHash : {false, true}) {
    SCOPED_TRACE(WideHash ? "with a horizontal scroll bar" : "at the window's size");
    if (WideHash) {
      // Columns that fit the empty list but not beside a vertical scroll bar: the horizontal one
      // appears only once the rows need the vertical one.
      Form->Results->Clear();
      for (int I = 0; I < 10; ++I) QCoreApplication::processEvents();
      List->horizontalHeader()->setStretchLastSection(false);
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
  QTableView* List = Form->lvResults;
  QScrollBar* Vertical = List->verticalScrollBar();
  int Added = 0;
  auto AddRows = [&](int Count) {
    for (int I = 0; I < Count; ++I, ++Added)
      Receiver().OnResult(Added, hsOK, "CBC30402712345", "/d/f" + std::to_string(Added), "CRC");
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  };
  auto Wheel = [&](int Notches) {  // positive: up, towards the first row; one event a notch
    const QPoint At = List->viewport()->rect().center();
    for (int I = 0; I < std::abs(Notches); ++I) {
      QWheelEvent Event(At, List->viewport()->mapToGlobal(At), QPoint(),
                        QPoint(0, Notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(List->viewport(), &Event);
    }
  };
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
  List->setCurrentIndex(Rows().index(Rows().rowCount() - 1, 0));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Away);
    C.ScrollAway();
    QCoreApplication::processEvents();
    const int Kept = Vertical->value();
    ASSERT_LT(Kept, Vertical->maximum());
    const int TopRow = List->rowAt(0);
    AddRows(40);
    EXPECT_EQ(Vertical->value(), Kept);
    EXPECT_EQ(List->rowAt(0), TopRow);
    EXPECT_FALSE(LastRowShown());

    C.ScrollBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(Vertical->value(), Vertical->maximum()) << C.Back;
    AddRows(40);
    EXPECT_EQ(Vertical->value(), Vertical->maximum()) << C.Back;
    EXPECT_TRUE(LastRowShown()) << C.Back;
  }

  // A new job's rows are followed, wherever the user left the list before.
  Vertical->triggerAction(QAbstractSlider::SliderToMinimum);
  Form->Results->Clear();
  QCoreApplication::processEvents();
  AddRows(300);
  EXPECT_EQ(Vertical->value(), Vertical->maximum());
  EXPECT_TRUE(LastRowShown());
}

// The file dialogs never read a file to pick its icon or type name, so a folder such as /proc
// with files that never end lists without blocking.
TEST_F(GuiTest, FileDialogsNeverReadFileContents) {
  WriteFile(Dir / "document", "%PDF-1.4\n");
  WriteFile(Dir / "notes.txt", "text");
  for (QFileDialog* Dialog : {Form->dlgOpen, Form->dlgSave, Form->dlgFolder}) {
    QAbstractFileIconProvider* Icons = Dialog->iconProvider();
    ASSERT_NE(Icons, nullptr);
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir / "document"))), "File");
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir / "notes.txt"))), "TXT File");
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir.Path()))), "Folder");
  }

  // /proc/kmsg blocks a reader that may open it (root) until the kernel logs something.
  QFileDialog* Dialog = Form->dlgOpen;
  Dialog->setDirectory(QStringLiteral("/proc"));
  Dialog->show();
  auto* Model = Dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(Model, nullptr);
  const QModelIndex Kmsg = Model->index(QStringLiteral("/proc/kmsg"));
  EXPECT_TRUE(WaitFor(
      [&] {
        (void)Model->data(Model->index(Kmsg.row(), 0, Kmsg.parent()), Qt::DecorationRole);
        return Model->type(Model->index(QStringLiteral("/proc/kmsg"))) == "File";
      },
      20));
  Dialog->hide();
}

// A verify job of many missing records: the "Missing:" list comes in batches while the bar stays
// short of full, and Stop ends the list and the job.
TEST_F(GuiTest, StopEndsTheEndListsOfAVerifyJob) {
  constexpr int Count = 20000;
  std::string Text;
  for (int I = 0; I < Count; ++I)
    Text += "CBC30402712345 *" + (Dir / ("gone/" + std::to_string(I))) + "\r\n";
  WriteFile(Dir / "sums.txt", Text);
  Form->rgMode->Button(1)->click();
  Start(Dir / "sums.txt");
  // Log: heading (4 lines), an empty line, the totals, then "Missing:" and its names. Events are
  // taken one pass at a time, so Stop comes right after the hand-over that began the list.
  QTimer Tick;
  Tick.start(10);
  const auto Deadline = Clock::now() + std::chrono::seconds(60);
  while (Form->memoLog->LineCount() <= 7 && Form->HasThread() && Clock::now() < Deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_TRUE(Form->HasThread()) << "the job ended before its list could be stopped";
  ASSERT_GT(Form->memoLog->LineCount(), 7);
  EXPECT_EQ(Form->memoLog->Line(6), "Missing:");
  EXPECT_TRUE(Form->btnStop->isEnabled());
  EXPECT_LT(Form->pbProgress->value(), Count);
  Form->btnStop->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows().rowCount(), Count);
  EXPECT_EQ(Form->pbProgress->maximum(), Count);

  const QStringList Log = LogLines();
  ASSERT_GE(Log.size(), 9);
  EXPECT_LT(Log.size(), 7 + Count) << "the list went on after the stop";
  EXPECT_EQ(Log[Log.size() - 2], "Stopped by user.");
  EXPECT_TRUE(Log.back().startsWith("Running time: "));
  for (int I = 7; I < Log.size() - 2; ++I)
    ASSERT_EQ(Log[I], "   " + QString::fromStdString(Dir / ("gone/" + std::to_string(I - 7))));
  EXPECT_EQ(Form->lblCurrent->text(), "Verify stopped.  ** check the failures **");
  EXPECT_EQ(Form->StatusText(), "Good: 0   Bad: 0   Missing: 20000   Invalid: 0");
  EXPECT_EQ(Form->pbProgress->value(), Count);
  EXPECT_TRUE(Form->btnStart->isEnabled());
}

// ---- stopping and closing during a job ----

class GuiLongJobTest : public GuiTest {
protected:
  // Starts a SHA-512 job over a large sparse file and waits until it is inside the file.
  void StartLongJob() {
    const std::string Big = Dir / "big.bin";
    WriteFile(Big, "");
    std::filesystem::resize_file(Big, 8ull << 30);
    Form->rgAlgo->SetItemIndex(2);
    Start(Big);
    ASSERT_TRUE(WaitFor([&] { return Form->lblCurrent->text().endsWith('%'); }));
  }
};

TEST_F(GuiLongJobTest, StopEndsTheJobWithoutARow) {
  StartLongJob();
  Form->btnStop->click();
  EXPECT_EQ(Form->lblCurrent->text(), "Stopping...");
  EXPECT_FALSE(Form->btnStop->isEnabled());
  EXPECT_FALSE(Form->btnStart->isEnabled());
  EXPECT_TRUE(Form->Running());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Form->lblCurrent->text(), "Stopped. 0 file(s) hashed.");
  EXPECT_EQ(Rows().rowCount(), 0);
  EXPECT_FALSE(Form->btnExport->isEnabled());
  EXPECT_TRUE(Form->btnStart->isEnabled());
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
  EXPECT_TRUE(Form->HasThread());
  EXPECT_TRUE(Form->isVisible());

  Answers = {QMessageBox::Yes};
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(Messages.size(), 2u);
  EXPECT_FALSE(Form->HasThread());
  EXPECT_FALSE(Form->Running());
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->lblCurrent->text(), "Stopped. 0 file(s) hashed.");
}

TEST_F(GuiTest, ClosingWhenIdleAsksNothing) {
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Messages.empty());
}

// ---- keyboard ----

QString NameOf(QWidget* Control) {
  return Control ? Control->accessibleName() + " (" + Control->metaObject()->className() + ")"
                 : QString("none");
}

// The widget that has the keyboard focus after each Tab (or Shift+Tab) from the input edit, up to
// and including the input edit again.
QStringList TabCycle(TfrmMain& Form, bool Backwards) {
  Form.edtInput->setFocus(Qt::TabFocusReason);
  QStringList Seen;
  for (int I = 0; I < 40; ++I) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    Backwards ? Qt::ShiftModifier : Qt::NoModifier);
    Seen << NameOf(QApplication::focusWidget());
    if (QApplication::focusWidget() == Form.edtInput) break;
  }
  return Seen;
}

TEST_F(GuiTest, TabGoesThroughTheListAndOutOfItBackToTheInput) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  WriteFile(Dir / "a.txt", "a");
  WriteFile(Dir / "b.txt", "b");
  Form->chkOutput->setChecked(true);
  Form->edtOutput->setText(QString::fromStdString(Dir / "sums.txt"));
  Start(Dir / "*.txt");
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 2);
  Form->lvResults->setCurrentIndex(Rows().index(0, 1));

  // Radio groups are one stop each (their checked item); the list is one stop, the log another.
  QStringList Forward;
  for (QWidget* Control : std::initializer_list<QWidget*>{
           Form->btnBrowseFile, Form->btnBrowseFolder, Form->chkRecurse, Form->chkFileList,
           Form->chkOutput, Form->edtOutput, Form->btnBrowseOutput, Form->btnStart, Form->lvResults,
           Form->memoLog, Form->btnExport, Form->btnOpenOutput, Form->btnOpenFolder,
           Form->rgMode->Button(0), Form->rgAlgo->Button(0), Form->edtInput})
    Forward << NameOf(Control);
  EXPECT_EQ(TabCycle(*Form, false), Forward);
  QStringList Backward(Forward.rbegin() + 1, Forward.rend());
  Backward << NameOf(Form->edtInput);
  EXPECT_EQ(TabCycle(*Form, true), Backward);

  // Inside the list the arrow keys move between rows; Tab keys never move from cell to cell.
  Form->lvResults->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Form->lvResults, Qt::Key_Down);
  EXPECT_EQ(Form->lvResults->currentIndex(), Rows().index(1, 1));
  QTest::keyClick(Form->lvResults, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Form->lvResults->currentIndex(), Rows().index(1, 1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form->memoLog);
}

TEST_F(GuiTest, EnterStartsFromTheEditsAndFromStartOnly) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  WriteFile(Dir / "a.txt", "a");
  const QString Input = QString::fromStdString(Dir / "a.txt");
  struct TCase {
    const char* Where;
    QWidget* Focus;
    Qt::Key Key;
    bool Starts;
  };
  Form->chkOutput->setChecked(true);
  Form->edtOutput->setText(QString::fromStdString(Dir / "out.txt"));
  const TCase Cases[] = {
      {"Return in the input", Form->edtInput, Qt::Key_Return, true},
      {"Enter in the input", Form->edtInput, Qt::Key_Enter, true},
      {"Return in the output", Form->edtOutput, Qt::Key_Return, true},
      {"Return on Start", Form->btnStart, Qt::Key_Return, true},
      {"Space on Start", Form->btnStart, Qt::Key_Space, true},
      {"Return on a check box", Form->chkRecurse, Qt::Key_Return, false},
      {"Escape in the input", Form->edtInput, Qt::Key_Escape, false},
  };
  for (const TCase& C : Cases) {
    std::filesystem::remove(Dir / "out.txt");
    Form->edtInput->setText(Input);
    C.Focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(C.Focus, C.Key);
    EXPECT_EQ(Form->Running(), C.Starts) << C.Where << "; " << Messages.size() << " message(s)";
    if (!C.Starts) continue;
    // The focus never lands in the list: a disabled control hands it to Stop, and gets it back.
    EXPECT_EQ(QApplication::focusWidget(), C.Focus->isEnabled() ? C.Focus : Form->btnStop)
        << C.Where;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(QApplication::focusWidget(), C.Focus) << C.Where;
    EXPECT_EQ(Rows().rowCount(), 1) << C.Where;
  }
}

// Every control carries its own name as its object name, once in the window: an automation tool
// and the accessibility bridge report it, and findChild finds the control by it. No button, edit,
// label, box or bar of the window is left without one.
TEST_F(GuiTest, EveryControlIsFoundByItsName) {
  const std::vector<std::pair<const char*, QObject*>> Controls = {
      {"frmMain", Form.get()},
      {"scrContent", Form->scrContent},
      {"pnlTop", Form->pnlTop},
      {"rgMode", Form->rgMode},
      {"rgModeCalculate", Form->rgMode->Button(0)},
      {"rgModeVerify", Form->rgMode->Button(1)},
      {"rgAlgo", Form->rgAlgo},
      {"rgAlgoCRC", Form->rgAlgo->Button(0)},
      {"rgAlgoMD5", Form->rgAlgo->Button(1)},
      {"rgAlgoSHA512", Form->rgAlgo->Button(2)},
      {"lblInput", Form->lblInput},
      {"edtInput", Form->edtInput},
      {"btnBrowseFile", Form->btnBrowseFile},
      {"btnBrowseFolder", Form->btnBrowseFolder},
      {"chkRecurse", Form->chkRecurse},
      {"chkFileList", Form->chkFileList},
      {"chkOutput", Form->chkOutput},
      {"edtOutput", Form->edtOutput},
      {"btnBrowseOutput", Form->btnBrowseOutput},
      {"btnStart", Form->btnStart},
      {"btnStop", Form->btnStop},
      {"lblHint", Form->lblHint},
      {"splitLog", Form->splitLog},
      {"lvResults", Form->lvResults},
      {"actCopy", Form->actCopy},
      {"memoLog", Form->memoLog},
      {"pnlBottom", Form->pnlBottom},
      {"lblCurrent", Form->lblCurrent},
      {"pbProgress", Form->pbProgress},
      {"btnExport", Form->btnExport},
      {"btnOpenOutput", Form->btnOpenOutput},
      {"btnOpenFolder", Form->btnOpenFolder},
      {"statusBar", Form->statusBar},
      {"dlgOpen", Form->dlgOpen},
      {"dlgSave", Form->dlgSave},
      {"dlgFolder", Form->dlgFolder},
  };
  EXPECT_EQ(Form->objectName(), "frmMain");
  for (const auto& [Name, Control] : Controls) {
    if (Control == Form.get()) continue;
    EXPECT_EQ(Form->findChildren<QObject*>(QString::fromLatin1(Name)).size(), 1) << Name;
    EXPECT_EQ(Form->findChild<QObject*>(QString::fromLatin1(Name)), Control) << Name;
  }
  for (QWidget* Control : Form->findChildren<QWidget*>()) {
    if (Control->window() != Form.get() || qobject_cast<QAbstractItemView*>(Control->parent()))
      continue;  // the dialogs' own controls, and the list's corner button
    if (qobject_cast<QAbstractButton*>(Control) || qobject_cast<QLineEdit*>(Control) ||
        qobject_cast<QLabel*>(Control) || qobject_cast<QGroupBox*>(Control) ||
        qobject_cast<QProgressBar*>(Control) || qobject_cast<QAbstractItemView*>(Control))
      EXPECT_FALSE(Control->objectName().isEmpty()) << Control->metaObject()->className();
  }
}

// Every button, check box and radio button has an access key of its own (only "..." has no letter
// to underline); Alt and the key, pressed in the input edit, presses that control and types
// nothing. Captions keep their text, and what a screen reader reads has no '&'.
TEST_F(GuiTest, AltAndAnAccessKeyPressItsControl) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  struct TCase {
    QAbstractButton* Control;
    Qt::Key Key;
    QString Caption;
  };
  const TCase Cases[] = {
      {Form->rgMode->Button(0), Qt::Key_C, "Calculate"},
      {Form->rgMode->Button(1), Qt::Key_V, "Verify"},
      {Form->rgAlgo->Button(0), Qt::Key_K, "KELM CRC"},
      {Form->rgAlgo->Button(1), Qt::Key_M, "MD5"},
      {Form->rgAlgo->Button(2), Qt::Key_H, "SHA-512"},
      {Form->btnStart, Qt::Key_S, "Start"},
      {Form->btnStop, Qt::Key_T, "Stop"},
      {Form->btnBrowseFile, Qt::Key_B, "Browse file..."},
      {Form->btnBrowseFolder, Qt::Key_D, "Browse folder..."},
      {Form->chkRecurse, Qt::Key_R, "Recurse sub-directories"},
      {Form->chkFileList, Qt::Key_I, "Input is a list of files (-@)"},
      {Form->chkOutput, Qt::Key_A, "Also write results to file:"},
      {Form->btnExport, Qt::Key_E, "Export grid..."},
      {Form->btnOpenOutput, Qt::Key_O, "Open output"},
      {Form->btnOpenFolder, Qt::Key_F, "Open folder"},
  };
  // The keys of every control of the window that has one (labels and group titles included).
  std::map<QString, QStringList> Keys;
  for (QWidget* Control : Form->findChildren<QWidget*>()) {
    if (Control->window() != Form.get()) continue;
    QString Text;
    if (auto* Button = qobject_cast<QAbstractButton*>(Control)) Text = Button->text();
    if (auto* Label = qobject_cast<QLabel*>(Control)) Text = Label->text();
    if (auto* Group = qobject_cast<QGroupBox*>(Control)) Text = Group->title();
    const QKeySequence Key = QKeySequence::mnemonic(Text);
    if (!Key.isEmpty()) Keys[Key.toString()] << Text;
  }
  for (const auto& [Key, Owners] : Keys)
    EXPECT_EQ(Owners.size(), 1) << Key.toStdString() << ": " << Owners.join(", ").toStdString();
  EXPECT_EQ(Keys.size(), std::size(Cases));
  EXPECT_EQ(Form->btnBrowseOutput->text(), "...");

  std::vector<std::unique_ptr<QSignalSpy>> Clicks;
  for (const TCase& C : Cases)
    Clicks.push_back(std::make_unique<QSignalSpy>(C.Control, &QAbstractButton::clicked));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    SCOPED_TRACE(C.Caption.toStdString());
    QString Caption = C.Control->text();
    EXPECT_EQ(Caption.remove('&'), C.Caption);
    EXPECT_EQ(QKeySequence::mnemonic(C.Control->text()), QKeySequence(Qt::ALT | C.Key));
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(C.Control)->text(QAccessible::Name).contains('&'));
    // Every control enabled; Stop and the bottom buttons are enabled only for this.
    Form->rgMode->SetItemIndex(0);
    Form->chkFileList->setChecked(false);
    Form->chkOutput->setChecked(true);
    Form->UpdateControls();
    for (QWidget* Off : std::initializer_list<QWidget*>{Form->btnStop, Form->btnExport,
                                                        Form->btnOpenOutput, Form->btnOpenFolder})
      Off->setEnabled(true);
    for (auto& Spy : Clicks) Spy->clear();
    const bool Checked = C.Control->isChecked();
    Form->edtInput->clear();
    Form->edtInput->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Form->edtInput, C.Key, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return Clicks[I]->count() > 0; }, 5));
    for (size_t Other = 0; Other < Clicks.size(); ++Other)
      EXPECT_EQ(Clicks[Other]->count(), Other == I ? 1 : 0) << Cases[Other].Caption.toStdString();
    if (qobject_cast<QCheckBox*>(C.Control)) {
      EXPECT_NE(C.Control->isChecked(), Checked);
    }
    if (qobject_cast<QRadioButton*>(C.Control)) {
      EXPECT_TRUE(C.Control->isChecked());
    }
    EXPECT_EQ(Form->edtInput->text(), "");
  }
  Form->SetRunning(false);
}

TEST_F(GuiLongJobTest, StopIsReachableByKeyboardAndEscapeStopsNothing) {
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  Form->edtInput->setFocus(Qt::TabFocusReason);
  StartLongJob();
  ASSERT_TRUE(Form->Running());
  EXPECT_EQ(QApplication::focusWidget(), Form->btnStop);
  for (QWidget* Focus :
       std::initializer_list<QWidget*>{Form->btnStop, Form->lvResults, Form->memoLog}) {
    Focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Focus, Qt::Key_Escape);
    EXPECT_TRUE(Form->Running()) << Focus->accessibleName().toStdString();
    EXPECT_TRUE(Form->btnStop->isEnabled()) << Focus->accessibleName().toStdString();
  }
  // From the log, Tab and Shift+Tab reach Stop through the list.
  Form->memoLog->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Form->memoLog, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Form->lvResults);
  QTest::keyClick(Form->lvResults, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Form->btnStop);
  QTest::keyClick(Form->btnStop, Qt::Key_Space);
  EXPECT_EQ(Form->lblCurrent->text(), "Stopping...");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Form->lblCurrent->text(), "Stopped. 0 file(s) hashed.");
  EXPECT_EQ(QApplication::focusWidget(), Form->edtInput);  // where the job found it
}

// ---- what a screen reader gets ----

TEST_F(GuiTest, EveryControlHasAnAccessibleNameAndDescription) {
  auto Text = [](QObject* Control, QAccessible::Text Kind) {
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Control);
    return Interface ? Interface->text(Kind) : QString("<none>");
  };
  const std::vector<std::pair<QWidget*, QString>> Names = {
      {Form->rgMode, "Operation"},
      {Form->rgMode->Button(0), "Calculate"},
      {Form->rgMode->Button(1), "Verify"},
      {Form->rgAlgo, "Algorithm"},
      {Form->rgAlgo->Button(0), "KELM CRC"},
      {Form->rgAlgo->Button(1), "MD5"},
      {Form->rgAlgo->Button(2), "SHA-512"},
      {Form->edtInput, "File, path or wildcard"},
      {Form->btnBrowseFile, "Browse file..."},
      {Form->btnBrowseFolder, "Browse folder..."},
      {Form->chkRecurse, "Recurse sub-directories"},
      {Form->chkFileList, "Input is a list of files (-@)"},
      {Form->chkOutput, "Also write results to file"},
      {Form->edtOutput, "Output file"},
      {Form->btnBrowseOutput, "Browse output file"},
      {Form->btnStart, "Start"},
      {Form->btnStop, "Stop"},
      {Form->lblHint, Form->lblHint->text()},
      {Form->lvResults, "Results"},
      {Form->memoLog, "Log"},
      {Form->lblCurrent, "Idle."},
      {Form->pbProgress, "Progress"},
      {Form->btnExport, "Export grid..."},
      {Form->btnOpenOutput, "Open output"},
      {Form->btnOpenFolder, "Open folder"},
      {Form->statusBar, "Status"},
      {Form->splitLog, "Result list and log"},
      {Form->splitLog->handle(1), "Divider"},
  };
  for (const auto& [Control, Name] : Names) {
    EXPECT_EQ(Text(Control, QAccessible::Name), Name) << Control->metaObject()->className();
    if (!qobject_cast<QLabel*>(Control)) {
      EXPECT_FALSE(Text(Control, QAccessible::Description).isEmpty()) << Name.toStdString();
    }
  }
  // Every control that takes the focus is in the table.
  for (QWidget* Control : Form->findChildren<QWidget*>())
    if (Control->focusPolicy() & Qt::TabFocus && Control->isVisibleTo(Form.get()) &&
        !Control->inherits("QScrollBar") && Control->window() == Form.get()) {
      EXPECT_TRUE(std::any_of(Names.begin(), Names.end(), [&](const auto& N) {
        return N.first == Control;
      })) << Control->metaObject()->className();
    }
  // The input edit is named after its caption, which follows the operation.
  Form->rgMode->Button(1)->click();
  EXPECT_EQ(Text(Form->edtInput, QAccessible::Name), "Checksum file to verify");
  Form->rgMode->Button(0)->click();

  // The splitter is a split pane; its handle a separator (not a grip, which AT-SPI calls
  // "unknown").
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Form->splitLog)->role(), QAccessible::Splitter);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Form->splitLog->handle(1))->role(),
            QAccessible::Separator);

  // A result row reads as its verdict, hash and file from its header; each cell as its own text,
  // so moving across a row says each cell once.
  AppendRow(*Form->Results, hsGood, "ABC123", "/data/a.txt", "GOOD");
  AppendRow(*Form->Results, hsMissing, "DEF456", "/data/b.txt", "MISSING");
  QAccessibleInterface* List = QAccessible::queryAccessibleInterface(Form->lvResults);
  ASSERT_TRUE(List && List->tableInterface());
  const QStringList Cells[] = {{"GOOD", "ABC123", "/data/a.txt"},
                               {"MISSING", "DEF456", "/data/b.txt"}};
  for (int Row = 0; Row < 2; ++Row)
    for (int Column = 0; Column < 3; ++Column) {
      QAccessibleInterface* Cell = List->tableInterface()->cellAt(Row, Column);
      ASSERT_TRUE(Cell && Cell->tableCellInterface());
      EXPECT_EQ(Cell->text(QAccessible::Name), Cells[Row][Column]) << Row << "," << Column;
      const QList<QAccessibleInterface*> Headers = Cell->tableCellInterface()->rowHeaderCells();
      ASSERT_EQ(Headers.size(), 1);
      EXPECT_EQ(Headers[0]->text(QAccessible::Name), Cells[Row].join(", "));
      EXPECT_EQ(Headers[0]->role(), QAccessible::RowHeader);
      // Qt 6.4 makes a new header interface for each call and hands it to the caller.
      for (QAccessibleInterface* Header : Headers)
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(Header));
    }
}

// An accessibility event as a client reads the object it names when it comes.
struct TToldEvent {
  QAccessible::Event Type;
  QObject* Object;
  QString Name, Description;
};

std::vector<TToldEvent>& ToldEvents() {
  static std::vector<TToldEvent> Events;
  return Events;
}

void RecordToldEvent(QAccessibleEvent* Event) {
  QAccessibleInterface* Interface = Event->accessibleInterface();
  ToldEvents().push_back({Event->type(), Event->object(),
                          Interface ? Interface->text(QAccessible::Name) : QString(),
                          Interface ? Interface->text(QAccessible::Description) : QString()});
}

// The end of a job is told to a screen reader: the label's end text as a change of its name, the
// status bar's text as a change of its description, each read with its new text. Qt sends these
// events only while an accessibility bridge is active, and the offscreen platform has none: ctest
// runs this case under Xvfb with an accessibility bus (GuiAccessibilityEvents), where
// SUMBRIX_TEST_ACCESSIBILITY asks for the bridge.
TEST_F(GuiTest, TheEndOfAJobIsToldToAScreenReader) {
  const bool Required = qEnvironmentVariableIsSet("SUMBRIX_TEST_ACCESSIBILITY");
  WaitFor([] { return QAccessible::isActive(); }, Required ? 20 : 0);
  if (!QAccessible::isActive()) {
    if (Required) FAIL() << "no accessibility bridge became active";
    GTEST_SKIP() << "no accessibility bridge is active (the offscreen platform has none)";
  }
  WriteFile(Dir / "a.txt", "alpha");
  WriteFile(Dir / "sums.md5", std::string(32, 'F') + " *" + (Dir / "a.txt") + "\r\n");
  struct TCase {
    int Mode;
    std::string Input;
    QString Label, Status;
  };
  const TCase Cases[] = {
      {0, Dir / "a.txt", "Done. 1 file(s) hashed.", "Done. 1 file(s) hashed."},
      {1, Dir / "sums.md5", "Verify complete.  ** check the failures **",
       "Good: 0   Bad: 1   Missing: 0   Invalid: 0"},
  };
  const QAccessible::UpdateHandler Previous = QAccessible::installUpdateHandler(RecordToldEvent);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label.toStdString());
    Form->rgMode->SetItemIndex(C.Mode);
    Form->UpdateControls();
    ToldEvents().clear();
    Start(C.Input);
    ASSERT_TRUE(WaitIdle());
    auto Told = [&](QAccessible::Event Type, QObject* Object, const QString& Text) {
      return std::any_of(ToldEvents().begin(), ToldEvents().end(), [&](const TToldEvent& E) {
        return E.Type == Type && E.Object == Object &&
               (Type == QAccessible::NameChanged ? E.Name : E.Description) == Text;
      });
    };
    EXPECT_TRUE(Told(QAccessible::NameChanged, Form->lblCurrent, C.Label));
    EXPECT_TRUE(Told(QAccessible::DescriptionChanged, Form->statusBar, C.Status));
    EXPECT_EQ(Form->statusBar->accessibleDescription(), C.Status);
  }
  QAccessible::installUpdateHandler(Previous);
}

// ---- the window on the screen ----

// The panels' controls that are shown at rest and during a job.
std::vector<QWidget*> PanelControls(TfrmMain& Form) {
  std::vector<QWidget*> Controls;
  for (QWidget* Panel : {static_cast<QWidget*>(Form.pnlTop), static_cast<QWidget*>(Form.pnlBottom)})
    for (QWidget* Child : Panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!Child->isHidden()) Controls.push_back(Child);
  return Controls;
}

// The panels' controls that overlap one another or leave their panel, by accessible name.
std::vector<std::string> LayoutFaults(TfrmMain& Form) {
  std::vector<std::string> Found;
  const std::vector<QWidget*> Controls = PanelControls(Form);
  for (QWidget* A : Controls) {
    const QRect Place = A->geometry();
    if (!A->parentWidget()->rect().contains(Place))
      Found.push_back(A->accessibleName().toStdString() + " clipped");
    for (QWidget* B : Controls)
      if (A < B && A->parentWidget() == B->parentWidget() && Place.intersects(B->geometry()))
        Found.push_back(A->accessibleName().toStdString() + " / " +
                        B->accessibleName().toStdString());
  }
  return Found;
}

// The panels' buttons, check boxes and radio buttons that are not wholly in view without
// scrolling the content, by accessible name.
std::vector<std::string> ButtonsOutOfView(TfrmMain& Form) {
  std::vector<std::string> Out;
  QWidget* View = Form.scrContent->viewport();
  if (Form.scrContent->horizontalScrollBar()->isVisible()) Out.push_back("horizontal scroll bar");
  if (Form.scrContent->verticalScrollBar()->isVisible()) Out.push_back("vertical scroll bar");
  for (QWidget* Panel : {static_cast<QWidget*>(Form.pnlTop), static_cast<QWidget*>(Form.pnlBottom)})
    for (QAbstractButton* Button : Panel->findChildren<QAbstractButton*>())
      if (Button->isVisibleTo(&Form) &&
          !View->rect().contains(QRect(Button->mapTo(View, QPoint(0, 0)), Button->size())))
        Out.push_back(Button->accessibleName().toStdString());
  return Out;
}

// The first place of a window counts its frame: a frame the window system told is kept inside
// the area, centred; before it tells one (no margins), the place leaves room for the frames of
// the common window managers. Areas of a screen at 0,0, below a top panel, and of a second screen.
TEST(GuiPlace, TheFrameStaysInsideTheArea) {
  const QMargins Openbox(1, 20, 1, 5), Windows(8, 31, 8, 8), Gnome(0, 37, 0, 0), Kde(4, 30, 4, 4);
  const QRect Areas[] = {
      {0, 0, 800, 600}, {0, 40, 800, 560}, {1920, 0, 1024, 768}, {0, 0, 1920, 1200}};
  for (const QRect& Area : Areas)
    for (const QMargins& Told : {Openbox, Windows, Gnome, Kde, QMargins()}) {
      SCOPED_TRACE(QString("area %1,%2 %3x%4, frame %5 %6 %7 %8")
                       .arg(Area.x())
                       .arg(Area.y())
                       .arg(Area.width())
                       .arg(Area.height())
                       .arg(Told.left())
                       .arg(Told.top())
                       .arg(Told.right())
                       .arg(Told.bottom())
                       .toStdString());
      const QMargins Frame = PlacingFrame(Told);
      const QRect Place = CentredPlace(Area, QSize(1010, 700), Frame);
      EXPECT_EQ(Place.size(), QSize(1010, 700).boundedTo(Area.marginsRemoved(Frame).size()));
      const QRect Framed = Place.marginsAdded(Frame);
      EXPECT_TRUE(Area.contains(Framed));
      EXPECT_LE(std::abs(Framed.center().x() - Area.center().x()), 1);
      EXPECT_LE(std::abs(Framed.center().y() - Area.center().y()), 1);
      // Before the window system tells the frame, any of these frames fits around the place.
      if (Told.isNull()) {
        for (const QMargins& Real : {Openbox, Windows, Gnome, Kde})
          EXPECT_TRUE(Area.contains(Place.marginsAdded(Real)));
      }
    }
}

// Whatever the test screen: the window's frame fits the available area and is centred in it;
// where the designed size fits, it is kept, and the minimum is kept wherever it fits. So it is
// for a window not shown yet.
TEST_F(GuiTest, FirstPlaceFitsAndIsCentredOnTheScreen) {
  const QRect Area = Form->screen()->availableGeometry();
  {
    TfrmMain Hidden;
    EXPECT_TRUE(Area.contains(Hidden.frameGeometry()))
        << Hidden.frameGeometry().x() << "," << Hidden.frameGeometry().y() << " "
        << Hidden.frameGeometry().width() << "x" << Hidden.frameGeometry().height();
  }
  const QRect Frame = Form->frameGeometry();
  const QSize Margins = Frame.size() - Form->size();
  const QSize Room = Area.size() - Margins;
  SCOPED_TRACE(QString("screen %1x%2").arg(Area.width()).arg(Area.height()).toStdString());
  EXPECT_TRUE(Area.contains(Frame));
  EXPECT_LE(std::abs(Frame.center().x() - Area.center().x()), 1);
  EXPECT_LE(std::abs(Frame.center().y() - Area.center().y()), 1);
  EXPECT_EQ(Form->size(), QSize(1010, 700).boundedTo(Room));
  EXPECT_EQ(Form->minimumSize(), Form->DesignMinimum().boundedTo(Room));
  // On a screen too small for the minimum, the content scrolls instead of overlapping.
  QCoreApplication::processEvents();
  const QSize Content = Form->scrContent->widget()->size();
  EXPECT_GE(Content.width(), Form->DesignMinimum().width());
  EXPECT_EQ(Form->scrContent->horizontalScrollBar()->isVisible(),
            Room.width() < Form->DesignMinimum().width());
  // Where the minimum fits, as on an 800x600 screen, every button is in view without scrolling.
  if (Room.width() >= Form->DesignMinimum().width() &&
      Room.height() >= Form->DesignMinimum().height()) {
    EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
  }
}

// Where an 800x600 screen leaves the window room (with the offscreen frame, Openbox's, the estimate
// used before a frame is known, Windows' beside its task bar), every button is whole and in view
// without scrolling, no control overlaps another and the edits keep room for a path. From the
// wide width on, the designed places; one pixel narrower, the narrow arrangement.
TEST_F(GuiTest, EveryButtonIsInViewOnAnEightHundredBySixHundredScreen) {
  struct TCase {
    const char* Frame;
    QSize Size;
  };
  const TCase Cases[] = {{"offscreen", {796, 596}},
                         {"Openbox", {798, 575}},
                         {"the estimate", {784, 552}},
                         {"Windows with a task bar", {784, 521}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frame);
    Form->resize(C.Size);
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
    ASSERT_EQ(Form->size(), C.Size);
    EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
    EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
    EXPECT_GE(Form->edtInput->width(), 200);
    EXPECT_GE(Form->edtOutput->width(), 200);
    EXPECT_GE(Form->lvResults->viewport()->height(),
              5 * Form->lvResults->verticalHeader()->defaultSectionSize());
  }
  Form->resize(Form->WideWidth(), 700);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  const std::vector<std::pair<QWidget*, QRect>> Places = {
      {Form->btnBrowseFile, {766, 65, 106, 25}},      {Form->edtOutput, {200, 126, 560, 23}},
      {Form->btnBrowseOutput, {766, 125, 106, 25}},   {Form->pbProgress, {320, 10, 260, 18}},
      {Form->pnlTop, {0, 0, Form->WideWidth(), 180}},
  };
  for (const auto& [Control, Place] : Places)
    EXPECT_EQ(Control->geometry(), Place) << Control->metaObject()->className();
  EXPECT_EQ(Form->btnStop->size(), QSize(114, 40));
  EXPECT_EQ(Form->edtInput->geometry().right(), 759);
  EXPECT_FALSE(Form->lblHint->wordWrap());
  EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
  Form->resize(Form->WideWidth() - 1, 700);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_TRUE(Form->lblHint->wordWrap());
  EXPECT_EQ(LayoutFaults(*Form), std::vector<std::string>());
  EXPECT_EQ(ButtonsOutOfView(*Form), std::vector<std::string>());
}

// At the minimum size no control overlaps another or leaves its panel; one pixel narrower, one
// would. The figure is the smallest width at which the narrow arrangement keeps the design's
// smallest gap, the edits their room for a path and the progress bar its room; the height is the
// smallest at which the list shows five rows.
TEST_F(GuiTest, MinimumSizeLeavesEveryControlWhole) {
  const QSize Minimum = Form->DesignMinimum();
  auto Overlaps = [&](int Width) {
    Form->resize(Width, Minimum.height());
    QCoreApplication::processEvents();
    return LayoutFaults(*Form);
  };
  if (Form->screen()->availableGeometry().width() < Minimum.width())
    GTEST_SKIP() << "screen narrower than the minimum";
  EXPECT_LT(Minimum.width(), Form->WideWidth());
  EXPECT_EQ(Overlaps(Minimum.width()), std::vector<std::string>());
  EXPECT_GE(Form->lvResults->viewport()->height(),
            5 * Form->lvResults->verticalHeader()->defaultSectionSize());
  Form->setMinimumSize(0, 0);
  Form->scrContent->widget()->setMinimumSize(0, 0);
  Form->resize(Minimum.width(), Minimum.height() - 1);
  QCoreApplication::processEvents();
  EXPECT_LT(Form->lvResults->viewport()->height(),
            5 * Form->lvResults->verticalHeader()->defaultSectionSize());
  EXPECT_FALSE(Overlaps(Minimum.width() - 6 - 1).empty());  // the design's smallest gap less one
  // The longest end text takes two lines at most, left of the progress bar.
  Form->lblCurrent->setText(
      "Calculate stopped by an error. The checksum file was not written.  ** check the failures "
      "**");
  EXPECT_LE(Form->lblCurrent->heightForWidth(Form->lblCurrent->width()),
            Form->lblCurrent->height());
  // The list keeps room for rows between the panels and the log.
  EXPECT_GE(Form->lvResults->viewport()->height(),
            5 * Form->lvResults->verticalHeader()->defaultSectionSize());
  EXPECT_EQ(Form->memoLog->height(), 110);
}

// ---- drops ----

TEST_F(GuiTest, DropsAreTakenAsCopyOrLinkNeverAsMove) {
  WriteFile(Dir / "f.txt", "x");
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir / "f.txt"))});
  struct TCase {
    Qt::DropActions Possible;
    Qt::KeyboardModifiers Keys;  // Shift proposes Move where it is possible
    bool Accepted;
    Qt::DropAction Action;
  };
  const TCase Cases[] = {
      {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true, Qt::CopyAction},
      {Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true, Qt::LinkAction},
      {Qt::LinkAction, Qt::NoModifier, true, Qt::LinkAction},
      {Qt::MoveAction, Qt::NoModifier, false, Qt::IgnoreAction},
  };
  for (const TCase& C : Cases) {
    Form->edtInput->clear();
    QDragEnterEvent Enter(QPoint(500, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Enter.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_EQ(Enter.isAccepted(), C.Accepted) << C.Possible.toInt();
    QDragMoveEvent Move(QPoint(510, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Move.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Move);
    EXPECT_EQ(Move.isAccepted(), C.Accepted) << C.Possible.toInt();
    QDropEvent Drop(QPointF(510, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Drop.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Drop);
    EXPECT_EQ(Drop.isAccepted(), C.Accepted) << C.Possible.toInt();
    if (C.Accepted) {
      EXPECT_EQ(Enter.dropAction(), C.Action);
      EXPECT_EQ(Move.dropAction(), C.Action);
      EXPECT_EQ(Drop.dropAction(), C.Action);
    }
    EXPECT_EQ(Form->edtInput->text().toStdString(), C.Accepted ? Dir / "f.txt" : "");
  }
}

// ---- one overwrite question ----

TEST_F(GuiTest, AnExistingOutputIsAskedAboutOnceByTheWindow) {
  EXPECT_TRUE(Form->dlgSave->testOption(QFileDialog::DontConfirmOverwrite));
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
    Form->btnExport->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Question);
    EXPECT_EQ(Messages[0].Text, Question);
    EXPECT_EQ(ReadFile(Dir / "grid.csv") == "old", Answer == QMessageBox::No);
  }
}

// ---- jobs that end on a failure ----

TEST_F(GuiTest, AJobEndedByAnErrorDoesNotLookComplete) {
  if (!std::filesystem::exists("/proc/self/mem"))
    GTEST_SKIP() << "no /proc/self/mem to fail a read";
  WriteFile(Dir / "a.txt", "a");
  WriteFile(Dir / "b.txt", "b");
  WriteFile(Dir / "list.txt", (Dir / "a.txt") + "\n/proc/self/mem\n" + (Dir / "b.txt") + "\n");
  WriteFile(Dir / "sums.txt", HashText(haCRC, Dir / "a.txt") + " *" + (Dir / "a.txt") + "\r\n" +
                                  HashText(haCRC, Dir / "a.txt") + " */proc/self/mem\r\n" +
                                  HashText(haCRC, Dir / "b.txt") + " *" + (Dir / "b.txt") + "\r\n");
  struct TCase {
    int Mode;
    std::string Input;
    QString Label, Status;
  };
  const TCase Cases[] = {
      {0, Dir / "list.txt", "Calculate stopped by an error.  ** check the failures **",
       "Stopped by an error. 1 file(s) hashed."},
      {1, Dir / "sums.txt", "Verify stopped by an error.  ** check the failures **",
       "Good: 1   Bad: 0   Missing: 0   Invalid: 0"},
  };
  for (const TCase& C : Cases) {
    Form->rgMode->SetItemIndex(C.Mode);
    Form->chkFileList->setChecked(C.Mode == 0);
    Form->UpdateControls();
    Start(C.Input);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Form->lblCurrent->text(), C.Label);
    EXPECT_EQ(Form->StatusText(), C.Status);
    EXPECT_TRUE(LogLines().contains("ERROR: /proc/self/mem: Input/output error"));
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
      {Dir / "no-such-folder/sums.txt", "No such file or directory"},
  };
  for (const TCase& C : Cases) {
    Form->chkOutput->setChecked(true);
    Form->edtOutput->setText(QString::fromStdString(C.Output));
    Start(Dir / "a.txt");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(LogLines().contains(QString::fromStdString(
        "WARNING: could not open output file: " + C.Output + ": " + C.Reason)));
    EXPECT_EQ(Form->lblCurrent->text(),
              "Done. 1 file(s) hashed. The checksum file was not written.");
    EXPECT_EQ(Form->StatusText(), Form->lblCurrent->text());
    EXPECT_FALSE(Form->btnOpenOutput->isEnabled());
  }
  // Without an output file asked for, nothing is said about one.
  Form->chkOutput->setChecked(false);
  Start(Dir / "a.txt");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Form->lblCurrent->text(), "Done. 1 file(s) hashed.");
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform gets one screen of the size asked for, through its configuration file.
  std::filesystem::path Config;
  const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
  if (Platform.isEmpty() || Platform == "offscreen") {
    QByteArray Screen = qgetenv("SUMBRIX_TEST_SCREEN");
    if (Screen.isEmpty()) Screen = "1920x1200";
    const QList<QByteArray> Size = Screen.split('x');
    if (Size.size() != 2 || Size[0].toInt() <= 0 || Size[1].toInt() <= 0) {
      fprintf(stderr, "SUMBRIX_TEST_SCREEN must be WIDTHxHEIGHT, not %s\n", Screen.constData());
      return 2;
    }
    Config =
        std::filesystem::temp_directory_path() /
        ("sumbrix-test-screen-" + std::to_string(QCoreApplication::applicationPid()) + ".json");
    std::ofstream(Config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                          << Size[0].toInt() << ", \"height\": " << Size[1].toInt()
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + Config.string().c_str());
  }
  QApplication App(argc, argv);
  if (!Config.empty()) std::filesystem::remove(Config);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
