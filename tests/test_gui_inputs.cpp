// Tests of the main window, driven offscreen (gui_test.h): the names the window fills in: the
// default output name, the browse buttons and their dialogs, the folders the dialogs start in,
// dialogs that never read a file's contents.
#include "gui_test.h"

namespace {

using namespace guitest;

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
      {"box ticked before any input",
       [&] { Control<QCheckBox>(*Form, "chkOutput").setChecked(true); }, Current},
      {"an input in a folder",
       [&] {
         Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "disk.iso"));
       },
       InDir},
      {"an input in another folder",
       [&] {
         Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "sub/*"));
       },
       QString::fromStdString(Dir / "sub/checksums.txt")},
      {"an input without a folder",
       [&] { Control<QLineEdit>(*Form, "edtInput").setText("disk.iso"); }, Current},
      {"a folder that does not exist",
       [&] {
         Control<QLineEdit>(*Form, "edtInput")
             .setText(QString::fromStdString(Dir / "no-such-folder/disk.iso"));
       },
       Current},
      {"a dropped or browsed input",
       [&] { Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "*")); },
       InDir},
      {"the user types a name",
       [&] { QTest::keyClicks(&Control<QLineEdit>(*Form, "edtOutput"), "X"); }, InDir + "X"},
      {"the input changes",
       [&] {
         Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "sub/a"));
       },
       InDir + "X"},
      {"the box is cleared and ticked again",
       [&] {
         Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
         Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
       },
       InDir + "X"},
      {"the user empties the field",
       [&] {
         Control<QLineEdit>(*Form, "edtOutput").selectAll();
         QTest::keyClick(&Control<QLineEdit>(*Form, "edtOutput"), Qt::Key_Delete);
       },
       ""},
      {"the input changes again",
       [&] { Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "a")); },
       InDir},
      {"a name chosen with the browse button",
       [&] {
         DialogAnswer = QString::fromStdString(Dir / "sub/mine.txt");
         Control<QPushButton>(*Form, "btnBrowseOutput").click();
       },
       QString::fromStdString(Dir / "sub/mine.txt")},
      {"the input changes once more",
       [&] {
         Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "sub/b"));
       },
       QString::fromStdString(Dir / "sub/mine.txt")},
  };
  for (const TStep& Step : Steps) {
    Step.Do();
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text(), Step.Output) << Step.What;
  }

  EXPECT_EQ(DefaultExportName(QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9))),
            "sumbrix_20260203-140509.csv");
}

TEST_F(GuiTest, BrowseButtonsPrepareTheirDialogsAndFillTheEdits) {
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "a.bin"));
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").clear();

  DialogAnswer = QString::fromStdString(Dir.Path());
  Control<QPushButton>(*Form, "btnBrowseFolder").click();
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text(), QString::fromStdString(Dir / "*"));
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text(),
            QString::fromStdString(Dir / "checksums.txt"));
  DialogAnswer = "/";
  Control<QPushButton>(*Form, "btnBrowseFolder").click();
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text(), "/*");

  DialogAnswer = QString::fromStdString(Dir / "list.txt");
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "x"));
  Control<QPushButton>(*Form, "btnBrowseFile").click();
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text(), DialogAnswer);

  Control<QLineEdit>(*Form, "edtOutput").clear();
  DialogAnswer = "";
  Control<QPushButton>(*Form, "btnBrowseOutput").click();
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text(), "");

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
  const std::function<void()> BrowseFile = [&] {
    Control<QPushButton>(*Form, "btnBrowseFile").click();
  };
  const std::function<void()> BrowseFolder = [&] {
    Control<QPushButton>(*Form, "btnBrowseFolder").click();
  };
  const std::function<void()> BrowseOutput = [&] {
    Control<QPushButton>(*Form, "btnBrowseOutput").click();
  };
  const std::function<void()> Export = [&] { TfrmMainProbe::btnExportClick(*Form); };
  DialogAnswer = "";

  // Nothing typed: the documents folder.
  Control<QLineEdit>(*Form, "edtInput").clear();
  Control<QCheckBox>(*Form, "chkOutput").setChecked(false);
  for (const auto& Open : {BrowseFile, BrowseFolder, Export})
    EXPECT_EQ(FolderOf(Open), Dir / "home/Documents");

  // The input's folder for the input's dialogs, the checksum file's for the output and Export.
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "in/a.bin"));
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(Dir / "out/sums.txt"));
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "in");
  EXPECT_EQ(FolderOf(BrowseFolder), Dir / "in");
  EXPECT_EQ(FolderOf(BrowseOutput), Dir / "out");
  EXPECT_EQ(FolderOf(Export), Dir / "out");

  // An input whose folder is gone gives way to the output's; a verify job writes no output.
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "gone/a.bin"));
  Control<QLineEdit>(*Form, "edtOutput").setText(QString::fromStdString(Dir / "out/sums.txt"));
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "out");
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Control<QLineEdit>(*Form, "edtInput").setText(QString::fromStdString(Dir / "in/sums.txt"));
  EXPECT_EQ(FolderOf(Export), Dir / "in");
  Control<QLineEdit>(*Form, "edtInput").setText("sums.txt");
  EXPECT_EQ(FolderOf(BrowseFile), Dir / "home/Documents");

  // No documents folder: the home folder.
  std::filesystem::remove(Dir / "home/Documents");
  EXPECT_EQ(FolderOf(Export), Dir / "home");
}

// The file dialogs never read a file to pick its icon or type name, so a folder such as /proc
// with files that never end lists without blocking.
TEST_F(GuiTest, FileDialogsNeverReadFileContents) {
  WriteFile(Dir / "document", "%PDF-1.4\n");
  WriteFile(Dir / "notes.txt", "text");
  for (QFileDialog* Dialog :
       {&Control<QFileDialog>(*Form, "dlgOpen"), &Control<QFileDialog>(*Form, "dlgSave"),
        &Control<QFileDialog>(*Form, "dlgFolder")}) {
    QAbstractFileIconProvider* Icons = Dialog->iconProvider();
    ASSERT_NE(Icons, nullptr);
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir / "document"))), "File");
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir / "notes.txt"))), "TXT File");
    EXPECT_EQ(Icons->type(QFileInfo(QString::fromStdString(Dir.Path()))), "Folder");
  }

  // /proc/kmsg blocks a reader that may open it (root) until the kernel logs something.
  QFileDialog* Dialog = &Control<QFileDialog>(*Form, "dlgOpen");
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

// The file the program is opened with becomes the input: Verify for a checksum file (a record
// after other lines, in UTF-16, a CSV export), Calculate for anything else; nothing starts.
TEST_F(GuiTest, OpenedFileBecomesTheInputInItsMode) {
  const std::string Md5 = "25F9E794323B453885F5181F1B624D0B";
  std::string Utf16 = "\xFF\xFE";
  for (char C : Md5 + " *a.txt\r\n") Utf16 += std::string{C, '\0'};
  std::filesystem::create_directory(Dir / "folder");
  struct TCase {
    std::string Name, Content;
    int Mode;
    std::string Input;  // the input edit afterwards ("" = the file itself)
  };
  const TCase Cases[] = {
      {"sums.txt", "KELM Checksum Calculator v3.0\r\n\r\n" + Md5 + " *a.txt\r\n", 1, ""},
      {"utf16.txt", Utf16, 1, ""},
      {"grid.csv", "Result,Hash,File\r\nMD5," + Md5 + ",\"a.txt\"\r\n", 1, ""},
      {"plain.txt", "just text * with an asterisk\n", 0, ""},
      {"bad-token.txt", "not-a-hash *a.txt\n", 0, ""},
      {"empty.bin", "", 0, ""},
      {"folder", "", 0, Dir / "folder/*"},
      {"absent.iso", "", 0, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Name != "folder" && C.Name != "absent.iso") WriteFile(Dir / C.Name, C.Content);
    Control<TRadioGroup>(*Form, "rgMode").SetItemIndex(1 - C.Mode);
    Form->OpenInput(QString::fromStdString(Dir / C.Name));
    EXPECT_EQ(Control<TRadioGroup>(*Form, "rgMode").ItemIndex(), C.Mode);
    EXPECT_EQ(Control<QLabel>(*Form, "lblInput").text(),
              C.Mode == 1 ? "Checksum fi&le to verify:" : "Fi&le, path or wildcard:");
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(),
              C.Input.empty() ? Dir / C.Name : C.Input);
    EXPECT_FALSE(TfrmMainProbe::Running(*Form));
    EXPECT_EQ(Rows().rowCount(), 0);
  }
}

}  // namespace
